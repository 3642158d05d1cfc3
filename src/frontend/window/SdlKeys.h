#pragma once
// SDL's physical keys (scancodes) and mouse buttons onto the game's key codes. Scancodes name
// places on the keyboard, so W-A-S-D stays under the left hand on any layout.
#include <cstdint>
#include <optional>

#include "platform/input/KeyCode.h"

namespace bl::frontend {

// Nothing for a key the game has no name for.
std::optional<KeyCode> KeyFromScancode(int32_t scancode);
// SDL's buttons count from 1 (left, middle, right, X1, X2); the game's from Mouse0 (left,
// right, middle, side, side).
std::optional<KeyCode> KeyFromSdlButton(uint8_t button);

}  // namespace bl::frontend
