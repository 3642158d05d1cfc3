/*
 * Reads a colour's hex digits in pairs, each pair becoming one channel from 0 to 1.
 */
#include "frontend/mesh/HexColor.h"

namespace bl::frontend {

std::optional<glm::vec4> ParseHexColor(const std::string& text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  // Alpha stays 1 when the text has only six digits: "#ff8000" gives 1, 128/255 (about 0.502), 0
  // and 1.
  float channels[4] = {1.f, 1.f, 1.f, 1.f};
  for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
    int value = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char ch = text[k];
      int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    channels[c] = static_cast<float>(value) / 255.f;
  }
  return glm::vec4(channels[0], channels[1], channels[2], channels[3]);
}

}  // namespace bl::frontend
