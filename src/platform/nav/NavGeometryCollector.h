#pragma once
// Gathers what a nav mesh is baked from out of a world: the solid colliders that never move
// (no Rigidbody on the object or above it, not triggers, enabled on active objects) on the
// layers of the mask. Boxes
// give their 12 triangles, meshes their own; spheres and capsules stand in as the boxes
// round them. All of it counts as walkable where it is flat enough.
#include <string>
#include <vector>

#include "platform/engine/Layers.h"
#include "platform/nav/NavGeometry.h"

namespace bl {

class World;

class NavGeometryCollector {
 public:
  // Colliders that describe no shape are left out, each with a warning in `warnings`.
  static NavGeometry CollectStaticColliders(const World& world, std::vector<std::string>* warnings = nullptr,
                                            LayerMask layers = kAllLayers);
};

}  // namespace bl
