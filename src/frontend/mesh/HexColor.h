#pragma once
// Colours as the data files write them.
#include <optional>
#include <string>

#include <glm/vec4.hpp>

namespace bl::frontend {

// "#rrggbb" or "#rrggbbaa" to 0..1 RGBA; nothing for anything else.
std::optional<glm::vec4> ParseHexColor(const std::string& text);

}  // namespace bl::frontend
