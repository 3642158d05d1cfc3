#include "world/PickUpGun.h"

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"

namespace bl {

void PickUpGun::DeclareMethods(MethodRegistrar<PickUpGun>& m) {
  m.RemoteCall("PickGunNetwork", &PickUpGun::PickGunNetwork);
  m.RemoteCall("SyncWeaponPickUpNetwork", &PickUpGun::SyncWeaponPickUpNetwork);
}

void PickUpGun::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("pv", pv);
}

void PickUpGun::Interact(int32_t /*viewId*/) { PickGunRPC(); }

void PickUpGun::PickGunRPC() { rpc::Send<BL_CALL(PickUpGun, PickGunNetwork)>(pv.get()); }

// The master's count reaches the others through this object's view, after they heard of the
// pick-up themselves. So that it still finds the view, the others only hide the gun here and
// remove it when the count arrives; the master, which sends it, removes the gun at once.
void PickUpGun::PickGunNetwork() {
  auto* service = net::NetworkService::Of(world());
  if (service && service->IsMasterClient()) {
    if (GameManager* gm = GameManager::instance(world())) {
      ++gm->weaponsSecured;
      SyncWeaponPickUpRPC();
    }
    world().Destroy(gameObject());
    return;
  }
  canInteract = false;
  gameObject().SetActive(false);
}

void PickUpGun::SyncWeaponPickUpRPC() {
  if (GameManager* gm = GameManager::instance(world()))
    rpc::Send<BL_CALL(PickUpGun, SyncWeaponPickUpNetwork)>(pv.get(), gm->weaponsSecured);
}

void PickUpGun::SyncWeaponPickUpNetwork(int32_t count) {
  if (GameManager* gm = GameManager::instance(world())) gm->weaponsSecured = count;
  world().Destroy(gameObject());
}

}  // namespace bl
