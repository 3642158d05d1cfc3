#pragma once
// One finger on the screen as the game sees it during a frame. Positions are in pixels from
// the bottom-left corner of the screen, y up, as the interface rectangles are.
#include <cstdint>

#include <glm/vec2.hpp>

namespace bl {

enum class TouchPhase : int32_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int32_t fingerId = -1;
  TouchPhase phase = TouchPhase::Canceled;
  glm::vec2 position{0.f};
  glm::vec2 deltaPosition{0.f};  // since the previous frame; zero in the frame it began
};

}  // namespace bl
