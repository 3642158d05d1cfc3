/*
 * Holds a world's quality level names, current level and target frame rate, created on first use
 * through Of. The setters refuse bad values with a warning and change nothing, so the level stays
 * a valid index into a list that is never empty.
 */
#include "platform/render/QualitySettings.h"

#include "platform/engine/Log.h"

namespace bl {

QualitySettings::QualitySettings() : names_{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"}, level_(3) {}

QualitySettings& QualitySettings::Of(World& world) {
  if (QualitySettings* q = world.GetService<QualitySettings>()) return *q;
  return world.AddService<QualitySettings>();
}

bool QualitySettings::SetNames(std::vector<std::string> names) {
  if (names.empty()) {
    log::Warn("Quality settings need at least one level name; the names stay as they were.");
    return false;
  }
  names_ = std::move(names);
  // A shorter list pulls the level down to its last entry: level 3 with two names becomes 1, which
  // keeps levelName in range.
  if (level_ >= static_cast<int32_t>(names_.size())) level_ = static_cast<int32_t>(names_.size()) - 1;
  return true;
}

bool QualitySettings::SetQualityLevel(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(names_.size())) {
    log::Warn("Quality level {} does not exist; the levels are 0 to {}.", index, names_.size() - 1);
    return false;
  }
  level_ = index;
  return true;
}

bool QualitySettings::SetTargetFrameRate(int32_t fps) {
  if (fps != -1 && (fps < 1 || fps > 1000)) {
    log::Warn("A target frame rate of {} is refused: it must be -1 (no limit) or 1 to 1000.", fps);
    return false;
  }
  targetFrameRate_ = fps;
  return true;
}

}  // namespace bl
