#include "core/SpawnManager.h"

#include "core/RemoteCalls.h"
#include "platform/net/NetworkService.h"

namespace bl {

void SpawnManager::Awake() {
  if (!instance(world())) world().SetInstance(this);
  rpc::CheckHasView(*this, "its spawn index never moves and it hands out no spawn point");
}

SceneObject* SpawnManager::GetSpawnPoint() {
  ChangeIndexRPC();
  if (spawnPoints.empty() || index < 0) return nullptr;
  // With fewer points than the player limit plus one, the last ones repeat from the first.
  return spawnPoints[static_cast<size_t>(index) % spawnPoints.size()].get();
}

void SpawnManager::ChangeIndexRPC() {
  rpc::Send<BL_CALL(SpawnManager, ChangeIndex)>(gameObject().GetComponent<net::NetworkView>());
}

void SpawnManager::ChangeIndex() {
  ++index;
  auto* service = net::NetworkService::Of(world());
  const net::Room* room = service ? service->currentRoom() : nullptr;
  int32_t limit = room ? room->options.maxPlayers : 0;
  if (index > limit) index = 0;
}

}  // namespace bl
