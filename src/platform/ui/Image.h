#pragma once
// A coloured (or sprite) rectangle: panel backgrounds, health bars, crosshairs. A fill amount
// below 1 draws that fraction of it from the left, for bars.
#include <string>

#include <glm/vec4.hpp>

#include "platform/engine/World.h"

namespace bl {

class Image : public Component {
  BL_COMPONENT(Image, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("color", color);
    v("fillAmount", fillAmount);
    v("sprite", sprite);
  }

  // Kept within 0 to 1.
  void SetFillAmount(float amount);
  float FillAmount() const;

  glm::vec4 color{1.f, 1.f, 1.f, 1.f};  // RGBA; alpha 0 is invisible
  float fillAmount = 1.f;
  std::string sprite;  // a name the frontend knows; empty for a plain colour
};

}  // namespace bl
