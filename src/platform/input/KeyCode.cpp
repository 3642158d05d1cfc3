/*
 * Translates between key codes and their names through one table indexed by the numeric value of
 * the code, so KeyCode::B, value 1, is found at kNames[1]. The order of the table therefore has to
 * match the enumeration: swapped names would still compile but give the wrong key.
 */
#include "platform/input/KeyCode.h"

#include <array>

namespace bl {
namespace {

// Keep in step with the enumeration in KeyCode.h.
constexpr std::array<std::string_view, kKeyCodeCount> kNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7", "Keypad8",
    "Keypad9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Space", "Return", "Escape", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
    "PageDown",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt", "CapsLock",
    "BackQuote", "Minus", "Equals", "LeftBracket", "RightBracket", "Semicolon", "Quote", "Comma",
    "Period", "Slash", "Backslash", "KeypadEnter",
    "Mouse0", "Mouse1", "Mouse2", "Mouse3", "Mouse4",
};

// Folds ASCII letters only, so matching does not depend on the locale.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

// Count and values outside the enumeration give an empty view instead of reading past the table.
std::string_view KeyName(KeyCode key) {
  int i = static_cast<int>(key);
  return i >= 0 && i < kKeyCodeCount ? kNames[i] : std::string_view{};
}

// The whole name must match: "alpha1" finds Alpha1, while "1" finds nothing.
std::optional<KeyCode> KeyFromName(std::string_view name) {
  for (int i = 0; i < kKeyCodeCount; ++i)
    if (SameIgnoringCase(kNames[i], name)) return static_cast<KeyCode>(i);
  return std::nullopt;
}

std::optional<KeyCode> MouseButtonKey(int button) {
  if (button < 0 || button >= kMouseButtonCount) return std::nullopt;
  // The addition needs Mouse0 to Mouse4 to stay consecutive in the enumeration.
  return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}

}  // namespace bl
