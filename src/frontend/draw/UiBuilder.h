#pragma once
// The screen-space interface of a world as textured quads, in drawing order (creation order,
// so children over their parents): images with their fill amount and sprites, labels, and
// the look of buttons, toggles, sliders and text inputs that have no image of their own.
// Only elements with a UiRect are drawn; layout is in interface units (see
// frontend/window/UiSpace.h), the quads in pixels, y up.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "frontend/draw/UiFont.h"
#include "platform/engine/World.h"

namespace bl {
class TextInput;
}

namespace bl::frontend {

struct UiQuad {
  glm::vec2 min{0.f}, max{0.f};
  AtlasRect uv;
  glm::vec4 color{1.f};
};

class UiBuilder {
 public:
  explicit UiBuilder(UiFont& font) : font_(font) {}

  // `scale` is pixels per interface unit; `focus` the text input that has the typing.
  void Build(const World& world, float scale, const TextInput* focus, std::vector<UiQuad>& out);
  // On a screen without touch, the on-screen sticks and buttons (and what they hold) are not
  // drawn: keys and the mouse do their work. They still answer clicks and the console.
  void SetTouchControlsShown(bool shown) { touchControlsShown_ = shown; }

 private:
  void Rect(std::vector<UiQuad>& out, glm::vec2 min, glm::vec2 max, glm::vec4 color) const;
  // Centred in the rectangle (pixels).
  void Text(std::vector<UiQuad>& out, std::string_view text, float fontUnits, glm::vec2 min, glm::vec2 max,
            glm::vec4 color, float scale, bool alignLeft = false);

  UiFont& font_;
  bool touchControlsShown_ = true;
};

}  // namespace bl::frontend
