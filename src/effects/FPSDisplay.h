#pragma once
// A frame-rate counter: each frame a label shows the rate of that frame, "62 FPS".
#include "platform/engine/World.h"

namespace bl {

class Label;

class FPSDisplay : public Component {
  BL_COMPONENT(FPSDisplay, Component)
 public:
  void Visit(FieldVisitor& v) override;

  int32_t avgFrameRate = 0;
  Ref<Label> display_Text;

 protected:
  void Update() override;
};

}  // namespace bl
