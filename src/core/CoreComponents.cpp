#include "core/CoreComponents.h"

#include "core/MatchManager.h"
#include "core/OfflineCheck.h"
#include "core/PlayerSpawner.h"
#include "core/SpawnManager.h"

namespace bl {

void RegisterCoreComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<PlayerSpawner>();
  r.Register<SpawnManager>();
  r.Register<MatchManager>();
  r.Register<OfflineCheck>();
  r.Register<MakeOffline>();
}

}  // namespace bl
