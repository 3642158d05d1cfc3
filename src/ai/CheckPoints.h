#pragma once
// The points on a player's body (and on anything else a hostile may look for) that the
// hostile's exposure test tries to see, in order.
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class CheckPoints : public Component {
  BL_COMPONENT(CheckPoints, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("points", points);
  }

  std::vector<Ref<SceneObject>> points;
};

}  // namespace bl
