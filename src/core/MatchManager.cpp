/*
 * Publishes the first MatchManager as the world's instance in Awake, then loads scene 0 from Start
 * if the network service is absent or not connected.
 */
#include "core/MatchManager.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/NetworkService.h"

namespace bl {

void MatchManager::Awake() {
  if (!instance(world())) world().SetInstance(this);
}

void MatchManager::Start() {
  auto* service = net::NetworkService::Of(world());
  if (service && service->IsConnected()) return;
  // Not connected: back to the menu.
  if (auto* scenes = SceneManager::Of(world()))
    if (auto failure = scenes->LoadScene(0)) log::Error("{}", *failure);
}

}  // namespace bl
