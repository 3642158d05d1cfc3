/*
 * Translates SDL scancodes and mouse button numbers into KeyCode values with plain lookups that
 * keep no state. Runs of keys that both sides number in the same order are mapped by offset, the
 * rest one by one in a switch. Anything else gives an empty optional, which the event handling
 * drops.
 */
#include "frontend/window/SdlKeys.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

namespace bl::frontend {

std::optional<KeyCode> KeyFromScancode(int32_t scancode) {
  // Steps from the first key of a run by the same distance as in SDL: SDL_SCANCODE_D is 7 and
  // SDL_SCANCODE_A is 4, so D becomes KeyCode::A plus 3. This holds only while KeyCode keeps each
  // run used here without gaps and in SDL's order.
  const auto at = [](KeyCode first, int offset) { return static_cast<KeyCode>(static_cast<int>(first) + offset); };
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return at(KeyCode::A, scancode - SDL_SCANCODE_A);
  // SDL puts 0 after 9 on the number row.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return at(KeyCode::Alpha1, scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return KeyCode::Alpha0;
  // The keypad is numbered like the number row: SDL's 0 comes after its 9, so it needs a line of
  // its own.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return at(KeyCode::Keypad1, scancode - SDL_SCANCODE_KP_1);
  if (scancode == SDL_SCANCODE_KP_0) return KeyCode::Keypad0;
  // F13 and up sit elsewhere in SDL's numbering and end in the switch's default.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return at(KeyCode::F1, scancode - SDL_SCANCODE_F1);
  switch (scancode) {
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_RETURN: return KeyCode::Return;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_UP: return KeyCode::UpArrow;
    case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
    case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
    case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
    case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
    case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
    case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
    case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
    case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
    case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
    case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
    case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
    default: return std::nullopt;
  }
}

// Subtracting one would swap two buttons: SDL's middle is 2 and its right is 3, while Mouse1 is
// right and Mouse2 is middle.
std::optional<KeyCode> KeyFromSdlButton(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return KeyCode::Mouse0;
    case SDL_BUTTON_RIGHT: return KeyCode::Mouse1;
    case SDL_BUTTON_MIDDLE: return KeyCode::Mouse2;
    case SDL_BUTTON_X1: return KeyCode::Mouse3;
    case SDL_BUTTON_X2: return KeyCode::Mouse4;
    default: return std::nullopt;
  }
}

}  // namespace bl::frontend
