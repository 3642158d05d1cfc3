#pragma once
// The under-door camera's fade: when the view starts a volume comes in, and it goes once the
// fade time has passed.
#include "platform/engine/World.h"

namespace bl {

class UDCamera : public Component {
  BL_COMPONENT(UDCamera, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("fadeInTimer", fadeInTimer);
    v("VolumeObject", VolumeObject);
    v("timer", timer);
  }

  float fadeInTimer = 0.5f;
  Ref<SceneObject> VolumeObject;
  float timer = 0.f;  // since the view started

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  bool fading_ = false;
};

}  // namespace bl
