/*
 * Flips the switch and reports it, storing isOn before the two notices so that a called method
 * reading it sees the new state.
 */
#include "platform/ui/Toggle.h"

#include "platform/ui/UiCall.h"

namespace bl {

bool Toggle::SetIsOn(bool on) {
  if (on == isOn) return false;
  isOn = on;
  SendUiNotice(gameObject(), target, onValueChanged, int32_t{on ? 1 : 0}, "Toggle");
  SendUiNotice(gameObject(), target, on ? onTurnedOn : onTurnedOff, std::nullopt, "Toggle");
  return true;
}

bool Toggle::Click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  return SetIsOn(!isOn);
}

}  // namespace bl
