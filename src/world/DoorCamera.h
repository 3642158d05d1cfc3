#pragma once
// The under-door camera's look: its volume's colour grading and grain are on while the camera
// object is enabled.
#include "platform/engine/World.h"

namespace bl {

class PostProcessVolume;

class DoorCamera : public Component {
  BL_COMPONENT(DoorCamera, Component)
 public:
  void Visit(FieldVisitor& v) override;

  Ref<PostProcessVolume> postProcessVolume;

 protected:
  void OnEnable() override { SetLook(true); }
  void OnDisable() override { SetLook(false); }

 private:
  void SetLook(bool on);
};

}  // namespace bl
