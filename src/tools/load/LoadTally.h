#pragma once
// The counts of one client thread, and the window of send times that is measured: calls
// sent before it (the warm-up) or after it are neither counted nor timed.
#include <cstdint>
#include <limits>

#include "tools/load/LatencyStats.h"

namespace bl::load {

struct Window {
  int64_t fromUs = std::numeric_limits<int64_t>::max();  // nothing is measured until a run starts
  int64_t untilUs = std::numeric_limits<int64_t>::min();
  bool Contains(int64_t us) const { return us >= fromUs && us < untilUs; }
};

struct LoadTally {
  uint64_t sent = 0;        // measured calls sent
  uint64_t delivered = 0;   // deliveries of measured calls to the other members of the room
  uint64_t outOfOrder = 0;  // deliveries older than one already seen from the same sender
  uint64_t unreadable = 0;  // arrivals that carried no stamp
  LatencyStats latency;     // send to delivery, per delivery of a measured call
};

}  // namespace bl::load
