#pragma once
// Drives the clients of one thread: each sends at its own phase of the period, a client is
// serviced as soon as its socket has data, and the thread sleeps in epoll in between, so that
// a thousand idle clients cost nothing and a busy server is not starved of the CPU.
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/load/LoadClock.h"
#include "tools/load/LoadTally.h"
#include "tools/load/PacedClient.h"

namespace bl::load {

struct RunPlan {
  int64_t startUs = 0;  // the first round of sends
  double periodUs = 50'000;
  Window measured;           // sending stops at its end
  int64_t drainUntilUs = 0;  // the latest the loop waits for the last deliveries
};

class ClientLoop {
 public:
  explicit ClientLoop(const LoadClock& clock) : clock_(clock) {}
  // phase: where in each period the client sends, from 0 to 1.
  void Add(PacedClient& client, double phase);
  size_t size() const { return clients_.size(); }

  // Returns when sending has stopped and drained() holds, or at plan.drainUntilUs. Throws
  // LoadError when a socket cannot be watched.
  void Run(const RunPlan& plan, const std::function<bool()>& drained);

 private:
  struct Entry {
    PacedClient* client;
    double phase;
    int64_t servicedUs = 0;
  };
  void Service(Entry& entry, int64_t nowUs);
  const LoadClock& clock_;
  std::vector<Entry> clients_;
};

}  // namespace bl::load
