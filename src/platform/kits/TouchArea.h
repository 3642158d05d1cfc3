#pragma once
// The screen rectangle a touch control answers in: its object's UiRect, or the whole screen
// when it has none.
#include "platform/engine/World.h"
#include "platform/ui/UiRect.h"

namespace bl {

ScreenRect TouchAreaOf(const Component& control);

}  // namespace bl
