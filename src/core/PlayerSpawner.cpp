/*
 * Gives room members their characters when a level starts. The master client walks the member
 * list, picks a place for each and sends that member a remote call; the receiving client then
 * publishes its loadout, if it has one, and instantiates its own character.
 */
#include "core/PlayerSpawner.h"

#include "core/RemoteCalls.h"
#include "core/StartUpInventory.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkService.h"

namespace bl {

// The name and argument types registered here must match the spawner's row in the remote-call
// table, or VerifyRemoteCalls reports an error.
void PlayerSpawner::DeclareMethods(MethodRegistrar<PlayerSpawner>& m) {
  m.RemoteCall("SpawnPlayerRPC", &PlayerSpawner::SpawnPlayerRPC);
  m.Button("Die", &PlayerSpawner::Die);
  m.Button("DestroyPlayer", &PlayerSpawner::DestroyPlayer);
}

void PlayerSpawner::Awake() {
  // The first spawner to wake takes the instance slot; a later one leaves it alone.
  if (!instance(world())) world().SetInstance(this);
  rpc::CheckHasView(*this, "no member gets a character");
}

void PlayerSpawner::Start() {
  auto* service = net::NetworkService::Of(world());
  // One client decides for the room: if three clients ran this, each member would be asked three
  // times.
  if (service && service->IsConnected() && service->IsMasterClient()) SpawnPlayer();
}

void PlayerSpawner::SpawnPlayer() {
  auto* service = net::NetworkService::Of(world());
  if (!service) return;
  auto* view = gameObject().GetComponent<net::NetworkView>();
  const auto& members = service->members();
  for (size_t i = 0; i < members.size(); ++i) {
    glm::vec3 position = transform().position();
    glm::quat rotation = transform().rotation();
    if (spawnPoints.empty()) {
      log::Warn("The spawner \"{}\" has no spawn points; member {} starts at the spawner.", gameObject().path(), i);
    } else {
      // Fewer points than members: the points are shared out again from the first.
      const size_t n = i % spawnPoints.size();
      // An entry may refer to no object; the spawner's own position and rotation, set above, then
      // stay in use.
      if (SceneObject* point = spawnPoints[n].get()) {
        position = point->transform().position();
        rotation = point->transform().rotation();
      } else {
        log::Warn("The spawner \"{}\" has no object in spawnPoints[{}]; member {} starts at the spawner.",
                  gameObject().path(), n, i);
      }
    }
    // The member is addressed by actor number, not by list index. With three points, members 0 to
    // 4 get points 0, 1, 2, 0, 1.
    rpc::SendTo<BL_CALL(PlayerSpawner, SpawnPlayerRPC)>(view, members[i].actor, position, rotation);
  }
}

void PlayerSpawner::SpawnPlayerRPC(glm::vec3 spawnPos, glm::quat spawnRot) {
  auto* service = net::NetworkService::Of(world());
  if (!service) return;
  // The loadout goes first, so every other client builds the copy with this client's guns.
  if (const StartUpInventory* record = StartUpInventory::instance(world()); record && service->InRoom())
    service->SetLocalProperties(record->ToMemberProperties());
  service->Instantiate(characterTemplate, spawnPos, spawnRot);
}

void PlayerSpawner::Die(const std::string&) {}
void PlayerSpawner::DestroyPlayer() {}

}  // namespace bl
