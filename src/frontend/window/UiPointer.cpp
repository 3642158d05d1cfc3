/*
 * Turns presses, drags and releases into actions on interface components. Press finds the target
 * and remembers it as a Ref, Drag and Release act on it later, and Release forgets it. The focused
 * text input is kept apart from these, because it must outlast the click that chose it.
 */
#include "frontend/window/UiPointer.h"

#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace bl::frontend {
namespace {

// Below this an image is see-through to the pointer (the blood overlay at rest is alpha 0).
constexpr float kBlockingAlpha = 0.02f;

// The target may have been destroyed, hidden or disabled since the press, so each later use checks
// it again here.
template <class T>
T* Live(const Ref<T>& r) {
  T* c = r.get();
  return c && c->isActiveAndEnabled() && c->interactable ? c : nullptr;
}

template <class T>
T* Interactive(SceneObject& o) {
  T* c = o.GetComponent<T>();
  return c && c->isActiveAndEnabled() && c->interactable ? c : nullptr;
}

// With minValue 0, maxValue 10 and a rect 200 wide starting at x 100, a point at x 150 gives t
// 0.25 and the value 2.5. A rect without width gives minValue. A drag past either end puts t
// outside 0 to 1.
float SliderValueAt(const Slider& s, glm::vec2 point) {
  const UiRect* rect = s.gameObject().GetComponent<UiRect>();
  if (!rect) return s.value;
  const ScreenRect r = rect->Rect();
  const float t = r.size().x > 0.f ? (point.x - r.min.x) / r.size().x : 0.f;
  return s.minValue + (s.maxValue - s.minValue) * t;
}

}  // namespace

bool UiPointer::Press(World& world, glm::vec2 point) {
  button_ = {};
  toggle_ = {};
  slider_ = {};
  const glm::vec2 screen = Input::Of(world).screenSize();
  const auto& objects = world.objects();
  // Later objects draw over earlier ones, so the last one under the pointer is on top.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    SceneObject& o = **it;
    if (o.destroyed() || !o.activeInHierarchy()) continue;
    const UiRect* rect = o.GetComponent<UiRect>();
    if (!rect || !rect->isActiveAndEnabled() || !rect->Rect(screen).Contains(point)) continue;
    if (Button* b = Interactive<Button>(o)) {
      button_ = Ref<Button>(*b);
      return true;
    }
    if (Toggle* t = Interactive<Toggle>(o)) {
      toggle_ = Ref<Toggle>(*t);
      return true;
    }
    if (Slider* s = Interactive<Slider>(o)) {
      slider_ = Ref<Slider>(*s);
      s->SetValue(SliderValueAt(*s, point));
      return true;
    }
    if (TextInput* t = Interactive<TextInput>(o)) {
      focus_ = Ref<TextInput>(*t);
      return true;
    }
    const Image* image = o.GetComponent<Image>();
    if (image && image->isActiveAndEnabled() && image->color.a > kBlockingAlpha) {
      focus_ = {};
      return true;
    }
  }
  // Nothing was hit, so the typing ends and the caller may give the press to the game.
  focus_ = {};
  return false;
}

void UiPointer::Drag(glm::vec2 point) {
  if (Slider* s = Live(slider_)) s->SetValue(SliderValueAt(*s, point));
}

void UiPointer::Release(glm::vec2 point) {
  // Letting go away from the pressed element cancels the click.
  auto under = [point](Component& c) {
    const UiRect* rect = c.gameObject().GetComponent<UiRect>();
    return rect && rect->Rect().Contains(point);
  };
  if (Button* b = Live(button_); b && under(*b)) b->Click();
  if (Toggle* t = Live(toggle_); t && under(*t)) t->Click();
  button_ = {};
  toggle_ = {};
  slider_ = {};
}

TextInput* UiPointer::focus() const { return Live(focus_); }

void UiPointer::Type(std::string_view text) {
  if (TextInput* t = focus()) t->SetText(t->Text() + std::string(text));
}

void UiPointer::Backspace() {
  TextInput* t = focus();
  if (!t || t->Text().empty()) return;
  std::string text = t->Text();
  // Steps back over UTF-8 continuation bytes to the lead byte: for C3 A9 it starts on A9, stops on
  // C3 and cuts both.
  size_t cut = text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  t->SetText(std::move(text));
}

}  // namespace bl::frontend
