#pragma once
// The catalogue identity of a gun: its itemName is the name the loadout picks it by.
#include "player/Item.h"

namespace bl {

class Weapon : public Item {
  BL_COMPONENT(Weapon, Item)
 protected:
  void Awake() override { itemType = ItemType::Weapon; }
};

}  // namespace bl
