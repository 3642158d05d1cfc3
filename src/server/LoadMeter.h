#pragma once
// How busy the server's thread is: the share of its time spent working (reading, handling and
// sending) rather than waiting for traffic or pacing its turns, smoothed over a short time. The
// server refuses newcomers above a threshold, so that the rooms it has keep their latency, and
// takes them again once the share has stayed a margin below it for a while: a dip of a moment
// must not let a crowd in.
#include <cstdint>

namespace bl::server {

struct LoadMeterConfig {
  double busyShare = 0.6;         // busy from this share of the thread's time on
  double calmMargin = 0.1;        // busy until the share is this far below busyShare
  double calmSeconds = 1;         // ... for this long
  double smoothingSeconds = 0.5;  // the time constant of the average
};

class LoadMeter {
 public:
  explicit LoadMeter(LoadMeterConfig config) : config_(config) {}

  // One turn: `work` seconds of it were work, out of `wall` seconds since the last turn ended.
  // True when the turn changed busy().
  bool Turn(double work, double wall);

  double share() const { return share_; }
  bool busy() const { return busy_; }
  const LoadMeterConfig& config() const { return config_; }

 private:
  LoadMeterConfig config_;
  double share_ = 0;
  bool busy_ = false;
  double calmFor_ = 0;  // seconds below the calm line while busy
};

}  // namespace bl::server
