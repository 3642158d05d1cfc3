/*
 * Fills the global component registry with the hostiles' classes and the classes that support
 * them.
 */
#include "ai/AIComponents.h"

#include "ai/AI.h"
#include "ai/AIGun.h"
#include "ai/AIUltimate.h"
#include "ai/AIManager.h"
#include "ai/AISensor.h"
#include "ai/CheckPoints.h"
#include "ai/Cover.h"
#include "ai/EnemyTrigger.h"
#include "ai/EntryController.h"
#include "ai/GiveCoverPosition.h"
#include "ai/MovingTarget.h"
#include "ai/PositionHolder.h"
#include "ai/ZombieAI.h"
#include "ai/ZombieBodyPart.h"
#include "platform/engine/ComponentType.h"

namespace bl {

// A component class missing from this list cannot be found through the registry, so a new one
// needs its own line here, and the function has to run before data naming these classes is loaded.
void RegisterAIComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<AI>();
  r.Register<AIUltimate>();
  r.Register<AIGun>();
  r.Register<Cover>();
  r.Register<GiveCoverPosition>();
  r.Register<CheckPoints>();
  r.Register<AIManager>();
  r.Register<EnemyTrigger>();
  r.Register<EntryController>();
  r.Register<PositionHolder>();
  r.Register<AISensor>();
  r.Register<ZombieAI>();
  r.Register<ZombieBodyPart>();
  r.Register<MovingTarget>();
}

}  // namespace bl
