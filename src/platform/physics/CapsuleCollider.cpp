/*
 * Turns radius, height and axis into a Bullet capsule and a matching query description, both from
 * the same scaled numbers so that they agree.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/PhysicsInternal.h"

namespace bl {

detail::ShapeKey CapsuleCollider::Key(glm::vec3 scale) const {
  return {radius, height, static_cast<float>(direction), scale.x, scale.y, scale.z, 0.f, 0.f};
}

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(glm::vec3 scale, detail::QueryShape& query) {
  int axis = direction;
  if (axis < 0 || axis > 2) {
    log::Warn("CapsuleCollider on \"{}\": direction is {}, but 0, 1 or 2 (x, y or z) was expected; using 1.",
              gameObject().path(), direction);
    // The axis indexes the scale vector below, so it must be 0 to 2.
    axis = 1;
  }
  const glm::vec3 s = glm::abs(scale);
  const float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
  const float r = std::abs(radius) * radial;
  // Never shorter than its two caps: radius 0.5, height 2, scale (3, 1, 1) on y gives r 1.5, total
  // 3 and core 0, a sphere.
  const float total = std::max(std::abs(height) * s[axis], 2.f * r);
  const float core = total - 2.f * r;
  query.kind = detail::QueryShape::Kind::Capsule;
  query.radius = r;
  query.halfHeight = core * 0.5f;
  query.axis = axis;
  // Bullet's capsule height excludes the caps, hence core and not total.
  switch (axis) {
    case 0: return std::make_unique<btCapsuleShapeX>(r, core);
    case 2: return std::make_unique<btCapsuleShapeZ>(r, core);
    default: return std::make_unique<btCapsuleShape>(r, core);
  }
}

}  // namespace bl
