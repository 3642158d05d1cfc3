#pragma once
// On the first-person arms: the reload animations hand the magazine model from the gun to the
// left hand and back through two animation events, so that it follows the hand while it is
// out of the gun.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class MagParenting : public Component {
  BL_COMPONENT(MagParenting, Component)
 public:
  static void DeclareMethods(MethodRegistrar<MagParenting>& m) {
    m.AnimationEvent("ParentLeftHand", &MagParenting::ParentLeftHand);
    m.AnimationEvent("ParentRighthand", &MagParenting::ParentRighthand);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("leftHand", leftHand);
    v("gun", gun);
    v("mag", mag);
    v("magPosition", magPosition);
    v("magRotation", magRotation);
    v("magPositionLeftparent", magPositionLeftparent);
    v("magRotationLeftParent", magRotationLeftParent);
    v("changeLeftPosition", changeLeftPosition);
    v("changeRightPosition", changeRightPosition);
  }

  // The magazine goes into the hand; with changeLeftPosition it takes its pose in the hand,
  // else it keeps where it was in the world.
  void ParentLeftHand();
  // The magazine goes back into the gun; with changeRightPosition it takes its pose there.
  void ParentRighthand();

  Ref<SceneObject> leftHand;
  Ref<SceneObject> gun;
  Ref<SceneObject> mag;
  glm::vec3 magPosition{0.f};  // pose on the gun; rotation as Euler degrees
  glm::vec3 magRotation{0.f};
  glm::vec3 magPositionLeftparent{0.f};  // pose in the hand
  glm::vec3 magRotationLeftParent{0.f};
  bool changeLeftPosition = true;
  bool changeRightPosition = true;

 private:
  void MoveMag(const Ref<SceneObject>& holder, bool changePose, glm::vec3 position, glm::vec3 rotation);
};

}  // namespace bl
