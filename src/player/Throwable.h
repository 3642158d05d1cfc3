#pragma once
// The record of a grenade entry.
#include "player/Item.h"

namespace bl {

class Throwable : public Item {
  BL_COMPONENT(Throwable, Item)
 protected:
  void Awake() override { itemType = ItemType::Throwable; }
};

}  // namespace bl
