#include "tools/load/ThreadWatch.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <fmt/format.h>

namespace bl::load {

namespace {
struct Counts {
  long long runNs = 0;
  long long waitNs = 0;
};

// Zeros when the kernel keeps no schedstat (the figures are then missing, not wrong).
Counts Read(pid_t tid) {
  std::ifstream in(fmt::format("/proc/self/task/{}/schedstat", tid));
  Counts c;
  if (!(in >> c.runNs >> c.waitNs)) return {};
  return c;
}

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void ThreadWatch::Enlist(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());  // the kernel keeps 15 characters
  std::lock_guard lock(mutex_);
  threads_.push_back({name, gettid()});
}

void ThreadWatch::Retire() {
  const pid_t tid = gettid();
  Counts c = Read(tid);
  std::lock_guard lock(mutex_);
  for (Entry& e : threads_)
    if (e.tid == tid && !e.retired) {
      e.retired = true;
      e.retiredAtNs = NowNs();
      e.finalRunNs = c.runNs;
      e.finalWaitNs = c.waitNs;
    }
}

void ThreadWatch::Mark() {
  std::lock_guard lock(mutex_);
  markedAtNs_ = NowNs();
  for (Entry& e : threads_) {
    if (e.retired) continue;
    Counts c = Read(e.tid);
    e.runNs = c.runNs;
    e.waitNs = c.waitNs;
  }
}

std::vector<ThreadUsage> ThreadWatch::Usage() const {
  std::lock_guard lock(mutex_);
  const long long now = NowNs();
  std::vector<ThreadUsage> out;
  for (const Entry& e : threads_) {
    if (e.retired && e.retiredAtNs <= markedAtNs_) continue;  // over before the window began
    Counts c = e.retired ? Counts{e.finalRunNs, e.finalWaitNs} : Read(e.tid);
    if (c.runNs == 0) continue;  // no schedstat on this kernel
    const double span = static_cast<double>(std::max(1LL, (e.retired ? e.retiredAtNs : now) - markedAtNs_));
    out.push_back(
        {e.name, static_cast<double>(c.runNs - e.runNs) / span, static_cast<double>(c.waitNs - e.waitNs) / span});
  }
  return out;
}

}  // namespace bl::load
