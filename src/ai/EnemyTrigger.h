#pragma once
// A trigger volume that remembers where the last collider to enter it was, for a stack-up or
// entry behaviour that wants to know where someone came in.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class EnemyTrigger : public Component {
  BL_COMPONENT(EnemyTrigger, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("position", position);
  }
  void OnTriggerEnter(Collider& other) override;

  glm::vec3 ReturnPosition() const { return position; }

  glm::vec3 position{0.f};
};

}  // namespace bl
