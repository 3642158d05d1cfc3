/*
 * Answers what a ray hit by asking the hit's collider, which must not be null for any of these.
 */
#include "platform/physics/PhysicsTypes.h"

#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"

namespace bl {

SceneObject& RaycastHit::gameObject() const { return collider->gameObject(); }
Transform& RaycastHit::transform() const { return collider->transform(); }
Rigidbody* RaycastHit::rigidbody() const { return collider->attachedRigidbody(); }

}  // namespace bl
