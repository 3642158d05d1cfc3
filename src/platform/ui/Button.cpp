#include "platform/ui/Button.h"

namespace bl {

int Button::Click() {
  if (!IsInteractable()) return 0;
  // An entry may destroy this button or change the list (a panel closing itself).
  const std::vector<UiCall> calls = onClick;
  Ref<SceneObject> self(gameObject());
  int ran = 0;
  for (const UiCall& call : calls) {
    if (!self) break;
    if (RunUiCall(call, *self, "Button")) ++ran;
  }
  return ran;
}

}  // namespace bl
