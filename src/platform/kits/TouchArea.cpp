/*
 * Looks the UiRect up on each call, so a rectangle that changes is followed.
 */
#include "platform/kits/TouchArea.h"

#include "platform/input/Input.h"

namespace bl {

ScreenRect TouchAreaOf(const Component& control) {
  if (const UiRect* rect = control.gameObject().GetComponent<UiRect>()) return rect->Rect();
  return {{0.f, 0.f}, Input::Of(control.world()).screenSize()};
}

}  // namespace bl
