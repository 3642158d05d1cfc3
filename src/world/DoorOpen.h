#pragma once
// The handle of a door: opens a closed or half-open door and closes an open one. Without an
// under-door camera it is always offered; with one, only while none is placed.
#include "core/Interactable.h"
#include "world/UnderDoorCamera.h"

namespace bl {

class DoorMain;

class DoorOpen : public Interactable {
  BL_COMPONENT(DoorOpen, Interactable)
 public:
  void Visit(FieldVisitor& v) override;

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
