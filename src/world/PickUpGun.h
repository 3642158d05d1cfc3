#pragma once
// The gun a neutralised hostile leaves: using it secures it. The master client counts it and
// tells the others the new count; every client removes the gun.
#include "core/Interactable.h"

namespace bl {

namespace net {
class NetworkView;
}

class PickUpGun : public Interactable {
  BL_COMPONENT(PickUpGun, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<PickUpGun>& m);
  void Visit(FieldVisitor& v) override;

  void PickGunRPC();
  void PickGunNetwork();
  void SyncWeaponPickUpRPC();
  void SyncWeaponPickUpNetwork(int32_t count);

  // The pick-up's own view, on this object.
  Ref<net::NetworkView> pv;

 protected:
  void Interact(int32_t viewId) override;
};

}  // namespace bl
