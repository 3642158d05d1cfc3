/*
 * Walks a world's objects and turns their interface components into one flat list of quads. Each
 * object's rectangle is computed in interface units and multiplied by the scale; from then on all
 * sizes are pixels. Within an object the order of the blocks is the stacking order: image, button,
 * toggle, slider, text input, labels. Plain shapes go through Rect and glyphs through Text, and
 * both take their uv from the font's atlas, so the whole list can be drawn with one texture.
 */
#include "frontend/draw/UiBuilder.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/kits/FloatingJoystick.h"
#include "platform/kits/TouchButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace bl::frontend {
namespace {

// The look of controls that bring no image: dark glass, lighter under the pointer.
constexpr glm::vec4 kControl{0.10f, 0.12f, 0.15f, 0.82f};
constexpr glm::vec4 kControlHover{0.20f, 0.25f, 0.32f, 0.90f};
constexpr glm::vec4 kControlOff{0.10f, 0.10f, 0.10f, 0.45f};
constexpr glm::vec4 kAccent{0.95f, 0.72f, 0.20f, 1.f};
constexpr glm::vec4 kTextDim{0.65f, 0.67f, 0.70f, 1.f};
constexpr float kInputPadding = 10.f;
constexpr float kUnknownSpriteAlpha = 0.3f;

}  // namespace

// Empty or invisible rectangles are dropped here, so callers need not check: a slider at 0 asks
// for an accent bar of no width and gets none. The white area of the atlas leaves the colour
// unchanged.
void UiBuilder::Rect(std::vector<UiQuad>& out, glm::vec2 min, glm::vec2 max, glm::vec4 color) const {
  if (color.a <= 0.f || max.x <= min.x || max.y <= min.y) return;
  out.push_back({min, max, font_.white(), color});
}

void UiBuilder::Text(std::vector<UiQuad>& out, std::string_view text, float fontUnits, glm::vec2 min, glm::vec2 max,
                     glm::vec4 color, float scale, bool alignLeft) {
  if (text.empty() || color.a <= 0.f) return;
  // Glyphs come in whole pixel sizes of at least 1: 15 units at scale 1.5 is 22.5 and becomes 23.
  const int px = std::max(1, static_cast<int>(std::lround(fontUnits * scale)));
  const float width = font_.Width(text, px);
  const float ascent = font_.Ascent(px), descent = font_.Descent(px);
  // Nothing is clipped. Centred text that is too wide sticks out equally on both sides: 140 pixels
  // in a box from 100 to 200 start at 80.
  const float x = alignLeft ? min.x : (min.x + max.x - width) * 0.5f;
  // With y up, this centres the span from descent to ascent and then lifts it slightly. For an
  // ascent of 20 and a descent of 5 the baseline lies 7.5 - 1.75 = 5.75 below the middle.
  const float baseline = (min.y + max.y) * 0.5f - (ascent - descent) * 0.5f + descent * 0.35f;
  for (const AtlasQuad& q : font_.Layout(text, px, {std::round(x), std::round(baseline)}))
    out.push_back({q.min, q.max, q.uv, color});
}

namespace {
// Looks at the object itself and then up through its parents, so a label inside a touch button is
// hidden along with it.
bool IsTouchControl(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->parent())
    if (o->GetComponent<TouchButton>() || o->GetComponent<FloatingJoystick>()) return true;
  return false;
}
}  // namespace

