#pragma once
// A trigger volume in front of the first-person weapon: a collider coming into it raises the
// weapon off the wall and one leaving lowers it again. Entries are not counted, as the
// character's rig has always played it: leaving one of two overlapping walls lowers the weapon.
#include "platform/engine/World.h"

namespace bl {

class Player;

class WeaponDetetction : public Component {
  BL_COMPONENT(WeaponDetetction, Component)
 public:
  void Visit(FieldVisitor& v) override;

  Ref<Player> player;

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
};

}  // namespace bl
