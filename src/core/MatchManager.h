#pragma once
// Sends a client that entered a level without a connection back to the menu.
#include "platform/engine/World.h"

namespace bl {

class MatchManager : public Component {
  BL_COMPONENT(MatchManager, Component)
 public:
  static MatchManager* instance(const World& world) { return world.GetInstance<MatchManager>(); }

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace bl
