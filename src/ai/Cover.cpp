/*
 * Stores a cover spot's fields and tells an entering hostile's AI that it has reached cover.
 */
#include "ai/Cover.h"

#include "ai/AI.h"
#include "core/Tags.h"
#include "platform/physics/Collider.h"

namespace bl {

void Cover::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("animatorController", animatorController);
  v("pos", pos);
  v("rot", rot);
  v("startPos", startPos);
  v("startRot", startRot);
}

void Cover::OnTriggerEnter(Collider& other) {
  SceneObject& o = other.gameObject();
  if (!o.CompareTag(tags::kEnemy)) return;
  // The collider may sit on a child of the hostile, so the search goes up through the parents.
  if (AI* ai = o.GetComponentInParent<AI>()) ai->IsAtCoverTrueRPC();
}

}  // namespace bl
