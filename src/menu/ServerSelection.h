#pragma once
// The server region chooser: asks on first start and remembers the choice. It sets the fixed
// region of the world's net::ServerSettings, which the next connection uses. A region that
// data/regions.json does not have is refused with a warning and changes nothing; a stored one
// gives way to the default region for the run, and stays stored until the player chooses.
#include <string>

#include "platform/engine/World.h"

namespace bl {

namespace net {
class ServerSettings;
}

class ServerSelection : public Component {
  BL_COMPONENT(ServerSelection, Component)
 public:
  static void DeclareMethods(MethodRegistrar<ServerSelection>& m);
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("regionPanel", regionPanel);
  }

  void ChangeRegion(const std::string& name);

  Ref<SceneObject> regionPanel;

 protected:
  void Awake() override;
};

// The world's settings when they have that region; null with a warning naming `who` otherwise.
net::ServerSettings* RegionSettings(const Component& who, const std::string& region);

}  // namespace bl
