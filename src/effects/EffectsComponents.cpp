#include "effects/EffectsComponents.h"

#include "effects/GenericObject.h"
#include "effects/ImpactSelector.h"
#include "effects/ObjectPooling.h"

namespace bl {

void RegisterEffectsComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<MyPooler::ObjectPooling>();
  r.Register<GenericObject>();
  r.Register<ImpactSelector>();
}

}  // namespace bl
