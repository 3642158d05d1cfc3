/*
 * Enters the player-side component types in the global component registry through one function,
 * which holds no state of its own.
 */
#include "player/PlayerComponents.h"

#include "platform/engine/ComponentType.h"
#include "player/BodyCollider.h"
#include "player/Gun.h"
#include "player/HandleInteraction.h"
#include "player/Healing.h"
#include "player/Item.h"
#include "player/MagParenting.h"
#include "player/Player.h"
#include "player/ReloadFalseScript.h"
#include "player/Scope.h"
#include "player/SwatAnimator.h"
#include "player/Throwable.h"
#include "player/UpdateRootPR.h"
#include "player/Weapon.h"
#include "player/WeaponDetetction.h"

namespace bl {

void RegisterPlayerComponents() {
  // Bound by reference, so the entries land in the shared registry and not in a local copy.
  auto& r = ComponentRegistry::Global();
  // Only the type is given, no name string, so renaming a class here can break data files that
  // refer to it by name.
  r.Register<Item>();
  r.Register<Weapon>();
  r.Register<Throwable>();
  r.Register<Healing>();
  r.Register<Gun>();
  r.Register<BodyCollider>();
  r.Register<Scope>();
  r.Register<MagParenting>();
  r.Register<Player>();
  r.Register<ReloadFalseScript>();
  r.Register<HandleInteraction>();
  r.Register<SwatAnimator>();
  r.Register<WeaponDetetction>();
  r.Register<UpdateRootPR>();
}

}  // namespace bl