void UiBuilder::Build(const World& world, float scale, const TextInput* focus, std::vector<UiQuad>& out) {
  out.clear();
  Input* input = world.GetService<Input>();
  // Without an Input service the layout assumes 1920 by 1080 and nothing is hovered, as
  // pointerFree is false.
  const glm::vec2 screen = input ? input->screenSize() : glm::vec2(1920.f, 1080.f);
  const bool pointerFree = input && input->cursorLockState() != CursorLockMode::Locked;
  const glm::vec2 mouse = input ? input->mousePosition() : glm::vec2(-1.f);
  for (const auto& owned : world.objects()) {
    const SceneObject& o = *owned;
    if (o.destroyed() || !o.activeInHierarchy()) continue;
    if (!touchControlsShown_ && IsTouchControl(o)) continue;
    const UiRect* rectComponent = o.GetComponent<UiRect>();
    if (!rectComponent || !rectComponent->isActiveAndEnabled()) continue;
    const ScreenRect units = rectComponent->Rect(screen);
    const glm::vec2 min = units.min * scale, max = units.max * scale;
    // Tested against the unscaled rectangle, so the mouse position has to be in interface units,
    // not pixels.
    const bool hover = pointerFree && units.Contains(mouse);

    const Image* image = o.GetComponent<Image>();
    // An enabled image replaces the default look of buttons and text inputs even when its alpha is
    // 0, which allows an invisible button.
    const bool hasImage = image && image->isActiveAndEnabled();
    if (hasImage && image->color.a > 0.f) {
      const float fill = image->FillAmount();
      const glm::vec2 fillMax(min.x + (max.x - min.x) * fill, max.y);
      AtlasRect uv = font_.white();
      glm::vec4 color = image->color;
      if (!image->sprite.empty()) {
        if (auto sprite = font_.Sprite(image->sprite)) {
          uv = *sprite;
          // Quad and uv are cut by the same fraction, so a partly filled sprite is cropped, not
          // squeezed: at 0.25 a 200 pixel picture shows its left 50 pixels.
          uv.uvMax.x = uv.uvMin.x + (uv.uvMax.x - uv.uvMin.x) * fill;
        } else {
          // A picture we cannot draw (an icon) shows as a faint plate of its colour, not a
          // block that hides the view.
          color.a *= kUnknownSpriteAlpha;
        }
      }
      // Pushed directly because Rect would replace the sprite's uv with the white area.
      if (fill > 0.f) out.push_back({min, fillMax, uv, color});
    }

    if (const Button* b = o.GetComponent<Button>(); b && b->isActiveAndEnabled() && !hasImage)
      Rect(out, min, max, !b->IsInteractable() ? kControlOff : hover ? kControlHover : kControl);

    if (const Toggle* t = o.GetComponent<Toggle>(); t && t->isActiveAndEnabled()) {
      // A square as tall as the rectangle but at most 28 units. The mark is inset by 22 percent on
      // each side, leaving 56 percent of the width.
      const float side = std::min(max.y - min.y, 28.f * scale);
      const glm::vec2 boxMin(min.x, (min.y + max.y - side) * 0.5f), boxMax = boxMin + glm::vec2(side);
      Rect(out, boxMin, boxMax, hover ? kControlHover : kControl);
      if (t->isOn) Rect(out, boxMin + side * 0.22f, boxMax - side * 0.22f, kAccent);
    }

    if (const Slider* s = o.GetComponent<Slider>(); s && s->isActiveAndEnabled()) {
      // Half the bar's thickness: at scale 1 the bar is 8 pixels high. The knob below is measured
      // from its centre too, 20 by 32 pixels, so at either end of the range half of it hangs over
      // the rectangle.
      const float mid = (min.y + max.y) * 0.5f, track = std::max(3.f, 4.f * scale);
      Rect(out, {min.x, mid - track}, {max.x, mid + track}, kControl);
      const float at = min.x + (max.x - min.x) * s->NormalizedValue();
      Rect(out, {min.x, mid - track}, {at, mid + track}, kAccent);
      const float knob = std::max(6.f, 10.f * scale);
      Rect(out, {at - knob, mid - knob * 1.6f}, {at + knob, mid + knob * 1.6f}, hover ? glm::vec4(1.f) : kTextDim);
    }

    if (const TextInput* t = o.GetComponent<TextInput>(); t && t->isActiveAndEnabled()) {
      const bool focused = t == focus;
      if (!hasImage) Rect(out, min, max, focused ? kControlHover : kControl);
      const glm::vec2 inner = min + glm::vec2(kInputPadding * scale, 0.f);
      // Half the box height, in units: a box 50 high gets size 25, and one over 80 stays at 40.
      const float fontUnits = std::clamp((units.max.y - units.min.y) * 0.5f, 10.f, 40.f);
      const std::string shown = t->DisplayText();
      if (shown.empty())
        Text(out, t->placeholder, fontUnits, inner, max, kTextDim, scale, true);
      else
        Text(out, shown, fontUnits, inner, max, glm::vec4(1.f), scale, true);
      if (focused) {
        // Must round exactly as Text does; with another pixel size the measured width would differ
        // from the drawn text and the caret would drift away from its end.
        const int px = std::max(1, static_cast<int>(std::lround(fontUnits * scale)));
        const float caret = inner.x + font_.Width(shown, px) + 2.f;
        Rect(out, {caret, min.y + (max.y - min.y) * 0.2f}, {caret + std::max(1.f, 2.f * scale), max.y - (max.y - min.y) * 0.2f},
             glm::vec4(1.f));
      }
    }

    // Labels come last so that they lie over their own object's image or control. An object may
    // carry several, and a font size below 1 is drawn as 1.
    for (const Label* l : o.GetComponents<Label>())
      if (l->isActiveAndEnabled()) Text(out, l->text, static_cast<float>(std::max(l->fontSize, 1)), min, max, l->color, scale);
  }
}

}  // namespace bl::frontend
