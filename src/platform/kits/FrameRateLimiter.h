#pragma once
// Sets the frame rate the window aims for (phones run the game at 30 or 60 to save battery)
// by writing it into the world's QualitySettings when it becomes enabled.
#include "platform/engine/World.h"

namespace bl {

class FrameRateLimiter : public Component {
  BL_COMPONENT(FrameRateLimiter, Component)
 public:
  static void DeclareMethods(MethodRegistrar<FrameRateLimiter>& m) {
    m.Method("SetTargetFrameRate", static_cast<MethodKinds>(MethodKind::Button), &FrameRateLimiter::SetTargetFrameRate);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("targetFrameRate", targetFrameRate);
  }

  // Keeps and applies a new rate; a refused one (see QualitySettings) changes nothing.
  void SetTargetFrameRate(int32_t fps);

  int32_t targetFrameRate = 60;  // -1: no limit of our own

 protected:
  void OnEnable() override;
};

}  // namespace bl
