#include "platform/physics/Collider.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"

namespace bl {

Collider::Collider() = default;

Collider::~Collider() {
  // OnDisable always runs before a live component goes; this only guards odd teardown paths.
  if (physics_) physics_->Remove(*this, false);
}

void Collider::OnEnable() { PhysicsWorld::Of(world()).Add(*this); }

void Collider::OnDisable() {
  if (physics_) physics_->Remove(*this, true);
}

Bounds Collider::bounds() const {
  if (!physics_ || !shape_) {
    const glm::vec3 p = transform().position();
    return {p, p};
  }
  btVector3 min, max;
  shape_->getAabb(detail::ToBt(query_.position, query_.rotation), min, max);
  return {detail::ToGlm(min), detail::ToGlm(max)};
}

}  // namespace bl
