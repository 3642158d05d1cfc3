/*
 * Applies a chosen region to the network settings record and, when a settings store exists, keeps
 * it there under kRecentRegion.
 */
#include "menu/ChangeRegion.h"

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "menu/ServerSelection.h"
#include "platform/net/ServerSettings.h"

namespace bl {

void ChangeRegion::DeclareMethods(MethodRegistrar<ChangeRegion>& m) {
  m.Button("ChangeTheRegion", &ChangeRegion::ChangeTheRegion);
}

void ChangeRegion::ChangeTheRegion(const std::string& region) {
  net::ServerSettings* settings = RegionSettings(*this, region);
  // When RegionSettings returns null, the region is neither set nor stored.
  if (!settings) return;
  settings->SetFixedRegion(region);
  if (SettingsStore* store = SettingsService::StoreOf(world())) WriteString(*store, settings::kRecentRegion, region);
}

}  // namespace bl
