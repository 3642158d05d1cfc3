#pragma once
// Bakes a triangle soup into a tiled Detour mesh with Recast. Tiles are independent, so they
// bake on several threads; the result does not depend on how many.
#include <cstdint>
#include <span>
#include <string>

#include <glm/vec3.hpp>

#include "platform/nav/DetourHandles.h"
#include "platform/nav/NavBakeSettings.h"
#include "platform/nav/NavGeometry.h"

namespace bl {

struct NavLinkInput {
  glm::vec3 start{0.f};
  glm::vec3 end{0.f};
  float radius = 0.5f;
  bool bidirectional = true;
  uint32_t userId = 0;
};

struct NavBuildOutput {
  DetourMeshPtr mesh;  // null on failure
  std::string error;
  int tiles = 0;
  int polygons = 0;
};

class NavMeshBuilder {
 public:
  static NavBuildOutput Build(const NavGeometry& geometry, const NavBakeSettings& settings,
                              std::span<const NavLinkInput> links);
};

}  // namespace bl
