#pragma once
// A training target that its own animation moves, played at the designer's speed.
#include "platform/engine/World.h"

namespace bl {

class Animator;

class MovingTarget : public Component {
  BL_COMPONENT(MovingTarget, Component)
 public:
  void Visit(FieldVisitor& v) override;

  Ref<Animator> m_Animator;  // the object's own, taken at creation
  float m_MovingTargetSpeed = 1.f;

 protected:
  void Awake() override;
  void Update() override;
};

}  // namespace bl
