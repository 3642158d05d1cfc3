#pragma once
// A scene's light and air for the frontend: the sky behind everything, the ambient light that
// reaches every surface, and exponential fog. The first active one of a scene counts; a scene
// without one gets the defaults.
#include <glm/vec4.hpp>

#include "platform/engine/World.h"

namespace bl {

class RenderSettings : public Component {
  BL_COMPONENT(RenderSettings, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("skyColor", skyColor);
    v("ambientColor", ambientColor);
    v("fog", fog);
    v("fogColor", fogColor);
    v("fogDensity", fogDensity);
  }

  glm::vec4 skyColor{0.55f, 0.68f, 0.85f, 1.f};
  glm::vec4 ambientColor{0.35f, 0.35f, 0.38f, 1.f};
  bool fog = false;
  glm::vec4 fogColor{0.6f, 0.65f, 0.7f, 1.f};
  float fogDensity = 0.01f;  // per metre: the fog's share is 1 - exp(-(density * distance)^2)
};

}  // namespace bl
