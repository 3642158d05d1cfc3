#pragma once
// An on-screen button for touch screens (fire, crouch, reload). A finger that lands inside
// the control's area (its UiRect, or the whole screen) presses it; it stays held while any
// finger that landed on it is down. The press calls `onPress` and the release `onRelease`,
// Button-kind methods, on `target` (or on the button's own object); either may be empty.
//
// Pressed and released are true in one frame each, like keys: a press and release between
// two frames (a console tap) reads pressed, held and released in the same frame. The state
// is taken from the current frame's input the first time it is read or updated, so every
// reader sees the same.
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class TouchButton : public Component {
  BL_COMPONENT(TouchButton, Component)
 public:
  static void DeclareMethods(MethodRegistrar<TouchButton>& m) {
    m.Button("Press", &TouchButton::Press);
    m.Button("Release", &TouchButton::Release);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("target", target);
    v("onPress", onPress);
    v("onRelease", onRelease);
  }

  bool Pressed();
  bool Held();
  bool Released();

  // For the console: seen from the next frame, like a finger.
  void Press();
  void Release();

  Ref<SceneObject> target;
  std::string onPress;
  std::string onRelease;

 protected:
  void Update() override { Refresh(); }
  void OnDisable() override;

 private:
  void Refresh();

  uint64_t frame_ = 0;
  std::vector<int32_t> fingers_;  // on the button
  bool consoleHeld_ = false;
  bool consolePressed_ = false;  // since the last refresh
  bool consoleReleased_ = false;
  bool wasHeld_ = false;         // by any means, at the last refresh
  bool pressed_ = false;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace bl
