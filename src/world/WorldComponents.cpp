/*
 * Fills the global component registry with one Register call for each component header included
 * above, so a new component class needs both its include and its line here. UnderDoorCamera has no
 * entry because it is a plain interface that UDC implements, not a component of its own.
 */
#include "world/WorldComponents.h"

#include "platform/engine/ComponentType.h"
#include "world/C2.h"
#include "world/C4.h"
#include "world/Charge.h"
#include "world/Door.h"
#include "world/DoorCamera.h"
#include "world/DoorKick.h"
#include "world/DoorMain.h"
#include "world/DoorOpen.h"
#include "world/DoorPeek.h"
#include "world/Laptop.h"
#include "world/MyExplosion.h"
#include "world/OpenCloseDoor.h"
#include "world/PickUpGun.h"
#include "world/UDC.h"
#include "world/UDCamera.h"
#include "world/Wire.h"

namespace bl {

void RegisterWorldComponents() {
  auto& r = ComponentRegistry::Global();
  r.Register<DoorMain>();
  r.Register<DoorKick>();
  r.Register<DoorOpen>();
  r.Register<DoorPeek>();
  r.Register<Charge>();
  r.Register<C2>();
  r.Register<PickUpGun>();
  r.Register<MyExplosion>();
  r.Register<UDC>();
  r.Register<UDCamera>();
  r.Register<DoorCamera>();
  r.Register<Wire>();
  r.Register<Laptop>();
  r.Register<C4>();
  r.Register<Door>();
  r.Register<OpenCloseDoor>();
}

}  // namespace bl
