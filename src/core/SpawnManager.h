#pragma once
// A spawn-point dispenser whose index is the same on every client.
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class SpawnManager : public Component {
  BL_COMPONENT(SpawnManager, Component)
 public:
  static SpawnManager* instance(const World& world) { return world.GetInstance<SpawnManager>(); }
  static void DeclareMethods(MethodRegistrar<SpawnManager>& m) { m.RemoteCall("ChangeIndex", &SpawnManager::ChangeIndex); }

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("spawnPoints", spawnPoints);
    v("index", index);
  }

  // Advances the shared index on every client and returns the point it now names (null
  // without spawn points).
  SceneObject* GetSpawnPoint();
  void ChangeIndexRPC();
  void ChangeIndex();

  std::vector<Ref<SceneObject>> spawnPoints;
  int32_t index = -1;

 protected:
  void Awake() override;
};

}  // namespace bl
