#pragma once
#include <cstdint>

namespace bl {

// The clock of one world. Game time is frame time × time scale; a time scale of 0 stops the
// game (delayed calls and sequences wait) while the interface still answers.
struct Time {
  float deltaTime = 0.f;          // game time of the current frame
  float unscaledDeltaTime = 0.f;  // real (or fixed) frame time
  float timeScale = 1.f;
  double time = 0.0;              // game time since the world started
  double unscaledTime = 0.0;
  uint64_t frameCount = 0;        // frames begun; the first frame is 1
  float fixedDeltaTime = 1.f / 60.f;  // the frame time of headless runs
};

}  // namespace bl
