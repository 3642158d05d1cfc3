/*
 * Registers two animation events by name and passes the end of the cuffing on to the player.
 */
#include "player/SwatAnimator.h"

#include "core/StartUpInventory.h"
#include "player/Player.h"

namespace bl {

void SwatAnimator::DeclareMethods(MethodRegistrar<SwatAnimator>& m) {
  m.AnimationEvent("CuffFalseParent", &SwatAnimator::CuffFalseParent);
  m.AnimationEvent("ChangeBlend", &SwatAnimator::ChangeBlend);
}

void SwatAnimator::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("player", player);
  v("startUpInventory", startUpInventory);
}

// Without a player the event is dropped.
void SwatAnimator::CuffFalseParent() {
  if (player) player->CuffFalse();
}

}  // namespace bl
