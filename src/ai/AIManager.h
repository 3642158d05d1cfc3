#pragma once
// The hostile manager of a level: one per level, reached through its world. At its creation
// the master client locks some of the level's doors at random (each with a 10 % chance), and
// the advanced hostile walks `doors` to find the nearest one.
#include <cstdint>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

namespace net {
class NetworkView;
}

class AIManager : public Component {
  BL_COMPONENT(AIManager, Component)
 public:
  // The first live manager of the world; a second one never takes the slot.
  static AIManager* instance(const World& world) { return world.GetInstance<AIManager>(); }
  static void DeclareMethods(MethodRegistrar<AIManager>& m);
  void Visit(FieldVisitor& v) override;

  void LockDoorRPC(int32_t value);
  // Locks the DoorMain of doors[value]; an index outside this client's list does nothing.
  void LockDoorNetwork(int32_t value);

  std::vector<Ref<SceneObject>> doors;  // each carries a DoorMain
  Ref<net::NetworkView> netView;

 protected:
  void Awake() override;
};

}  // namespace bl
