#pragma once
// Sight data for the frontend: which reticle a sight shows. The game's code does not read it.
#include "platform/engine/World.h"

namespace bl {

class Scope : public Component {
  BL_COMPONENT(Scope, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("normalReticle", normalReticle);
    v("realisticReticle", realisticReticle);
    v("hasReticle", hasReticle);
  }

  Ref<SceneObject> normalReticle;
  Ref<SceneObject> realisticReticle;
  bool hasReticle = true;
};

}  // namespace bl
