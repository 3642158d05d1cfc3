#include "platform/physics/BoxCollider.h"

#include <algorithm>

#include "platform/physics/PhysicsInternal.h"

namespace bl {

detail::ShapeKey BoxCollider::Key(glm::vec3 scale) const {
  return {size.x, size.y, size.z, scale.x, scale.y, scale.z, 0.f, 0.f};
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(glm::vec3 scale, detail::QueryShape& query) {
  const glm::vec3 half = glm::abs(size * scale) * 0.5f;
  auto box = std::make_unique<btBoxShape>(detail::ToBt(half));
  // Bullet keeps the margin inside the box; thin boxes need a thinner one.
  box->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
  query.kind = detail::QueryShape::Kind::Box;
  query.halfExtents = half;
  return box;
}

}  // namespace bl
