#pragma once
// The rule for names the player types (nick name, room name): trimmed of spaces at both ends,
// then refused when empty, longer than kMaxTypedName characters or holding control characters.
#include <optional>
#include <string>
#include <string_view>

namespace bl {

inline constexpr size_t kMaxTypedName = 24;  // characters (UTF-8 code points)

std::string TrimName(std::string_view typed);
// The sentence that says why `name` (already trimmed) is refused, or nothing when it is fine.
// `what` names it in the sentence: "nick name", "room name".
std::optional<std::string> NameProblem(std::string_view name, std::string_view what);

}  // namespace bl
