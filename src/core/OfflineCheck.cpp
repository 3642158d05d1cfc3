#include "core/OfflineCheck.h"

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
  if (s && s->LoadLevel(levelName)) return;
  // The menu stays: it must not sit behind a loading panel that nothing will take down.
  log::Error("OfflineCheck on \"{}\" cannot load the level \"{}\": {}.", gameObject().path(), levelName,
             !s || !s->IsMasterClient() ? "this client is not the master client of a room" : "the level did not load");
  if (SceneObject* panel = loadingPanel.get()) panel->SetActive(false);
}

void OfflineCheck::ActivateLoadingPanel() {
  if (SceneObject* panel = loadingPanel.get()) panel->SetActive(true);
}

void MakeOffline::Start() {
  if (auto* s = net::NetworkService::Of(world())) s->SetOfflineMode(true);
}

}  // namespace bl
