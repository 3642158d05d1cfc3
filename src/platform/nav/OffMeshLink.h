#pragma once
// An off-mesh link placed in a scene (a doorway, a drop, a ladder): two points in this
// object's space that agents may cross in a straight line. It joins the mesh at the next
// BakeFromWorld while the object is active and the component enabled.
#include <glm/vec3.hpp>

#include "platform/engine/Component.h"

namespace bl {

class OffMeshLink : public Component {
  BL_COMPONENT(OffMeshLink, Component)
 public:
  glm::vec3 startPoint{0.f, 0.f, -0.5f};
  glm::vec3 endPoint{0.f, 0.f, 0.5f};
  float radius = 0.5f;  // how far from each point the mesh may be to join it
  bool bidirectional = true;

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("startPoint", startPoint);
    v("endPoint", endPoint);
    v("radius", radius);
    v("bidirectional", bidirectional);
  }

  glm::vec3 worldStart() const;
  glm::vec3 worldEnd() const;
};

}  // namespace bl
