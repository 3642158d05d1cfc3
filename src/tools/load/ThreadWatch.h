#pragma once
// How much of the measured window each of the run's threads spent on a CPU and how much
// waiting for one (the kernel's schedstat). A machine too busy for the run shows here first:
// a thread that waits long for a CPU adds that wait to every latency it is part of.
#include <sys/types.h>
#include <time.h>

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
  // Clients are the tool's own threads; everything else in the process is a server's.
  enum class Role { Server, Clients };

  // Called on the thread itself; names it too (for perf and top). Safe from any thread.
  void Enlist(const std::string& name, Role role = Role::Server);
  // Called on the thread itself as it ends: its counts so far stand for it from then on.
  void Retire();
  // The start of the window: every enlisted thread's counts so far.
  void Mark();
  // Each thread's share of the time since Mark.
  std::vector<ThreadUsage> Usage() const;
  // The CPU time since Mark of the servers in this process: the process's, less the client
  // threads' and the calling thread's. Called on the thread that called Mark, which serves nobody.
  double ServerCpuSeconds() const;

 private:
  struct Counts {
    long long runNs = 0;
    long long waitNs = 0;
    long long cpuNs = 0;
  };
  static Counts Read(pid_t tid, clockid_t cpuClock);
  struct Entry {
    std::string name;
    Role role = Role::Server;
    pid_t tid = 0;
    clockid_t cpuClock = CLOCK_THREAD_CPUTIME_ID;
    Counts marked;
    bool retired = false;
    long long retiredAtNs = 0;
    Counts final;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> threads_;
  long long markedAtNs_ = 0;
  long long processCpuNs_ = 0;  // at the mark
  long long markerCpuNs_ = 0;
};

// The same shares for the threads of another process on this machine (a server the tool
// started), read from /proc/PID/task. Threads that barely ran in the window are left out: a
// server has idle ones (its main thread, a directory's), and they say nothing about the load.
class ProcessThreadWatch {
 public:
  explicit ProcessThreadWatch(pid_t pid) : pid_(pid) {}
  void Mark();
  // Named "server PID/TID NAME"; nothing when the process is gone.
  std::vector<ThreadUsage> Usage() const;

 private:
  struct Counts {
    pid_t tid = 0;
    std::string name;
    long long runNs = 0;
    long long waitNs = 0;
  };
  std::vector<Counts> Read() const;
  pid_t pid_;
  long long markedAtNs_ = 0;
  std::vector<Counts> marked_;
};

}  // namespace bl::load
