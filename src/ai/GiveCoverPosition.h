#pragma once
// A trigger volume tagged "getCover": the plain hostile that touches it takes its cover spot.
#include "platform/engine/World.h"

namespace bl {

class GiveCoverPosition : public Component {
  BL_COMPONENT(GiveCoverPosition, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("coverObject", coverObject);
  }

  Ref<SceneObject> coverObject;  // carries a Cover
};

}  // namespace bl
