/*
 * Hands the fields shared by all interactables to the visitor under their data file names.
 */
#include "core/Interactable.h"

namespace bl {

void Interactable::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("interactionType", interactionType);
  v("interactionMessage", interactionMessage);
  v("interactionTime", interactionTime);
  v("canInteract", canInteract);
  v("player", player);
}

}  // namespace bl
