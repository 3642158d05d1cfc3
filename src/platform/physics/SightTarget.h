#pragma once
// Marks the points a SightSensor looks for on this object (head, chest, feet...), local to
// the object. Without it, or with no points, a sensor looks at the centre of its collider.
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/Component.h"

namespace bl {

class SightTarget : public Component {
  BL_COMPONENT(SightTarget, Component)
 public:
  std::vector<glm::vec3> checkPoints;

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("checkPoints", checkPoints);
  }
};

}  // namespace bl
