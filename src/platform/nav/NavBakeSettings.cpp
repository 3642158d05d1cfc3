#include "platform/nav/NavBakeSettings.h"

#include <cmath>

#include <fmt/format.h>

namespace bl {

// The grid and doorways: walls are voxelised conservatively (a wall touching a cell fills it),
// which widens each by up to a cell, and the agent radius is then taken off in whole cells,
// rounded down, so the clearance left brackets the radius. A 0.9 m doorway at 10 cm cells
// keeps at least 8 open cells; 3 per side go to the 0.35 m radius and a lane of 2 remains.
// Rounding the radius up instead (4 cells) would close it.
std::string NavBakeSettings::Validate() const {
  struct Rule {
    const char* name;
    float value;
    float min;
    bool minIncluded;
    float max;
    const char* unit;
  };
  const Rule rules[] = {
      {"agentRadius", agentRadius, 0.f, true, 10.f, " m"},
      {"agentHeight", agentHeight, 0.f, false, 20.f, " m"},
      {"maxClimb", maxClimb, 0.f, true, 10.f, " m"},
      {"maxSlope", maxSlope, 0.f, true, 89.f, " degrees"},
      {"cellSize", cellSize, 0.01f, true, 2.f, " m"},
      {"cellHeight", cellHeight, 0.01f, true, 2.f, " m"},
      {"minRegionArea", minRegionArea, 0.f, true, 1e4f, " m²"},
      {"mergeRegionArea", mergeRegionArea, 0.f, true, 1e4f, " m²"},
      {"maxEdgeLength", maxEdgeLength, 0.f, true, 1e3f, " m"},
      {"maxSimplificationError", maxSimplificationError, 0.f, true, 20.f, " cells"},
      {"detailSampleDistance", detailSampleDistance, 0.f, true, 100.f, " m"},
      {"detailSampleMaxError", detailSampleMaxError, 0.f, true, 10.f, " m"},
  };
  for (const Rule& r : rules) {
    const bool low = r.minIncluded ? r.value < r.min : r.value <= r.min;
    if (!std::isfinite(r.value) || low || r.value > r.max)
      return fmt::format("Nav bake setting \"{}\" must be {} {}{} and at most {}{} (it is {}).", r.name,
                         r.minIncluded ? "at least" : "more than", r.min, r.unit, r.max, r.unit, r.value);
  }
  if (tileSize < 16 || tileSize > 1024)
    return fmt::format("Nav bake setting \"tileSize\" must be 16 to 1024 cells (it is {}).", tileSize);
  // The compact heightfield keeps clearances in 8 bits of cells.
  if (agentHeight / cellHeight > 250.f)
    return fmt::format("Nav bake settings: an agentHeight of {} m is more than 250 cells of cellHeight {} m; "
                       "raise cellHeight.", agentHeight, cellHeight);
  if (maxClimb / cellHeight > 250.f)
    return fmt::format("Nav bake settings: a maxClimb of {} m is more than 250 cells of cellHeight {} m; "
                       "raise cellHeight.", maxClimb, cellHeight);
  if (agentRadius / cellSize > 250.f)
    return fmt::format("Nav bake settings: an agentRadius of {} m is more than 250 cells of cellSize {} m; "
                       "raise cellSize.", agentRadius, cellSize);
  return {};
}

}  // namespace bl
