/*
 * Enters the five hostage, hostile and report component types in the global registry, which has to
 * happen before data that names one of them is loaded.
 */
#include "hostages/HostagesComponents.h"

#include "hostages/Hostage.h"
#include "hostages/HostageInteraction.h"
#include "hostages/HostageUltimate.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/engine/ComponentType.h"

namespace bl {

void RegisterHostagesComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<Hostage>();
  r.Register<HostageUltimate>();
  r.Register<HostageInteraction>();
  r.Register<HostileInteraction>();
  r.Register<Report>();
}

}  // namespace bl
