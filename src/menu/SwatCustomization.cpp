/*
 * Hides the full set before showing the current group, so an object in both lists ends up shown.
 */
#include "menu/SwatCustomization.h"

namespace bl {

void SwatCustomization::ActivateButtons() {
  for (const auto& o : allButtons)
    if (SceneObject* object = o.get()) object->SetActive(false);
  for (const auto& o : currentButtons)
    if (SceneObject* object = o.get()) object->SetActive(true);
}

}  // namespace bl
