#pragma once
// Pins a transform to a fixed local pose after each frame's updates, whatever an animation or
// a script did to it during the frame.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class UpdateRootPR : public Component {
  BL_COMPONENT(UpdateRootPR, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("pos", pos);
    v("rot", rot);
    v("root", root);
  }

  glm::vec3 pos{0.f};
  glm::vec3 rot{0.f};  // Euler degrees
  Ref<SceneObject> root;

 protected:
  void LateUpdate() override {
    if (!root) return;
    root->transform().SetLocalPosition(pos);
    root->transform().SetLocalEulerAngles(rot);
  }
};

}  // namespace bl
