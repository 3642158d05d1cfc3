#pragma once
// Screen effects the frontend applies. A global volume applies everywhere; a local one where
// the camera is inside its object's colliders (the frontend asks physics). Volumes blend by
// weight, in priority order (higher last, so it wins).
#include "platform/engine/World.h"

namespace bl {

class PostProcessVolume : public Component {
  BL_COMPONENT(PostProcessVolume, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("isGlobal", isGlobal);
    v("weight", weight);
    v("priority", priority);
    v("colorGrading", colorGrading);
    v("grain", grain);
    v("vignette", vignette);
    v("vignetteIntensity", vignetteIntensity);
  }

  bool isGlobal = false;
  float weight = 1.f;  // 0 to 1
  float priority = 0.f;
  bool colorGrading = false;
  bool grain = false;
  bool vignette = false;
  float vignetteIntensity = 0.f;  // 0 to 1
};

}  // namespace bl
