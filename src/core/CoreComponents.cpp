/*
 * Registers the game core's component classes with the global ComponentRegistry in one call; a
 * class left out of that list stays unknown to data files that name it.
 */
#include "core/CoreComponents.h"

#include "core/GameManager.h"
#include "core/Interactable.h"
#include "core/MatchManager.h"
#include "core/OfflineCheck.h"
#include "core/PlayerSpawner.h"
#include "core/SpawnManager.h"
#include "core/StartUpInventory.h"

namespace bl {

void RegisterCoreComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<GameManager>();
  r.Register<PlayerSpawner>();
  r.Register<StartUpInventory>();
  r.Register<SpawnManager>();
  r.Register<MatchManager>();
  r.Register<OfflineCheck>();
  r.Register<MakeOffline>();
  r.Register<Interactable>();
}

}  // namespace bl
