#pragma once
// A line of interface text. The window draws it; the console lists the visible ones.
#include <string>

#include <glm/vec4.hpp>

#include "platform/engine/World.h"

namespace bl {

class Label : public Component {
  BL_COMPONENT(Label, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("text", text);
    v("color", color);
    v("fontSize", fontSize);
  }

  std::string text;
  glm::vec4 color{1.f, 1.f, 1.f, 1.f};  // RGBA, 0 to 1
  int32_t fontSize = 14;               // pixels
};

}  // namespace bl
