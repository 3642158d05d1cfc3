#pragma once
// Keys and mouse buttons by name. The window frontend maps its own key codes onto these; the
// console and data files use the names. Names are matched without regard to case ("space"
// finds Space).
//
//   letters      A ... Z
//   digits       Alpha0 ... Alpha9 (the row above the letters), Keypad0 ... Keypad9
//   functions    F1 ... F12
//   editing      Space Return Escape Tab Backspace Delete Insert Home End PageUp PageDown
//   arrows       UpArrow DownArrow LeftArrow RightArrow
//   modifiers    LeftShift RightShift LeftControl RightControl LeftAlt RightAlt CapsLock
//   punctuation  BackQuote Minus Equals LeftBracket RightBracket Semicolon Quote Comma
//                Period Slash Backslash KeypadEnter
//   mouse        Mouse0 (left) Mouse1 (right) Mouse2 (middle) Mouse3 Mouse4 (side buttons)
#include <cstdint>
#include <optional>
#include <string_view>

namespace bl {

// Keep in step with the name table in KeyCode.cpp.
enum class KeyCode : int32_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Space, Return, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, CapsLock,
  BackQuote, Minus, Equals, LeftBracket, RightBracket, Semicolon, Quote, Comma, Period, Slash,
  Backslash, KeypadEnter,
  Mouse0, Mouse1, Mouse2, Mouse3, Mouse4,
  Count
};

constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Count);
constexpr int kMouseButtonCount = 5;

std::string_view KeyName(KeyCode key);
std::optional<KeyCode> KeyFromName(std::string_view name);
// Mouse0 + button for 0 to 4, nothing otherwise.
std::optional<KeyCode> MouseButtonKey(int button);

}  // namespace bl
