#pragma once
// The explosive charge of a door, placed by holding the interaction input: each client counts
// its own player's charges, and every client shows the charge on the placer's side of the
// door, whose fuse (C2) then runs on every client.
#include "core/Interactable.h"
#include "world/UnderDoorCamera.h"

namespace bl {

class DoorMain;
class GameManager;
namespace net {
class NetworkView;
}

class Charge : public Interactable {
  BL_COMPONENT(Charge, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<Charge>& m);
  void Visit(FieldVisitor& v) override;

  void C2InteractRPC(int32_t id);
  void C2InteractNetwork(int32_t viewId);

  Ref<DoorMain> door;
  Ref<SceneObject> c2p, c2n;  // the charge on the door's positive and negative side
  Ref<Interactable> udc;
  bool c2Placed = false;
  // The view the placement goes through; it must sit on this object, whose Charge receives it.
  Ref<net::NetworkView> pv;

 protected:
  void Start() override;
  void Update() override;
  void HoldInteract(int32_t viewId) override;

 private:
  UnderDoorCameraCheck cameraCheck_;
  Ref<GameManager> manager_;  // looked up once: the availability is asked every frame
};

}  // namespace bl
