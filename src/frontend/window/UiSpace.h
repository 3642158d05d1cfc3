#pragma once
// The interface is laid out for a screen 1080 units high, as the designers drew it: a window
// of any size shows it whole, scaled by its height. The world's Input reports the screen in
// these units, and mouse and touch positions arrive in them, so the game's layout and its
// touch controls hit-test in one space.
#include <algorithm>

#include <glm/vec2.hpp>

namespace bl::frontend {

struct UiSpace {
  static constexpr float kReferenceHeight = 1080.f;

  explicit UiSpace(glm::ivec2 drawable)
      : pixels(std::max(drawable.x, 1), std::max(drawable.y, 1)), scale(static_cast<float>(pixels.y) / kReferenceHeight) {}

  // The screen in interface units.
  glm::vec2 size() const { return glm::vec2(pixels) / scale; }
  // A window position (pixels from the top-left, y down) in interface units (bottom-left, y up).
  glm::vec2 FromWindow(glm::vec2 windowPixels) const {
    return {windowPixels.x / scale, (static_cast<float>(pixels.y) - windowPixels.y) / scale};
  }

  glm::ivec2 pixels;
  float scale;  // pixels per unit
};

}  // namespace bl::frontend
