#pragma once
// The pause button of a touch layout (or the Escape menu). Pause stops game time and shows
// the pause panel; Resume gives game time back and hides it. The interface keeps answering
// while paused, since it does not run on game time.
#include "platform/engine/World.h"

namespace bl {

class PauseControl : public Component {
  BL_COMPONENT(PauseControl, Component)
 public:
  static void DeclareMethods(MethodRegistrar<PauseControl>& m) {
    m.Button("Pause", &PauseControl::Pause);
    m.Button("Resume", &PauseControl::Resume);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("panel", panel);
  }

  void Pause();
  void Resume();
  bool IsPaused() const { return paused_; }

  Ref<SceneObject> panel;  // shown while paused

 private:
  bool paused_ = false;
};

}  // namespace bl
