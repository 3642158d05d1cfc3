/*
 * Overwrites the remembered position with that of whatever collider enters, whatever its tag.
 */
#include "ai/EnemyTrigger.h"

#include "platform/physics/Collider.h"

namespace bl {

void EnemyTrigger::OnTriggerEnter(Collider& other) { position = other.transform().position(); }

}  // namespace bl
