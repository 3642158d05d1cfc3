#pragma once
// Models by mesh name, as renderers name them: NAME resolves to <meshFolder>/NAME.json.
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>

#include <glm/vec3.hpp>

#include "frontend/mesh/MeshModel.h"

namespace bl::frontend {

class MeshLibrary {
 public:
  // Loud on purpose: a missing model should be seen, not mistaken for a dark prop.
  static constexpr glm::vec3 kMissingColor{1.f, 0.f, 1.f};

  explicit MeshLibrary(std::filesystem::path meshFolder);  // data/meshes

  // The model of that name, loaded on first use and kept; an unknown or bad name gives the
  // magenta unit box (MeshLibrary::kMissingColor) and warns once per name.
  const MeshModel& Get(const std::string& name);
  bool IsMissing(const std::string& name);  // true when Get falls back

 private:
  std::filesystem::path folder_;
  std::unordered_map<std::string, MeshModel> models_;  // references stay valid as it grows
  std::set<std::string, std::less<>> missing_;
  MeshModel missingModel_;
};

}  // namespace bl::frontend
