/*
 * Builds a Bullet sphere and fills in the matching query shape, giving both the same scaled
 * radius.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace bl {

detail::ShapeKey SphereCollider::Key(glm::vec3 scale) const {
  return {radius, scale.x, scale.y, scale.z, 0.f, 0.f, 0.f, 0.f};
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(glm::vec3 scale, detail::QueryShape& query) {
  const glm::vec3 s = glm::abs(scale);
  // Signs are dropped: radius 0.5 at scale (-2, 1, 1) gives 1.
  const float r = std::abs(radius) * std::max({s.x, s.y, s.z});
  query.kind = detail::QueryShape::Kind::Sphere;
  query.radius = r;
  return std::make_unique<btSphereShape>(r);
}

}  // namespace bl
