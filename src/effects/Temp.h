#pragma once
// Pins a gun model to a fixed local pose after everything else has moved it this frame,
// except while it is being reloaded.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class Temp : public Component {
  BL_COMPONENT(Temp, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("pos", pos);
    v("rot", rot);
    v("gun", gun);
    v("reloading", reloading);
  }

  glm::vec3 pos{0.f};
  glm::vec3 rot{0.f};  // Euler angles, degrees
  Ref<SceneObject> gun;
  bool reloading = false;

 protected:
  void LateUpdate() override;
};

}  // namespace bl
