/*
 * Decides at start between opening the region panel and applying the stored region, and later
 * takes the player's choice. Awake reads the two stored keys that ChangeRegion writes, so one
 * accepted choice spares the player the panel on the next start.
 */
#include "menu/ServerSelection.h"

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "platform/engine/Log.h"
#include "platform/net/ServerSettings.h"

namespace bl {

net::ServerSettings* RegionSettings(const Component& who, const std::string& region) {
  auto* settings = net::ServerSettings::Of(who.world());
  if (settings && settings->Knows(region)) return settings;
  log::Warn("{} on \"{}\" cannot choose the region \"{}\": data/regions.json has no such region.", who.type().name(),
            who.gameObject().path(), region);
  return nullptr;
}

void ServerSelection::DeclareMethods(MethodRegistrar<ServerSelection>& m) {
  m.Button("ChangeRegion", &ServerSelection::ChangeRegion);
}

void ServerSelection::Awake() {
  const SettingsStore* store = SettingsService::StoreOf(world());
  // Without a store there is no remembered choice, so the player is asked as on a first start.
  if (!store || ReadInt(*store, settings::kFirstR) == 0) {
    if (SceneObject* panel = regionPanel.get()) panel->SetActive(true);
    return;
  }
  auto* settings = net::ServerSettings::Of(world());
  if (!settings) return;
  const std::string stored = ReadString(*store, settings::kRecentRegion);
  if (!settings->SetFixedRegion(stored))
    log::Warn("The stored region \"{}\" is not among the regions of data/regions.json; this run plays in \"{}\".",
              stored, settings->fixedRegion());
}

void ServerSelection::ChangeRegion(const std::string& name) {
  // Null also covers a world without server settings. Returning before the writes leaves the
  // stored choice and the panel as they are, so the player can choose again.
  net::ServerSettings* settings = RegionSettings(*this, name);
  if (!settings) return;
  settings->SetFixedRegion(name);
  if (SettingsStore* store = SettingsService::StoreOf(world())) {
    WriteInt(*store, settings::kFirstR, 1);
    WriteString(*store, settings::kRecentRegion, name);
  }
  if (SceneObject* panel = regionPanel.get()) panel->SetActive(false);
}

}  // namespace bl
