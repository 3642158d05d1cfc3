/*
 * Puts the four component classes into the process-wide registry; the other components of this
 * directory are not registered here.
 */
#include "ai/AiComponents.h"

#include "ai/AI.h"
#include "ai/CheckPoints.h"
#include "ai/Cover.h"
#include "ai/GiveCoverPosition.h"
#include "platform/engine/ComponentType.h"

namespace bl {

void RegisterAiComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<AI>();
  r.Register<Cover>();
  r.Register<GiveCoverPosition>();
  r.Register<CheckPoints>();
}

}  // namespace bl
