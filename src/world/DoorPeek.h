#pragma once
// The edge of a door: peeks a closed door open a crack and closes a half-open one. It is also
// the part a breaching shotgun opens while the door is closed.
#include "core/Interactable.h"
#include "core/ShotReceivers.h"
#include "world/UnderDoorCamera.h"

namespace bl {

class DoorMain;

class DoorPeek : public Interactable, public BreachableDoorPart {
  BL_COMPONENT(DoorPeek, Interactable)
 public:
  void Visit(FieldVisitor& v) override;

  // ---- BreachableDoorPart ----
  bool DoorClosed() const override;
  void ShotgunOpenDoorRPC(SceneObject& player) override;

  Ref<DoorMain> door;
  Ref<Interactable> udc;

 protected:
  void Start() override;
  void Update() override;
  void Interact(int32_t viewId) override;

 private:
  UnderDoorCameraCheck cameraCheck_;
  void SetPrompt();
};

}  // namespace bl
