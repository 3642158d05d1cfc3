#pragma once
// How much of the measured window each of the run's threads spent on a CPU and how much
// waiting for one (the kernel's schedstat). A machine too busy for the run shows here first:
// a thread that waits long for a CPU adds that wait to every latency it is part of.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace bl::load {

struct ThreadUsage {
  std::string name;
  double onCpu = 0;  // share of the window
  double waitingForCpu = 0;
};

class ThreadWatch {
 public:
  // Called on the thread itself; names it too (for perf and top). Safe from any thread.
  void Enlist(const std::string& name);
  // Called on the thread itself as it ends: its counts so far stand for it from then on.
  void Retire();
  // The start of the window: every enlisted thread's counts so far.
  void Mark();
  // Each thread's share of the time since Mark.
  std::vector<ThreadUsage> Usage() const;

 private:
  struct Entry {
    std::string name;
    pid_t tid;
    long long runNs = 0;  // at the mark
    long long waitNs = 0;
    bool retired = false;
    long long retiredAtNs = 0;
    long long finalRunNs = 0;
    long long finalWaitNs = 0;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> threads_;
  long long markedAtNs_ = 0;
};

}  // namespace bl::load
