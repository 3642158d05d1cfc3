#pragma once
// A pooled effect object (impact, decal, dust, blood): handed out by the pooler, it goes
// back to its pool by itself a fixed game time later.
#include <string>

#include "effects/IPooledObject.h"
#include "platform/engine/World.h"

namespace bl {

class GenericObject : public Component, public MyPooler::IPooledObject {
  BL_COMPONENT(GenericObject, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("defTimerToDestroy", defTimerToDestroy);
    v("timeToDestroy", timeToDestroy);
    v("poolTag", poolTag);
    v("isActive", isActive);
  }

  void OnRequestedFromPool() override;
  // Back to the live pooler's pool `poolTag`.
  void DiscardToPool() override;

  float defTimerToDestroy = 3.f;  // seconds of game time after being handed out
  float timeToDestroy = 3.f;      // seconds left
  std::string poolTag;            // left empty, the pooler fills in the pool it was made for
  bool isActive = false;          // handed out and counting down

 protected:
  void Update() override;
};

}  // namespace bl
