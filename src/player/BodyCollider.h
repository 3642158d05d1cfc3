#pragma once
// On each hit-zone collider of a person: whose body it is, so that a player's shot can hand
// the damage to the owner. The zone itself (legs, torso, head) is the collider's tag.
#include "platform/engine/World.h"

namespace bl {

class BodyCollider : public Component {
  BL_COMPONENT(BodyCollider, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("swat", swat);
    v("hostile", hostile);
    v("hostile2", hostile2);
    v("hostage", hostage);
    v("hAi", hAi);
    v("ai", ai);
    v("aIUltimate", aIUltimate);
  }

  bool swat = false;  // a team member's body: a shot on it does nothing
  bool hostile = true;
  bool hostile2 = false;  // the advanced hostile
  bool hostage = false;
  // The owner's component: the hostage's of either kind (hAi), the plain hostile's (ai) or the
  // advanced hostile's (aIUltimate). Those classes come later, so the references take any
  // component for now and name the owner's when a level wires them.
  Ref<Component> hAi;
  Ref<Component> ai;
  Ref<Component> aIUltimate;
};

}  // namespace bl
