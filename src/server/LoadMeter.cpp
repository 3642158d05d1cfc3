#include "server/LoadMeter.h"

#include <algorithm>
#include <cmath>

namespace bl::server {

bool LoadMeter::Turn(double work, double wall) {
  if (!(wall > 0)) return false;
  const double turnShare = std::clamp(work / wall, 0.0, 1.0);
  // Weighted by time, not by turns: a thousand short turns weigh what one long one does.
  const double weight = config_.smoothingSeconds > 0 ? 1 - std::exp(-wall / config_.smoothingSeconds) : 1;
  share_ += weight * (turnShare - share_);
  if (!busy_) {
    if (share_ < config_.busyShare) return false;
    busy_ = true;
    calmFor_ = 0;
    return true;
  }
  calmFor_ = share_ < config_.busyShare - config_.calmMargin ? calmFor_ + wall : 0;
  if (calmFor_ < config_.calmSeconds) return false;
  busy_ = false;
  return true;
}

}  // namespace bl::server
