#pragma once
// The player's balance of in-game money, one record for the run. Nothing in play earns or
// spends it yet; it can be stored under "Dollars" and read back.
#include "platform/engine/World.h"

namespace bl {

class Currency : public Component {
  BL_COMPONENT(Currency, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("dollars", dollars);
  }

  // Without a settings store these do nothing and read 0.
  void SaveCurrency();
  // The stored balance; the record is not changed.
  int32_t LoadCurreny() const;

  int32_t dollars = 0;
};

}  // namespace bl
