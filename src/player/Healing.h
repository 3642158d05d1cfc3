#pragma once
// The record of the healing syringe: what one use would restore.
#include <cstdint>

#include "player/Item.h"

namespace bl {

class Healing : public Item {
  BL_COMPONENT(Healing, Item)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("healthvalue", healthvalue);
    v("thirstValue", thirstValue);
    v("hungerValue", hungerValue);
    v("staminaValue", staminaValue);
  }

  int32_t healthvalue = 0;
  int32_t thirstValue = 0;
  int32_t hungerValue = 0;
  int32_t staminaValue = 0;

 protected:
  void Awake() override { itemType = ItemType::Healing; }
};

}  // namespace bl
