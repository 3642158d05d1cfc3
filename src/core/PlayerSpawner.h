#pragma once
// The level's spawner: when the level starts, the master client asks each room member, in
// the service's member order, to create its own character at its spawn point.
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class PlayerSpawner : public Component {
  BL_COMPONENT(PlayerSpawner, Component)
 public:
  static PlayerSpawner* instance(const World& world) { return world.GetInstance<PlayerSpawner>(); }
  static void DeclareMethods(MethodRegistrar<PlayerSpawner>& m);

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("characterTemplate", characterTemplate);
    v("spawnPoints", spawnPoints);
  }

  void SpawnPlayer();
  void SpawnPlayerRPC(glm::vec3 spawnPos, glm::quat spawnRot);
  // Nobody calls these; they stay for the interface and do nothing.
  void Die(const std::string& damager);
  void DestroyPlayer();

  std::string characterTemplate = "Player";
  std::vector<Ref<SceneObject>> spawnPoints;

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace bl
