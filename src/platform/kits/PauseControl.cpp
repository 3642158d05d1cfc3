/*
 * Switches the time scale between 0 and 1; Resume does not restore an earlier scale.
 */
#include "platform/kits/PauseControl.h"

namespace bl {

void PauseControl::Pause() {
  world().time().timeScale = 0.f;
  if (panel) panel->SetActive(true);
  paused_ = true;
}

void PauseControl::Resume() {
  world().time().timeScale = 1.f;
  if (panel) panel->SetActive(false);
  paused_ = false;
}

}  // namespace bl
