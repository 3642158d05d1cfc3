/*
 * Turns one finger, or a driven value, into a shaped stick direction. The readers and Update all
 * go through Refresh, which does its work once per frame count and leaves the result in output_
 * and base_.
 */
#include "platform/kits/FloatingJoystick.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "platform/input/Input.h"
#include "platform/kits/TouchArea.h"

namespace bl {

glm::vec2 FloatingJoystick::Shape(glm::vec2 raw) const {
  if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) return glm::vec2(0.f);
  const float length = glm::length(raw);
  // The zero test matters when deadZone is 0 or less. Lengths between the dead zone and 1 pass
  // unscaled: with radius 100, a 50 px offset reads 0.5 and 250 px reads 1.
  if (length < deadZone || length == 0.f) return glm::vec2(0.f);
  return length > 1.f ? raw / length : raw;
}

void FloatingJoystick::Refresh() {
  const uint64_t frame = world().time().frameCount;
  if (frame == frame_) return;
  frame_ = frame;
  if (!isActiveAndEnabled()) {
    finger_ = -1;
    output_ = glm::vec2(0.f);
    return;
  }
  const Input& input = Input::Of(world());
  glm::vec2 raw(0.f);
  if (finger_ >= 0) {
    bool still = false;
    for (const Touch& t : input.touches())
      if (t.fingerId == finger_ && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
        raw = (t.position - base_) / std::max(radius, 1e-3f);
        still = true;
      }
    if (!still) finger_ = -1;
  }
  // Also runs in the frame the old finger lifted, so a new one can take over at once. It starts at
  // raw 0, since the base is its own position.
  if (finger_ < 0) {
    const ScreenRect area = TouchAreaOf(*this);
    for (const Touch& t : input.touches())
      if (t.phase == TouchPhase::Began && area.Contains(t.position)) {
        finger_ = t.fingerId;
        base_ = t.position;
        break;
      }
  }
  // Fingers are tracked even while driven, so one still down takes over after ReleaseDrive.
  output_ = Shape(driven_ ? drive_ : raw);
}

glm::vec2 FloatingJoystick::Direction() {
  Refresh();
  return output_;
}

bool FloatingJoystick::IsHeld() {
  Refresh();
  return driven_ || finger_ >= 0;
}

glm::vec2 FloatingJoystick::BasePosition() {
  Refresh();
  return base_;
}

void FloatingJoystick::Drive(float x, float y) {
  driven_ = true;
  drive_ = {x, y};
}

void FloatingJoystick::ReleaseDrive() {
  driven_ = false;
  drive_ = glm::vec2(0.f);
}

void FloatingJoystick::OnDisable() {
  finger_ = -1;
  driven_ = false;
  // Cleared here because a Refresh already done this frame would return early and leave the old
  // direction readable.
  output_ = glm::vec2(0.f);
}

}  // namespace bl
