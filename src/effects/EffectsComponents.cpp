/*
 * Adds the effects component classes to the global component registry in a single call; a new
 * class needs both its include and its own Register line here to be part of that call.
 */
#include "effects/EffectsComponents.h"

#include "effects/FPSDisplay.h"
#include "effects/FrameCap.h"
#include "effects/GenericObject.h"
#include "effects/HighlightButton.h"
#include "effects/ImpactSelector.h"
#include "effects/ObjectPooling.h"
#include "effects/SimplePlayerController.h"
#include "effects/Temp.h"
#include "effects/UISound.h"

namespace bl {

void RegisterEffectsComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<MyPooler::ObjectPooling>();
  r.Register<GenericObject>();
  r.Register<ImpactSelector>();
  r.Register<FPSDisplay>();
  r.Register<FrameCap>();
  r.Register<HighlightButton>();
  r.Register<UISound>();
  r.Register<Temp>();
  r.Register<SimplePlayerController>();
}

}  // namespace bl
