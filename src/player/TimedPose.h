#pragma once
// The timed poses of the first-person rig: f = clamp01(elapsed / duration), advanced once per
// frame; a phase ends in the first frame whose elapsed time exceeds the duration, with its end
// pose set exactly.
#include <glm/vec3.hpp>

#include "platform/engine/MathUtil.h"
#include "platform/engine/SceneObject.h"

namespace bl {

inline float Fraction(float elapsed, float duration) {
  return duration > 0.f ? math::Clamp01(elapsed / duration) : 1.f;
}

inline void SetPose(SceneObject* pivot, glm::vec3 position, glm::vec3 euler) {
  if (!pivot) return;
  pivot->transform().SetLocalPosition(position);
  pivot->transform().SetLocalEulerAngles(euler);
}

}  // namespace bl
