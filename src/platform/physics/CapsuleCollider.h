#pragma once
#include "platform/physics/Collider.h"

namespace bl {

// A capsule round `center` along the local x, y or z axis (direction 0, 1, 2); `height`
// counts the end caps. The length scales with that axis, the radius with the larger other one.
class CapsuleCollider : public Collider {
  BL_COMPONENT(CapsuleCollider, Collider)
 public:
  float radius = 0.5f;
  float height = 2.f;
  int32_t direction = 1;

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("radius", radius);
    v("height", height);
    v("direction", direction);
  }

 protected:
  detail::ShapeKey Key(glm::vec3 scale) const override;
  std::unique_ptr<btCollisionShape> BuildShape(glm::vec3 scale, detail::QueryShape& query) override;
};

}  // namespace bl
