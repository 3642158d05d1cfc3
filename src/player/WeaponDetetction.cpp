/*
 * Passes each trigger enter or exit straight to the player, whichever collider it was, and keeps
 * no state.
 */
#include "player/WeaponDetetction.h"

#include "player/Player.h"

namespace bl {

void WeaponDetetction::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("player", player);
}

void WeaponDetetction::OnTriggerEnter(Collider&) {
  if (player) player->WeaponUpDetected();
}

void WeaponDetetction::OnTriggerExit(Collider&) {
  if (player) player->WeaponDownDetected();
}

}  // namespace bl
