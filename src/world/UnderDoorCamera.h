#pragma once
// What a door's kick, open, peek and charge ask of the door's under-door camera: while one is
// placed, none of them is offered. The camera's interactable implements it; the door's
// interactables name it by their `udc` field, which may be empty.
#include "core/Interactable.h"

namespace bl {

class UnderDoorCamera {
 public:
  virtual ~UnderDoorCamera() = default;
  virtual bool CameraPlaced() const = 0;
};

// Whether the camera a door part names in its `udc` field is placed. The parts ask every frame,
// so the cast to the camera is made once per camera named, not once a frame; the camera seen is
// held by a Ref, so a camera that goes can never be mistaken for a later one.
class UnderDoorCameraCheck {
 public:
  // True when `udc` is set, is an under-door camera and has a camera placed.
  bool Placed(const Ref<Interactable>& udc) {
    const Interactable* now = udc.get();
    if (now != seen_.get()) {
      seen_ = udc;
      camera_ = dynamic_cast<const UnderDoorCamera*>(now);
    }
    return now && camera_ && camera_->CameraPlaced();
  }

 private:
  Ref<Interactable> seen_;
  const UnderDoorCamera* camera_ = nullptr;
};

}  // namespace bl
