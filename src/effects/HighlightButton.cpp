/*
 * Hides the whole group before showing the chosen object, which may therefore be listed in
 * `allButtons` itself.
 */
#include "effects/HighlightButton.h"

namespace bl {

void HighlightButton::SelectButton() {
  SceneObject* chosen = thisButton.get();
  if (!chosen || chosen->activeSelf()) return;
  for (const auto& o : allButtons)
    if (SceneObject* other = o.get()) other->SetActive(false);
  chosen->SetActive(true);
}

}  // namespace bl
