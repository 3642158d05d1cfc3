#pragma once
// How much the frontend draws and how fast it may run, per world. The names are the levels
// the options menu offers, lowest first; the frontend maps the index to its own settings.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class QualitySettings : public WorldService {
 public:
  QualitySettings();
  // The world's settings; added with the defaults when the world has none yet.
  static QualitySettings& Of(World& world);

  const std::vector<std::string>& names() const { return names_; }
  // Replaces the level names (at least one); the level is kept when it still exists, else the
  // highest. False with a warning for an empty list.
  bool SetNames(std::vector<std::string> names);
  int32_t GetQualityLevel() const { return level_; }
  const std::string& levelName() const { return names_[static_cast<size_t>(level_)]; }
  // False with a warning for an index out of range.
  bool SetQualityLevel(int32_t index);

  // Frames per second the window aims for; -1 leaves it to the display (no limit of our own).
  int32_t targetFrameRate() const { return targetFrameRate_; }
  // -1 or 1 to 1000; anything else is refused with a warning.
  bool SetTargetFrameRate(int32_t fps);

 private:
  std::vector<std::string> names_;
  int32_t level_;
  int32_t targetFrameRate_ = -1;
};

}  // namespace bl
