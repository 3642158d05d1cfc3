#pragma once
// Marks the chosen button of a group: shows this one's highlight and hides the others'.
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class HighlightButton : public Component {
  BL_COMPONENT(HighlightButton, Component)
 public:
  static void DeclareMethods(MethodRegistrar<HighlightButton>& m) {
    m.Button("SelectButton", &HighlightButton::SelectButton);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("thisButton", thisButton);
    v("allButtons", allButtons);
  }

  // Nothing when this one is already shown.
  void SelectButton();

  Ref<SceneObject> thisButton;
  std::vector<Ref<SceneObject>> allButtons;
};

}  // namespace bl
