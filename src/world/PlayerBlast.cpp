/*
 * Turns the colliders a sphere query writes into the caller's buffer into damage calls on the
 * players above them.
 */
#include "world/PlayerBlast.h"

#include "platform/engine/Layers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "player/Player.h"

namespace bl {

int HarmPlayersInRadius(World& world, glm::vec3 centre, float radius, int32_t mask, std::span<Collider*> found,
                        int32_t damage) {
  // An empty mask (the default) finds nobody, and asks the physics nothing.
  if (mask == 0) return 0;
  const int n = PhysicsWorld::Of(world).OverlapSphere(centre, radius, found, static_cast<LayerMask>(mask));
  int harmed = 0;
  for (int i = 0; i < n; ++i) {
    // The collider may sit on a child object, so the player is sought up through its parents. The
    // result counts colliders, not distinct players.
    Player* player = found[static_cast<size_t>(i)]->gameObject().GetComponentInParent<Player>();
    if (!player) continue;
    player->TakeDamage(damage);
    ++harmed;
  }
  return harmed;
}

}  // namespace bl
