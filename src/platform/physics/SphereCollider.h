#pragma once
#include "platform/physics/Collider.h"

namespace bl {

// A sphere round `center`; its radius grows with the largest axis of the object's world scale.
class SphereCollider : public Collider {
  BL_COMPONENT(SphereCollider, Collider)
 public:
  float radius = 0.5f;

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("radius", radius);
  }

 protected:
  detail::ShapeKey Key(glm::vec3 scale) const override;
  std::unique_ptr<btCollisionShape> BuildShape(glm::vec3 scale, detail::QueryShape& query) override;
};

}  // namespace bl
