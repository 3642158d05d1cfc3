#include "hostages/HostagesComponents.h"

#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/engine/ComponentType.h"

namespace bl {

void RegisterHostagesComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<HostileInteraction>();
  r.Register<Report>();
}

}  // namespace bl
