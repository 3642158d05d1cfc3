/*
 * Reads the table of surface colours from JSON and answers lookups by layer and material. Load is
 * strict: the first bad key or colour rejects the whole file with a message, and a table is
 * returned only once every entry has parsed.
 */
#include "frontend/draw/SurfaceColors.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/TextFile.h"

namespace bl::frontend {

std::optional<SurfaceColors> SurfaceColors::Load(const std::filesystem::path& file, std::string& error) {
  const auto text = ReadTextFile(file.string(), error);
  if (!text) return std::nullopt;
  // The false turns exceptions off; a syntax error gives a discarded value, tested next.
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = fmt::format("{}: not a JSON object.", file.string());
    return std::nullopt;
  }
  // Runs before the check for "surfaces", so a misspelt key is reported by its own name.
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
    // A value that is no string takes the same error path as a malformed colour.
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
  // With an entry for "Wall" but none for "Wall/brick", a brick wall gets the plain wall colour.
  if (auto it = colors_.find(layer); it != colors_.end()) return it->second;
  return std::nullopt;
}

}  // namespace bl::frontend
