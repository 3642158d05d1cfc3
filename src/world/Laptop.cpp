#include "world/Laptop.h"

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"

namespace bl {

void Laptop::DeclareMethods(MethodRegistrar<Laptop>& m) {
  m.RemoteCall("TakeLaptopNetwork", &Laptop::TakeLaptopNetwork);
  m.RemoteCall("SyncLaptopCountNetwork", &Laptop::SyncLaptopCountNetwork);
}

void Laptop::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("gameManager", gameManager);
  v("pv", pv);
  v("taken", taken);
}

void Laptop::Interact(int32_t /*viewId*/) { TakeLaptopRPC(); }

void Laptop::TakeLaptopRPC() { rpc::Send<BL_CALL(Laptop, TakeLaptopNetwork)>(pv.get()); }

// Two players may take it at once: only the first call counts. The others keep the hidden
// laptop until the master's count arrives through its view.
void Laptop::TakeLaptopNetwork() {
  if (taken) return;
  taken = true;
  canInteract = false;
  auto* service = net::NetworkService::Of(world());
  if (service && service->IsMasterClient()) {
    if (gameManager) {
      gameManager->noOfEnemies -= 1;
      SyncLaptopCountRPC();
    }
    world().Destroy(gameObject());
    return;
  }
  gameObject().SetActive(false);
}

void Laptop::SyncLaptopCountRPC() {
  if (gameManager) rpc::Send<BL_CALL(Laptop, SyncLaptopCountNetwork)>(pv.get(), gameManager->noOfEnemies);
}

void Laptop::SyncLaptopCountNetwork(int32_t count) {
  if (gameManager) gameManager->noOfEnemies = count;
  world().Destroy(gameObject());
}

}  // namespace bl
