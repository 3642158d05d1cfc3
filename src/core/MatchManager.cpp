#include "core/MatchManager.h"

#include "platform/engine/SceneManager.h"
#include "platform/net/NetworkService.h"

namespace bl {

void MatchManager::Awake() {
  if (!instance(world())) world().SetInstance(this);
}

void MatchManager::Start() {
  auto* service = net::NetworkService::Of(world());
  if (service && service->IsConnected()) return;
  if (auto* scenes = SceneManager::Of(world())) scenes->LoadScene(0);
}

}  // namespace bl
