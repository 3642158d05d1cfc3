#pragma once
// What a navigation mesh is baked from: a soup of world-space triangles, each either walkable
// (an agent may stand on it where it is flat enough) or not (it only blocks). Winding does not
// matter: a triangle is walkable from whichever side faces up.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace bl {

enum class NavArea : uint8_t { NotWalkable = 0, Walkable = 1 };

struct NavGeometry {
  std::vector<glm::vec3> vertices;
  std::vector<uint32_t> indices;  // three per triangle
  std::vector<NavArea> areas;     // one per triangle

  size_t triangleCount() const { return indices.size() / 3; }
  bool empty() const { return indices.empty(); }
  void Clear();

  void AddTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, NavArea area = NavArea::Walkable);
  // The 12 triangles of a box of `size` around `center`, both in the local space of `toWorld`.
  void AddBox(const glm::mat4& toWorld, glm::vec3 center, glm::vec3 size, NavArea area = NavArea::Walkable);
  // Triangles given as local vertices and index triples, placed by `toWorld`.
  void AddMesh(const glm::mat4& toWorld, std::span<const glm::vec3> localVertices,
               std::span<const uint32_t> triangleIndices, NavArea area = NavArea::Walkable);
  // Appends another soup (its indices shifted).
  void Append(const NavGeometry& other);

  // Empty when the soup can be baked; otherwise a sentence saying what is wrong with it.
  std::string Validate() const;
};

}  // namespace bl
