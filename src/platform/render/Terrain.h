#pragma once
// Outdoor ground: its size and how finely it is drawn, and which surface layer (grass,
// gravel, mud...) covers each cell, for the frontend to paint and for footsteps to pick
// their sound.
//
// The terrain spans size.x by size.z metres from its object's position along +x and +z.
// alphamaps holds alphamapLayers weights per cell, alphamapResolution × alphamapResolution
// cells, row by row from the -z edge: weight(x, z, layer) = alphamaps[(z * res + x) * layers + layer].
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class Terrain : public Component {
  BL_COMPONENT(Terrain, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("size", size);
    v("heightmapResolution", heightmapResolution);
    v("alphamapResolution", alphamapResolution);
    v("alphamapLayers", alphamapLayers);
    v("alphamaps", alphamaps);
    v("heightmapPixelError", heightmapPixelError);
    v("detailObjectDensity", detailObjectDensity);
    v("detailObjectDistance", detailObjectDistance);
  }

  // Empty when the fields agree, else a sentence naming the terrain and the mismatch.
  std::string Validate() const;
  // The weight of a layer in a cell; 0 outside the map or for a malformed one.
  float GetAlphamapWeight(int x, int z, int layer) const;
  // The cell under a world position, clamped to the terrain's edge; false off a malformed map.
  bool CellAt(glm::vec3 worldPosition, int& x, int& z) const;
  // The layer with the greatest weight at a world position (the first of equals); -1 when
  // the map is malformed or empty.
  int DominantLayerAt(glm::vec3 worldPosition) const;

  glm::vec3 size{500.f, 100.f, 500.f};  // metres: width, greatest height, length
  int32_t heightmapResolution = 513;
  int32_t alphamapResolution = 0;
  int32_t alphamapLayers = 0;
  std::vector<float> alphamaps;
  float heightmapPixelError = 5.f;  // how far the drawn surface may stray, in pixels
  float detailObjectDensity = 1.f;  // 0 to 1: the share of grass and pebbles drawn
  float detailObjectDistance = 80.f;  // metres

 protected:
  void Awake() override;
};

}  // namespace bl
