#pragma once
// What a surface is made of: decides the impact effect of a shot that hits it and the sound
// of footsteps on it. `flesh` is for designers only; bodies are told apart by their tags.
#include <string_view>

#include "platform/engine/World.h"

namespace bl {

class ImpactSelector : public Component {
  BL_COMPONENT(ImpactSelector, Component)
 public:
  enum class FootstepSurface { Wood, Metal, Concrete };

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("metal", metal);
    v("wood", wood);
    v("concrete", concrete);
    v("flesh", flesh);
  }

  // The pool of a player's shot's impact: the first material set of wood, concrete, metal;
  // empty when none of them is (no effect).
  std::string_view ImpactPoolTag() const;
  // Wood if set, else metal if set, else concrete.
  FootstepSurface Footstep() const;

  bool metal = false;
  bool wood = false;
  bool concrete = false;
  bool flesh = false;
};

}  // namespace bl
