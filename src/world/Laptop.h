#pragma once
// The mission's laptop: taking it is one of the objectives the mission manager counts. The
// taker's client sends it to everyone; the master client counts it and tells the others the
// new count, as it does for the hostiles, so the count is the master's everywhere.
#include "core/Interactable.h"

namespace bl {

class GameManager;
namespace net {
class NetworkView;
}

class Laptop : public Interactable {
  BL_COMPONENT(Laptop, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<Laptop>& m);
  void Visit(FieldVisitor& v) override;

  void TakeLaptopRPC();
  void TakeLaptopNetwork();
  void SyncLaptopCountRPC();
  void SyncLaptopCountNetwork(int32_t count);

  Ref<GameManager> gameManager;
  // The laptop's own view, on this object.
  Ref<net::NetworkView> pv;
  bool taken = false;

 protected:
  void Interact(int32_t viewId) override;
};

}  // namespace bl
