#pragma once
// A page switcher for groups of buttons or panels: hides every object of `allButtons`, then
// shows those of `currentButtons`.
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class SwatCustomization : public Component {
  BL_COMPONENT(SwatCustomization, Component)
 public:
  static void DeclareMethods(MethodRegistrar<SwatCustomization>& m) {
    m.Button("ActivateButtons", &SwatCustomization::ActivateButtons);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("currentButtons", currentButtons);
    v("allButtons", allButtons);
  }

  void ActivateButtons();

  std::vector<Ref<SceneObject>> currentButtons, allButtons;
};

}  // namespace bl
