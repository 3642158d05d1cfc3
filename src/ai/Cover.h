#pragma once
// A cover spot: its own trigger reports the hostile that reaches it, and it holds what a
// hostile takes on when a cover trigger hands the spot out: the animation controller and the
// two poses (local position and local Euler angles) it moves between behind the cover.
#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class Cover : public Component {
  BL_COMPONENT(Cover, Component)
 public:
  void Visit(FieldVisitor& v) override;
  void OnTriggerEnter(Collider& other) override;

  std::string animatorController;  // data/animation/<name>.json
  glm::vec3 pos{0.f}, rot{0.f};            // the alternate pose
  glm::vec3 startPos{0.f}, startRot{0.f};  // the start pose, placed at the cover entry
};

}  // namespace bl
