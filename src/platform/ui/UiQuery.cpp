/*
 * Drives interface elements by path and answers with a sentence when one cannot be used. Each
 * action passes through Shown, which finds the component and checks that it is visible, then tests
 * interactable itself, because the setters of Slider and TextInput do not look at it.
 */
#include "platform/ui/UiQuery.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"

namespace bl {

// Returns null with result.error filled in at the first check that fails, so callers return their
// result unchanged.
template <class T>
T* UiQuery::Shown(std::string_view path, const char* what, UiResult& result) const {
  SceneObject* o = resolve_ ? resolve_(path) : world_.FindAny(path);
  if (!o) {
    result.error = fmt::format("There is no object \"{}\".", path);
    return nullptr;
  }
  T* c = o->GetComponent<T>();
  if (!c) {
    result.error = fmt::format("\"{}\" has no {}.", o->path(), what);
    return nullptr;
  }
  if (!c->isActiveAndEnabled()) {
    result.error = fmt::format("The {} \"{}\" is not shown (its object is inactive or it is disabled).", what, o->path());
    return nullptr;
  }
  return c;
}

UiResult UiQuery::ClickButton(std::string_view path) const {
  UiResult r;
  Button* b = Shown<Button>(path, "button", r);
  if (!b) return r;
  if (!b->interactable) {
    r.error = fmt::format("The button \"{}\" is not interactable.", b->gameObject().path());
    return r;
  }
  // An entry may destroy the button, so b is not touched after this call.
  r.ran = b->Click();
  return r;
}

UiResult UiQuery::ClickToggle(std::string_view path) const {
  UiResult r;
  Toggle* t = Shown<Toggle>(path, "toggle", r);
  if (!t) return r;
  if (!t->interactable) {
    r.error = fmt::format("The toggle \"{}\" is not interactable.", t->gameObject().path());
    return r;
  }
  r.ran = t->Click() ? 1 : 0;
  return r;
}

UiResult UiQuery::SetSlider(std::string_view path, float value) const {
  UiResult r;
  Slider* s = Shown<Slider>(path, "slider", r);
  if (!s) return r;
  if (!s->interactable) {
    r.error = fmt::format("The slider \"{}\" is not interactable.", s->gameObject().path());
    return r;
  }
  // SetValue would only log this and return false, which would look here like a success that
  // changed nothing.
  if (!std::isfinite(value)) {
    r.error = fmt::format("The slider \"{}\" takes a number.", s->gameObject().path());
    return r;
  }
  // A ran of 0 without an error means the slider already held that value once constrained.
  r.ran = s->SetValue(value) ? 1 : 0;
  return r;
}

UiResult UiQuery::SetText(std::string_view path, std::string text) const {
  UiResult r;
  TextInput* t = Shown<TextInput>(path, "text input", r);
  if (!t) return r;
  if (!t->interactable) {
    r.error = fmt::format("The text input \"{}\" is not interactable.", t->gameObject().path());
    return r;
  }
  t->SetText(std::move(text));
  r.ran = 1;
  return r;
}

std::vector<UiLabelLine> UiQuery::VisibleLabels() const {
  std::vector<UiLabelLine> out;
  for (const auto& o : world_.objects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    // An object with two labels gives two lines with the same path.
    for (Label* l : o->GetComponents<Label>())
      if (l->isActiveAndEnabled()) out.push_back({o->path(), l->text});
  }
  return out;
}

}  // namespace bl
