#include "ai/AIManager.h"

#include "core/RemoteCalls.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "world/DoorMain.h"

namespace bl {

namespace {
// A door is locked when a draw of 0 to 99 comes out at this or below: a 10 % chance.
constexpr int kLockDraws = 100;
constexpr int kLockedAtOrBelow = 9;
}  // namespace

void AIManager::DeclareMethods(MethodRegistrar<AIManager>& m) {
  m.RemoteCall("LockDoorNetwork", &AIManager::LockDoorNetwork);
}

void AIManager::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("doors", doors);
  v("netView", netView);
}

// The locks are drawn once, by the master client of the room as the level starts; a second
// manager still locks from its own list.
void AIManager::Awake() {
  World& w = world();
  if (!instance(w)) w.SetInstance(this);
  if (!netView) log::Error("AIManager on \"{}\" has no netView, so no door is locked at random.", gameObject().path());
  auto* service = net::NetworkService::Of(w);
  if (!service || !service->IsMasterClient()) return;
  for (size_t i = 0; i < doors.size(); ++i)
    if (w.random().Range(0, kLockDraws) <= kLockedAtOrBelow) LockDoorRPC(static_cast<int32_t>(i));
}

void AIManager::LockDoorRPC(int32_t value) { rpc::Send<BL_CALL(AIManager, LockDoorNetwork)>(netView.get(), value); }

void AIManager::LockDoorNetwork(int32_t value) {
  if (value < 0 || static_cast<size_t>(value) >= doors.size()) return;
  SceneObject* o = doors[static_cast<size_t>(value)].get();
  if (auto* door = o ? o->GetComponent<DoorMain>() : nullptr) door->isLocked = true;
}

}  // namespace bl
