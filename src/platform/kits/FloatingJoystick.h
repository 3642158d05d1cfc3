#pragma once
// An on-screen stick for touch screens. The base appears where a finger lands inside the
// control's area (its UiRect, or the whole screen) and the stick follows that finger until it
// lifts. The output is the finger's offset over `radius`, at most 1 long, and 0 while shorter
// than `deadZone`. The player character reads Direction() (x = Horizontal, y = Vertical).
//
// The console drives it with Drive(x, y) (a Button-kind method), which overrides touches
// until ReleaseDrive. The state follows the frame: it is taken from the input of the current
// frame the first time it is read or updated, so readers get the same value whatever their
// update order, and a drive, like a finger, shows from the next frame.
#include <glm/vec2.hpp>

#include "platform/engine/World.h"

namespace bl {

class FloatingJoystick : public Component {
  BL_COMPONENT(FloatingJoystick, Component)
 public:
  static void DeclareMethods(MethodRegistrar<FloatingJoystick>& m) {
    m.Method("Drive", static_cast<MethodKinds>(MethodKind::Button), &FloatingJoystick::Drive);
    m.Button("ReleaseDrive", &FloatingJoystick::ReleaseDrive);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("radius", radius);
    v("deadZone", deadZone);
  }

  glm::vec2 Direction();
  float Horizontal() { return Direction().x; }
  float Vertical() { return Direction().y; }
  // Whether a finger (or the console) is on the stick, and where the base sits, for drawing.
  bool IsHeld();
  glm::vec2 BasePosition();

  // Raw stick position, -1 to 1 per axis; the same shaping as a finger applies.
  void Drive(float x, float y);
  void ReleaseDrive();

  float radius = 100.f;   // pixels from the base to full deflection
  float deadZone = 0.1f;  // share of the radius that reads as 0

 protected:
  void Update() override { Refresh(); }
  void OnDisable() override;

 private:
  void Refresh();
  glm::vec2 Shape(glm::vec2 raw) const;

  uint64_t frame_ = 0;
  int32_t finger_ = -1;
  glm::vec2 base_{0.f};
  glm::vec2 output_{0.f};
  bool driven_ = false;
  glm::vec2 drive_{0.f};
};

}  // namespace bl
