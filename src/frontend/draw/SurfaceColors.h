#pragma once
// The colours of level geometry. Walls, floors and cover are box colliders on the level's
// layers that say what they are made of (ImpactSelector); data/surfaces.json gives each
// layer, or layer and material, its colour:
//
//   {"surfaces": {"Wall/concrete": "#ded6c6", "Ground/wood": "#8d6240", "Glass": "#9cc3d54d"}}
//
// "#rrggbb" or "#rrggbbaa" (alpha below ff draws see-through). A box collider is drawn only
// when its layer has an entry, so triggers, sensors and bodies stay invisible.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <glm/vec4.hpp>

#include "frontend/mesh/HexColor.h"

namespace bl::frontend {

class SurfaceColors {
 public:
  SurfaceColors() = default;
  // Nothing, and a whole sentence naming the file and the entry, for a bad file.
  static std::optional<SurfaceColors> Load(const std::filesystem::path& file, std::string& error);

  // "layer/material" first, then "layer"; nothing when the layer is not level geometry.
  // material is empty for a box that says nothing of what it is made of.
  std::optional<glm::vec4> Find(const std::string& layer, const std::string& material) const;
  void Set(const std::string& key, glm::vec4 color) { colors_[key] = color; }

 private:
  std::map<std::string, glm::vec4, std::less<>> colors_;
};

}  // namespace bl::frontend
