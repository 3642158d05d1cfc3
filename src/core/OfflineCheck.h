#pragma once
// The menu's way into a level without a server: offline mode, the local room, the level.
#include <string>
#include <string_view>

#include "platform/engine/World.h"

namespace bl {

class OfflineCheck : public Component {
  BL_COMPONENT(OfflineCheck, Component)
 public:
  // The local room every offline mission is played in.
  static constexpr std::string_view kOfflineRoom = "OfflineRoom";
  static void DeclareMethods(MethodRegistrar<OfflineCheck>& m);
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("loadingPanel", loadingPanel);
  }

  void ConnectOffline();
  void ConnectOnline();
  void CreateRoomQuick();
  void OfflineLeaveRoom();
  void LoadSceneByName(const std::string& levelName);
  void ActivateLoadingPanel();

  Ref<SceneObject> loadingPanel;
};

// Switches offline mode on when its scene starts.
class MakeOffline : public Component {
  BL_COMPONENT(MakeOffline, Component)
 protected:
  void Start() override;
};

}  // namespace bl
