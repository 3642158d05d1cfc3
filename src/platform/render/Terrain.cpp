/*
 * Checks a terrain's fields and answers which surface layer covers a spot. DominantLayerAt turns a
 * world position into a cell through CellAt, then compares that cell's weights through
 * GetAlphamapWeight. Awake only warns about bad fields, so the lookups validate again before they
 * divide by size or index alphamaps.
 */
#include "platform/render/Terrain.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace bl {

std::string Terrain::Validate() const {
  const std::string who = fmt::format("Terrain on \"{}\"", gameObject().path());
  if (heightmapResolution < 2)
    return fmt::format("{}: heightmapResolution is {}; it must be at least 2.", who, heightmapResolution);
  if (!(size.x > 0.f && size.z > 0.f && size.y >= 0.f))
    return fmt::format("{}: size must be positive in x and z and not negative in y.", who);
  if (alphamapResolution < 0 || alphamapLayers < 0)
    return fmt::format("{}: alphamapResolution and alphamapLayers cannot be negative.", who);
  // The sign check above must come first: a negative count would turn huge as size_t. Widening
  // before multiplying avoids int overflow.
  const size_t expected = static_cast<size_t>(alphamapResolution) * static_cast<size_t>(alphamapResolution) *
                          static_cast<size_t>(alphamapLayers);
  if (alphamaps.size() != expected)
    return fmt::format("{}: alphamaps has {} weights; alphamapResolution {} squared times alphamapLayers {} is {}.",
                       who, alphamaps.size(), alphamapResolution, alphamapLayers, expected);
  return {};
}

void Terrain::Awake() {
  if (std::string problem = Validate(); !problem.empty()) log::Warn("{}", problem);
}

float Terrain::GetAlphamapWeight(int x, int z, int layer) const {
  if (!Validate().empty() || x < 0 || z < 0 || layer < 0 || x >= alphamapResolution || z >= alphamapResolution ||
      layer >= alphamapLayers)
    return 0.f;
  // With resolution 4 and 3 layers, cell (1, 2) layer 1 is (2 * 4 + 1) * 3 + 1 = 28.
  return alphamaps[(static_cast<size_t>(z) * alphamapResolution + x) * alphamapLayers + layer];
}

bool Terrain::CellAt(glm::vec3 worldPosition, int& x, int& z) const {
  // Zero resolution passes Validate but would give the clamp below an upper bound of -1.
  if (!Validate().empty() || alphamapResolution == 0) return false;
  // Only position is subtracted; the object's rotation and scale play no part.
  const glm::vec3 local = worldPosition - transform().position();
  auto cell = [this](float along, float length) {
    // With length 500 and resolution 4, 260 gives 2.08, cell 2; 500 gives 4, clamped to 3.
    const int c = static_cast<int>(std::floor(along / length * static_cast<float>(alphamapResolution)));
    return std::clamp(c, 0, alphamapResolution - 1);
  };
  x = cell(local.x, size.x);
  z = cell(local.z, size.z);
  return true;
}

int Terrain::DominantLayerAt(glm::vec3 worldPosition) const {
  int x = 0, z = 0;
  if (!CellAt(worldPosition, x, z) || alphamapLayers == 0) return -1;
  int best = 0;
  for (int layer = 1; layer < alphamapLayers; ++layer)
    if (GetAlphamapWeight(x, z, layer) > GetAlphamapWeight(x, z, best)) best = layer;
  return best;
}

}  // namespace bl
