#pragma once
// A walking capsule moved by Move (collide and slide), not by forces: it climbs steps up to
// stepOffset, does not walk up slopes steeper than slopeLimit and slides along walls. It
// does not fall by itself; the game adds gravity to the motion it passes to Move. The capsule
// stays upright, `height` counts the caps and `center` is local to the object. It is a
// collider too (rays hit it) and it takes part in triggers. Every field may change at run time.
#include <glm/vec3.hpp>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsTypes.h"

namespace bl {

class CharacterController : public Collider {
  BL_COMPONENT(CharacterController, Collider)
 public:
  CharacterController();

  float height = 2.f;
  float radius = 0.5f;
  float stepOffset = 0.3f;
  float slopeLimit = 45.f;  // degrees
  float skinWidth = 0.08f;  // the capsule keeps this far from what it touches
  int32_t collisionMask = -1;  // layers it collides with

  void Visit(FieldVisitor& v) override {
    Component::Visit(v);  // a controller is never a trigger, so no isTrigger field
    v("center", center);
    v("height", height);
    v("radius", radius);
    v("stepOffset", stepOffset);
    v("slopeLimit", slopeLimit);
    v("skinWidth", skinWidth);
    v("collisionMask", collisionMask);
  }

  // Moves the object by offset as far as the world lets it; what it touched on the way.
  CollisionFlags Move(glm::vec3 offset);
  // Touching ground at the end of the last Move.
  bool isGrounded() const { return grounded_; }
  CollisionFlags collisionFlags() const { return flags_; }
  // Of the last Move: how far it really went over the frame time.
  glm::vec3 velocity() const { return velocity_; }

 protected:
  detail::ShapeKey Key(glm::vec3 scale) const override;
  std::unique_ptr<btCollisionShape> BuildShape(glm::vec3 scale, detail::QueryShape& query) override;
  bool trigger() const override { return false; }

 private:
  bool grounded_ = false;
  CollisionFlags flags_ = CollisionFlags::None;
  glm::vec3 velocity_{0.f};
  bool warnedInactive_ = false;
};

}  // namespace bl
