#pragma once
// The radio report on a neutralised person, on its own object with a box collider. What the
// plain hostile sets when the report is due.
#include "core/Interactable.h"

namespace bl {

class Report : public Interactable {
  BL_COMPONENT(Report, Interactable)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("isUnauthorized", isUnauthorized);
  }

  bool isUnauthorized = false;
};

}  // namespace bl
