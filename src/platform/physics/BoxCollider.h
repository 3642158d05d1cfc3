#pragma once
#include "platform/physics/Collider.h"

namespace bl {

// A box of `size` round `center`, scaled by the object's world scale.
class BoxCollider : public Collider {
  BL_COMPONENT(BoxCollider, Collider)
 public:
  glm::vec3 size{1.f};

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("size", size);
  }

 protected:
  detail::ShapeKey Key(glm::vec3 scale) const override;
  std::unique_ptr<btCollisionShape> BuildShape(glm::vec3 scale, detail::QueryShape& query) override;
};

}  // namespace bl
