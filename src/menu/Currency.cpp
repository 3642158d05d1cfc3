/*
 * Writes the balance to the settings store and reads it back, with the key's own default when
 * there is no store.
 */
#include "menu/Currency.h"

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"

namespace bl {

void Currency::SaveCurrency() {
  if (SettingsStore* s = SettingsService::StoreOf(world())) WriteInt(*s, settings::kDollars, dollars);
}

int32_t Currency::LoadCurreny() const {
  const SettingsStore* s = SettingsService::StoreOf(world());
  return s ? ReadInt(*s, settings::kDollars) : settings::kDollars.intDefault;
}

}  // namespace bl
