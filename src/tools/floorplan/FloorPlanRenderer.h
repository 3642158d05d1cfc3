#pragma once
// Draws a PlanModel top-down: ground, walls cut at about waist height (as architects draw
// them; lintels and other boxes above the cut show as thin outlines), glass, the navigation
// mesh if collected, markers, room labels with their clear sizes, a legend and a scale bar.
#include <optional>
#include <string>

#include "tools/floorplan/Canvas.h"
#include "tools/floorplan/PlanModel.h"

namespace bl::floorplan {

struct RenderOptions {
  float pixelsPerMetre = 40.f;
  float cutHeight = 1.2f;  // metres above the ground level; boxes wholly above it are overhead
  float margin = 1.f;      // metres of border round the scene
  std::string title;
  static constexpr int kMaxSide = 16384;  // pixels
};

class FloorPlanRenderer {
 public:
  explicit FloorPlanRenderer(RenderOptions options) : options_(std::move(options)) {}

  // Null and the reason when the model has nothing to draw or the picture would be too big.
  std::optional<Canvas> Render(const PlanModel& model, std::string& error) const;

 private:
  RenderOptions options_;
};

}  // namespace bl::floorplan
