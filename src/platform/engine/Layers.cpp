/*
 * Turns a JSON list of names into a table of 32 slots, where a name's position in the list is its
 * layer number, and looks layers up by name or by number. Load reads the text and hands it to
 * Parse, which returns a table once the whole list has passed its checks.
 */
#include "platform/engine/Layers.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/TextFile.h"
#include <nlohmann/json.hpp>

namespace bl {

Layers::Layers() { names_[0] = "Default"; }

std::optional<Layers> Layers::Load(const std::string& path, std::string& error) {
  auto text = ReadTextFile(path, error);
  if (!text) return std::nullopt;
  return Parse(*text, path, error);
}

std::optional<Layers> Layers::Parse(std::string_view json, const std::string& fileName, std::string& error) {
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded()) {
    error = fmt::format("{}: is not valid JSON.", fileName);
    return std::nullopt;
  }
  if (!doc.is_object() || !doc.contains("layers") || !doc["layers"].is_array()) {
    error = fmt::format("{}: field \"layers\" must be an array of layer names.", fileName);
    return std::nullopt;
  }
  const auto& list = doc["layers"];
  if (list.size() > kCount) {
    error = fmt::format("{}: field \"layers\" names {} layers; there are at most {}.", fileName, list.size(), kCount);
    return std::nullopt;
  }
  Layers layers;
  // The constructor put "Default" in slot 0; left there, a list that starts with "Default" would
  // be refused as repeating it.
  layers.names_[0].clear();
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_string()) {
      error = fmt::format("{}: field \"layers[{}]\" must be a name or \"\" for an unused layer.", fileName, i);
      return std::nullopt;
    }
    std::string name = list[i].get<std::string>();
    if (!name.empty() && layers.NameToLayer(name) >= 0) {
      error = fmt::format("{}: field \"layers[{}]\" repeats the name \"{}\".", fileName, i, name);
      return std::nullopt;
    }
    layers.names_[i] = std::move(name);
  }
  if (layers.names_[0].empty()) layers.names_[0] = "Default";
  return layers;
}

int Layers::NameToLayer(std::string_view name) const {
  // Unused slots hold empty strings, so without this test an empty name would match the first of
  // them.
  if (name.empty()) return -1;
  for (int i = 0; i < kCount; ++i)
    if (names_[i] == name) return i;
  return -1;
}

const std::string& Layers::LayerToName(int layer) const {
  static const std::string kNone;
  return layer >= 0 && layer < kCount ? names_[layer] : kNone;
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) const {
  LayerMask mask = 0;
  // An unknown name gives -1, for which MaskOf returns 0, so it adds no bit. Names on layers 1 and
  // 3 give 2 | 8 = 10.
  for (std::string_view n : names) mask |= MaskOf(NameToLayer(n));
  return mask;
}

}  // namespace bl
