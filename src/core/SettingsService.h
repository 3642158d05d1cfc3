#pragma once
// How a world reaches the profile's settings store. The app owns the store (one per profile)
// and adds this service to each client world; components ask for it through StoreOf, which
// gives null in a world that has none (tests, tools), so readers must cope with that.
#include "platform/engine/World.h"
#include "platform/store/SettingsStore.h"

namespace bl {

class SettingsService : public WorldService {
 public:
  explicit SettingsService(SettingsStore& store) : store_(store) {}

  SettingsStore& store() const { return store_; }

  static SettingsStore* StoreOf(const World& world) {
    auto* service = world.GetService<SettingsService>();
    return service ? &service->store() : nullptr;
  }

 private:
  SettingsStore& store_;
};

}  // namespace bl
