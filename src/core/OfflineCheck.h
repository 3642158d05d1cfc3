#pragma once
// The menu's way into a level without a server: offline mode, the local room, the level. Its
// loading panel also says why the network service refused or dropped this client while it is up.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/World.h"
#include "platform/ui/Label.h"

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
    v("loadingText", loadingText);
    v("failureShowTime", failureShowTime);
  }

  void ConnectOffline();
  void ConnectOnline();
  void CreateRoomQuick();
  void OfflineLeaveRoom();
  void LoadSceneByName(const std::string& levelName);
  void ActivateLoadingPanel();
  void DeactivateLoadingPanel();

  Ref<SceneObject> loadingPanel;
  // The panel's label: it says why when a level does not load, or why the network service
  // refused or dropped this client, for failureShowTime seconds, before the panel goes and the
  // menu is usable again.
  Ref<Label> loadingText;
  float failureShowTime = 4.f;

 protected:
  void Awake() override;
  void Update() override;

 private:
  void LoadFailed(const std::string& levelName, const std::string& reason);
  void ShowFailure(const std::string& why);
  std::string loadingMessage_;  // the label's own text, back for the next load
  uint64_t failuresSeen_ = 0;   // the service's count of failures, as of the last frame
};

// Switches offline mode on when its scene starts.
class MakeOffline : public Component {
  BL_COMPONENT(MakeOffline, Component)
 protected:
  void Start() override;
};

}  // namespace bl
