#pragma once
// A menu label that mirrors the money balance: it keeps its designer text until the balance
// first changes after the label was made.
#include "platform/engine/World.h"

namespace bl {

class Currency;
class Label;

class UpdateCurrency : public Component {
  BL_COMPONENT(UpdateCurrency, Component)
 public:
  void Visit(FieldVisitor& v) override;

  Ref<Label> currencyText;
  Ref<Currency> currency;
  int32_t currentAmount = 0;

 protected:
  void Awake() override;
  void Update() override;
};

}  // namespace bl
