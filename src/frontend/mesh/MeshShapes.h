#pragma once
// The shapes a model is made of, each turned into triangles where its part places it.
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "frontend/mesh/MeshModel.h"

namespace bl::frontend {

enum class MeshShape : uint8_t { Box, Cylinder, Sphere, Capsule, Wedge, Plane };

struct MeshPart {
  MeshShape shape = MeshShape::Box;
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 size{1.f};  // full extent along the part's x, y, z
  glm::vec3 color{1.f};
  int segments = 12;  // around the y axis of round shapes
};

inline constexpr int kMinSegments = 3;
inline constexpr int kMaxSegments = 64;

// Adds the part's triangles (counter-clockwise seen from outside, normals of unit length) to
// the model, and grows its bounds to hold them.
void AppendPart(const MeshPart& part, MeshModel& model);

}  // namespace bl::frontend
