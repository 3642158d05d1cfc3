/*
 * Compares the balance with the last amount seen on each update and rewrites the label when they
 * differ.
 */
#include "menu/UpdateCurrency.h"

#include <string>

#include "menu/Currency.h"
#include "platform/ui/Label.h"

namespace bl {

void UpdateCurrency::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("currencyText", currencyText);
  v("currency", currency);
  v("currentAmount", currentAmount);
}

void UpdateCurrency::Awake() {
  // Takes the starting balance as already seen, so the first Update leaves the label alone.
  if (const Currency* c = currency.get()) currentAmount = c->dollars;
}

void UpdateCurrency::Update() {
  const Currency* c = currency.get();
  if (!c || c->dollars == currentAmount) return;
  currentAmount = c->dollars;
  if (Label* label = currencyText.get()) label->text = std::to_string(currentAmount);
}

}  // namespace bl
