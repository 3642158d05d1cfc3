#pragma once
// How a navigation mesh is baked: the agent it is baked for and the voxel grid. Scenes set
// these through Visit; the defaults suit the game's human-sized characters in houses with
// 0.9 m doorways (see NavBakeSettings.cpp for the grid).
#include <string>

#include "platform/engine/Field.h"

namespace bl {

struct NavBakeSettings {
  float agentRadius = 0.35f;
  float agentHeight = 1.8f;
  float maxClimb = 0.4f;     // highest step an agent walks up
  float maxSlope = 45.f;     // degrees
  float cellSize = 0.1f;     // horizontal voxel size, metres
  float cellHeight = 0.02f;  // vertical voxel size, metres; the mesh lies up to this much above floors
  int32_t tileSize = 64;     // cells per tile side; tiles bake in parallel
  float minRegionArea = 0.25f;           // m²; smaller islands are dropped
  float mergeRegionArea = 4.f;           // m²; smaller regions merge into neighbours
  float maxEdgeLength = 12.f;            // metres along walls before an edge is split
  float maxSimplificationError = 1.3f;   // cells a contour may stray from the voxels
  float detailSampleDistance = 0.3f;     // metres; 0 follows the polygons only
  float detailSampleMaxError = 0.05f;    // metres the surface detail may stray
  // Layers whose colliders are baked; the others (doors that open, things to use) are left
  // out, so walkers path through them.
  int32_t layerMask = -1;

  void Visit(FieldVisitor& v) {
    v("agentRadius", agentRadius);
    v("agentHeight", agentHeight);
    v("maxClimb", maxClimb);
    v("maxSlope", maxSlope);
    v("cellSize", cellSize);
    v("cellHeight", cellHeight);
    v("tileSize", tileSize);
    v("minRegionArea", minRegionArea);
    v("mergeRegionArea", mergeRegionArea);
    v("maxEdgeLength", maxEdgeLength);
    v("maxSimplificationError", maxSimplificationError);
    v("detailSampleDistance", detailSampleDistance);
    v("detailSampleMaxError", detailSampleMaxError);
    v("layerMask", layerMask);
  }

  // Empty when the settings can be baked; otherwise a sentence naming the first bad field.
  std::string Validate() const;
};

}  // namespace bl
