#pragma once
// Screen effects the frontend applies. A global volume applies everywhere; a local one where
// the camera is inside its object's colliders (the frontend asks physics). Volumes blend by
// weight, in priority order (higher last, so it wins).
//
// The switches say which settings of a volume count: colorGrading its colour filter,
// saturation, contrast, exposure and white-out; grain its grain intensity; vignette its
// vignette intensity. Blur and scanlines always count.
#include <glm/vec4.hpp>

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
    v("colorFilter", colorFilter);
    v("saturation", saturation);
    v("contrast", contrast);
    v("exposure", exposure);
    v("whiteOut", whiteOut);
    v("grainIntensity", grainIntensity);
    v("blur", blur);
    v("scanlines", scanlines);
  }

  bool isGlobal = false;
  float weight = 1.f;  // 0 to 1
  float priority = 0.f;
  bool colorGrading = false;
  bool grain = false;
  bool vignette = false;
  float vignetteIntensity = 0.f;  // 0 to 1
  glm::vec4 colorFilter{1.f, 1.f, 1.f, 1.f};  // multiplies the picture; alpha unused
  float saturation = 1.f;  // 0 grey, 1 as drawn
  float contrast = 1.f;
  float exposure = 1.f;    // multiplies the light
  float whiteOut = 0.f;    // 0 to 1: how far the picture goes to white (a flash)
  float grainIntensity = 0.3f;  // 0 to 1
  float blur = 0.f;        // radius in pixels of a 1080-line picture
  float scanlines = 0.f;   // 0 to 1: dark lines of a small camera's screen
};

}  // namespace bl
