/*
 * Collects world-space triangles in three arrays: vertices, three indices per triangle, and one
 * area per triangle. Each adding method notes the vertex count before it appends and shifts its
 * own indices by that base, so earlier triangles stay valid. Validate checks the finished arrays,
 * which other code can also fill directly.
 */
#include "platform/nav/NavGeometry.h"

#include <cmath>

#include <fmt/format.h>

namespace bl {

void NavGeometry::Clear() {
  vertices.clear();
  indices.clear();
  areas.clear();
}

// Corners are not shared: each call adds three new vertices, even where triangles touch.
void NavGeometry::AddTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, NavArea area) {
  const auto base = static_cast<uint32_t>(vertices.size());
  vertices.insert(vertices.end(), {a, b, c});
  indices.insert(indices.end(), {base, base + 1, base + 2});
  areas.push_back(area);
}

void NavGeometry::AddBox(const glm::mat4& toWorld, glm::vec3 center, glm::vec3 size, NavArea area) {
  const glm::vec3 h = size * 0.5f;
  const auto base = static_cast<uint32_t>(vertices.size());
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the signs: i = 5 (binary 101) is +x, -y, +z. The centre is added before
    // toWorld, so the box turns and scales with its object.
    const glm::vec3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    vertices.push_back(glm::vec3(toWorld * glm::vec4(center + corner, 1.f)));
  }
  // Two triangles per face; corner bit 0 is x, bit 1 is y, bit 2 is z.
  static constexpr uint32_t kFaces[12][3] = {
      {0, 4, 6}, {0, 6, 2},  // -x
      {1, 3, 7}, {1, 7, 5},  // +x
      {0, 1, 5}, {0, 5, 4},  // -y
      {2, 6, 7}, {2, 7, 3},  // +y
      {0, 2, 3}, {0, 3, 1},  // -z
      {4, 5, 7}, {4, 7, 6},  // +z
  };
  // The corner order makes each face's right-hand normal point outward when size is positive and
  // toWorld does not mirror: corners 2, 6, 7 give +y.
  for (const auto& f : kFaces) {
    indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
    areas.push_back(area);
  }
}

void NavGeometry::AddMesh(const glm::mat4& toWorld, std::span<const glm::vec3> localVertices,
                          std::span<const uint32_t> triangleIndices, NavArea area) {
  const auto base = static_cast<uint32_t>(vertices.size());
  for (const glm::vec3& v : localVertices) vertices.push_back(glm::vec3(toWorld * glm::vec4(v, 1.f)));
  // Drops a trailing partial triangle so indices and areas stay in step: 8 indices become 6, with
  // 2 areas.
  const size_t whole = triangleIndices.size() / 3 * 3;
  for (size_t i = 0; i < whole; ++i) indices.push_back(base + triangleIndices[i]);
  areas.insert(areas.end(), whole / 3, area);
}

void NavGeometry::Append(const NavGeometry& other) {
  // Must be read before the insert below, or the copied indices would point past their own
  // vertices.
  const auto base = static_cast<uint32_t>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (uint32_t i : other.indices) indices.push_back(base + i);
  areas.insert(areas.end(), other.areas.begin(), other.areas.end());
}

// Reports the first problem found. The count checks come first, so that i / 3 below names a real
// triangle.
std::string NavGeometry::Validate() const {
  if (indices.empty()) return "The nav geometry has no triangles.";
  if (indices.size() % 3 != 0)
    return fmt::format("The nav geometry has {} indices, which is not a whole number of triangles.", indices.size());
  if (areas.size() != triangleCount())
    return fmt::format("The nav geometry has {} triangles but {} areas; it needs one area per triangle.",
                       triangleCount(), areas.size());
  for (size_t i = 0; i < indices.size(); ++i)
    if (indices[i] >= vertices.size())
      return fmt::format("Nav geometry triangle {} uses vertex {}, but there are only {} vertices.", i / 3,
                         indices[i], vertices.size());
  // Covers vertices that no triangle uses as well.
  for (size_t i = 0; i < vertices.size(); ++i) {
    const glm::vec3& v = vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return fmt::format("Nav geometry vertex {} is not a finite point.", i);
  }
  // An enum class can hold values outside its named ones, for instance through a cast from a
  // number.
  for (size_t i = 0; i < areas.size(); ++i)
    if (areas[i] != NavArea::Walkable && areas[i] != NavArea::NotWalkable)
      return fmt::format("Nav geometry triangle {} has area {}, which is neither walkable (1) nor not walkable (0).",
                         i, static_cast<int>(areas[i]));
  return {};
}

}  // namespace bl
