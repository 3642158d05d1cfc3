#pragma once
// A light for the frontend to draw with. Keep the enumeration numbers: data files use them.
#include <glm/vec4.hpp>

#include "platform/engine/World.h"

namespace bl {

enum class LightType : int32_t { Spot = 0, Directional = 1, Point = 2 };
enum class LightShadows : int32_t { None = 0, Hard = 1, Soft = 2 };

class Light : public Component {
  BL_COMPONENT(Light, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("lightType", lightType);
    v("color", color);
    v("intensity", intensity);
    v("range", range);
    v("spotAngle", spotAngle);
    v("shadows", shadows);
  }

  LightType lightType = LightType::Point;
  glm::vec4 color{1.f, 1.f, 1.f, 1.f};  // RGBA, 0 to 1
  float intensity = 1.f;
  float range = 10.f;      // metres; point and spot lights
  float spotAngle = 30.f;  // degrees, the full cone; spot lights
  LightShadows shadows = LightShadows::None;
};

}  // namespace bl
