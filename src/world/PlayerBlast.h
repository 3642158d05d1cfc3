#pragma once
// What a trip wire and the bomb do to the players near them. Every client runs it on its own
// copies; Player::TakeDamage acts only on the owner, so each player's own client hurts it.
#include <cstdint>
#include <span>

#include <glm/vec3.hpp>

namespace bl {

class Collider;
class World;

// Finds at most found.size() colliders on mask within radius of centre and deals damage to
// the player each belongs to. Returns how many of them were players.
int HarmPlayersInRadius(World& world, glm::vec3 centre, float radius, int32_t mask, std::span<Collider*> found,
                        int32_t damage);

}  // namespace bl
