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

// True when `udc` is set, is an under-door camera and has a camera placed.
inline bool UnderDoorCameraPlaced(const Ref<Interactable>& udc) {
  auto* camera = dynamic_cast<const UnderDoorCamera*>(udc.get());
  return camera && camera->CameraPlaced();
}

}  // namespace bl
