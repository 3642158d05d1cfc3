#pragma once
// A clickable interface element. Click() runs the click list in order (see UiCall.h); the
// window calls it on a mouse or touch release over the button, the console through UiQuery.
#include <vector>

#include "platform/engine/World.h"
#include "platform/ui/UiCall.h"

namespace bl {

class Button : public Component {
  BL_COMPONENT(Button, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("interactable", interactable);
    v("onClick", onClick);
  }

  // How many entries ran; nothing happens (0) when the button is not interactable, disabled
  // or hidden.
  int Click();
  // Whether a click would do anything now.
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }

  bool interactable = true;
  std::vector<UiCall> onClick;
};

}  // namespace bl
