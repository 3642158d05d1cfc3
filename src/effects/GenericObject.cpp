#include "effects/GenericObject.h"

#include "effects/ObjectPooling.h"

namespace bl {
namespace {
// Float frame times must add up to the lifetime: 180 frames of 1/60 s are 3 s.
constexpr float kDueTolerance = 1e-5f;
}  // namespace

void GenericObject::OnRequestedFromPool() {
  timeToDestroy = defTimerToDestroy;
  isActive = true;
}

void GenericObject::DiscardToPool() {
  MyPooler::ObjectPooling::Instance(world()).ReturnToPool(poolTag, gameObject());
  isActive = false;
}

void GenericObject::Update() {
  if (!isActive) return;
  timeToDestroy -= world().time().deltaTime;
  if (timeToDestroy <= kDueTolerance) DiscardToPool();
}

}  // namespace bl
