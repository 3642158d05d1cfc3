#pragma once
// The kick part of a door: offered while the door is closed and no under-door camera is
// placed. The kick ignores the lock; the kicker's view and leg move on the kicker's client.
#include "core/Interactable.h"
#include "world/UnderDoorCamera.h"

namespace bl {

class DoorMain;

class DoorKick : public Interactable {
  BL_COMPONENT(DoorKick, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<DoorKick>& m);
  void Visit(FieldVisitor& v) override;
  void PlayKickSound();

  Ref<DoorMain> door;
  float kickVolume = 1.f;
  Ref<Interactable> udc;  // the door's under-door camera, if it has one

 protected:
  void Start() override;
  void Update() override;
  void Interact(int32_t viewId) override;

 private:
  UnderDoorCameraCheck cameraCheck_;
};

}  // namespace bl
