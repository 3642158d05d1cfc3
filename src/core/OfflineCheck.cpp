/*
 * Drives the menu's offline route and its loading panel from button calls. Failures arrive on two
 * paths, the result of LoadLevel and the service's failure counter polled in Update, and both end
 * in ShowFailure. The label is shared: Awake saves its own text, a failure overwrites it, and
 * ActivateLoadingPanel puts it back.
 */
#include "core/OfflineCheck.h"

#include <optional>

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/net/NetworkService.h"

namespace bl {

void OfflineCheck::DeclareMethods(MethodRegistrar<OfflineCheck>& m) {
  m.Button("ConnectOffline", &OfflineCheck::ConnectOffline);
  m.Button("ConnectOnline", &OfflineCheck::ConnectOnline);
  m.Button("CreateRoomQuick", &OfflineCheck::CreateRoomQuick);
  m.Button("OfflineLeaveRoom", &OfflineCheck::OfflineLeaveRoom);
  m.Button("LoadSceneByName", &OfflineCheck::LoadSceneByName);
  m.Button("ActivateLoadingPanel", &OfflineCheck::ActivateLoadingPanel);
  m.DelayedCall("DeactivateLoadingPanel", &OfflineCheck::DeactivateLoadingPanel);
}

void OfflineCheck::Awake() {
  if (Label* text = loadingText.get()) loadingMessage_ = text->text;
  // Starts from the current count, so failures from before this scene are not reported as new.
  if (auto* s = net::NetworkService::Of(world())) failuresSeen_ = s->failures();
}

void OfflineCheck::Update() {
  auto* s = net::NetworkService::Of(world());
  if (!s || s->failures() == failuresSeen_) return;
  // Noted before the panel is checked, so a failure that comes while the panel is down is passed
  // over, not shown later.
  failuresSeen_ = s->failures();
  // Only the panel has room for it today; with the panel down the menu is in charge.
  if (SceneObject* panel = loadingPanel.get(); panel && panel->activeSelf()) ShowFailure(s->lastError());
}

void OfflineCheck::ConnectOffline() {
  if (auto* s = net::NetworkService::Of(world())) s->SetOfflineMode(true);
}

void OfflineCheck::ConnectOnline() {
  if (auto* s = net::NetworkService::Of(world())) s->SetOfflineMode(false);
}

void OfflineCheck::CreateRoomQuick() {
  if (auto* s = net::NetworkService::Of(world())) s->CreateRoom(kOfflineRoom, {});
}

void OfflineCheck::OfflineLeaveRoom() {
  if (auto* s = net::NetworkService::Of(world()); s && s->InRoom()) s->LeaveRoom();
}

void OfflineCheck::LoadSceneByName(const std::string& levelName) {
  auto* s = net::NetworkService::Of(world());
  // A load that worked replaced this scene, so only a failure comes back to this component.
  Ref<OfflineCheck> self(this);
  // Holds its own copy of the name, as the callback may run after the caller's string is gone.
  auto done = [self, levelName](const std::optional<std::string>& failure) {
    if (OfflineCheck* check = self.get(); check && failure) check->LoadFailed(levelName, *failure);
  };
  // When the service turns the request down, the reason is worked out here from its state.
  if (s && s->LoadLevel(levelName, done)) return;
  LoadFailed(levelName, !s || !s->IsMasterClient() ? "this client is not the master client of a room."
                                                    : "this client has no level loader.");
}

void OfflineCheck::LoadFailed(const std::string& levelName, const std::string& reason) {
  log::Error("OfflineCheck on \"{}\" cannot load the level \"{}\": {}", gameObject().path(), levelName, reason);
  ShowFailure(fmt::format("\"{}\" could not load: {}", levelName, reason));
}

void OfflineCheck::ShowFailure(const std::string& why) {
  // The menu must not sit behind a loading panel that nothing will take down: the panel says
  // why for a moment, then goes.
  if (Label* text = loadingText.get()) {
    text->text = why;
    // Drops the hide still pending from an earlier failure. With 4 seconds of show time, failures
    // at 0 and 3 seconds keep the panel up until 7, not 4.
    CancelInvoke("DeactivateLoadingPanel");
    Invoke("DeactivateLoadingPanel", failureShowTime);
  } else {
    DeactivateLoadingPanel();
  }
}

void OfflineCheck::ActivateLoadingPanel() {
  // Without this, a hide left over from the last failure would take the panel down during the new
  // load.
  CancelInvoke("DeactivateLoadingPanel");
  if (Label* text = loadingText.get()) text->text = loadingMessage_;
  if (SceneObject* panel = loadingPanel.get()) panel->SetActive(true);
}

void OfflineCheck::DeactivateLoadingPanel() {
  if (SceneObject* panel = loadingPanel.get()) panel->SetActive(false);
}

void MakeOffline::Start() {
  if (auto* s = net::NetworkService::Of(world())) s->SetOfflineMode(true);
}

}  // namespace bl
