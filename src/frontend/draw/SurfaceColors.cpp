#include "frontend/draw/SurfaceColors.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/TextFile.h"

namespace bl::frontend {

std::optional<glm::vec4> ParseHexColor(const std::string& text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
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

std::optional<SurfaceColors> SurfaceColors::Load(const std::filesystem::path& file, std::string& error) {
  const auto text = ReadTextFile(file.string(), error);
  if (!text) return std::nullopt;
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = fmt::format("{}: not a JSON object.", file.string());
    return std::nullopt;
  }
  for (const auto& [key, value] : doc.items())
    if (key != "surfaces") {
      error = fmt::format("{}: unknown key \"{}\"; the file has only \"surfaces\".", file.string(), key);
      return std::nullopt;
    }
  if (!doc.contains("surfaces") || !doc["surfaces"].is_object()) {
    error = fmt::format("{}: \"surfaces\" must be an object of layer names to colours.", file.string());
    return std::nullopt;
  }
  SurfaceColors out;
  for (const auto& [key, value] : doc["surfaces"].items()) {
    auto color = value.is_string() ? ParseHexColor(value.get<std::string>()) : std::nullopt;
    if (!color) {
      error = fmt::format("{}: surface \"{}\": expected a colour \"#rrggbb\" or \"#rrggbbaa\", got {}.", file.string(),
                          key, value.dump());
      return std::nullopt;
    }
    out.colors_[key] = *color;
  }
  return out;
}

std::optional<glm::vec4> SurfaceColors::Find(const std::string& layer, const std::string& material) const {
  if (!material.empty())
    if (auto it = colors_.find(layer + "/" + material); it != colors_.end()) return it->second;
  if (auto it = colors_.find(layer); it != colors_.end()) return it->second;
  return std::nullopt;
}

}  // namespace bl::frontend
