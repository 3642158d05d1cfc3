#pragma once
// Named layers (0 to 31) and masks. The names come from data/layers.json so that level
// designers can add layers without touching code.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace bl {

using LayerMask = uint32_t;
constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

class Layers {
 public:
  static constexpr int kCount = 32;
  Layers();  // just "Default" on layer 0

  // Reads a layer file: {"layers": ["Default", "TransparentFX", "", ...]} with at most 32
  // names, index = layer. On failure returns nothing and says why in `error`.
  static std::optional<Layers> Load(const std::string& path, std::string& error);
  static std::optional<Layers> Parse(std::string_view json, const std::string& fileName, std::string& error);

  // -1 for an unknown name.
  int NameToLayer(std::string_view name) const;
  const std::string& LayerToName(int layer) const;
  LayerMask GetMask(std::initializer_list<std::string_view> names) const;
  static constexpr LayerMask MaskOf(int layer) { return layer >= 0 && layer < kCount ? 1u << layer : 0u; }

 private:
  std::array<std::string, kCount> names_;
};

}  // namespace bl
