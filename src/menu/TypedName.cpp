/*
 * Trims typed names and finds the first reason to refuse one, in a single pass over its bytes that
 * also counts UTF-8 characters.
 */
#include "menu/TypedName.h"

#include <fmt/format.h>

namespace bl {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string TrimName(std::string_view typed) {
  while (!typed.empty() && IsSpace(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && IsSpace(typed.back())) typed.remove_suffix(1);
  return std::string(typed);
}

std::optional<std::string> NameProblem(std::string_view name, std::string_view what) {
  if (name.empty()) return fmt::format("The {} must not be empty.", what);
  size_t characters = 0;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return fmt::format("The {} must not hold control characters.", what);
    // The two bytes C3 A9 of "é" add 1 and 0, so it counts once.
    characters += (b & 0xC0) != 0x80;  // continuation bytes belong to the character before
  }
  if (characters > kMaxTypedName)
    return fmt::format("The {} can be at most {} characters long, not {}.", what, kMaxTypedName, characters);
  return std::nullopt;
}

}  // namespace bl
