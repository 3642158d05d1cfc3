#pragma once
// A model the window draws: triangles with a colour per vertex, built from the parts of a
// data/meshes/NAME.json file (docs/mesh-format.md).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace bl::frontend {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec3 color;
};

struct MeshModel {
  std::vector<MeshVertex> vertices;  // triangles in the model's local space, metres
  std::vector<uint32_t> indices;     // counter-clockwise front faces
  glm::vec3 boundsMin{0.f}, boundsMax{0.f};
};

// Parses one model file; on a bad file returns nullopt and sets error to a whole sentence that
// names the file, the part index and the field.
std::optional<MeshModel> LoadMeshModel(const std::filesystem::path& file, std::string& error);

}  // namespace bl::frontend
