#pragma once
// The arrest interactable on a hostile. What the plain hostile sets when it offers its arrest.
#include "core/Interactable.h"

namespace bl {

class HostileInteraction : public Interactable {
  BL_COMPONENT(HostileInteraction, Interactable)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("canStartArrest", canStartArrest);
  }

  bool canStartArrest = false;
};

}  // namespace bl
