/*
 * Measures what share of a window threads spend on a CPU or waiting for one, by taking kernel
 * counters at Mark and subtracting them from later readings. ThreadWatch covers threads that
 * enlist themselves, and its mutex guards both the list and the mark, since threads may come and
 * go while another one measures. ProcessThreadWatch does the same from outside for another
 * process, listing its tasks and matching them by thread id. In both, Mark has to come before
 * Usage, or the span would not be the window's.
 */
#include "tools/load/ThreadWatch.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

namespace bl::load {

namespace {
long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// 0 when the clock cannot be read (a thread long gone).
long long CpuNs(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

// Run and wait times are zeros when the kernel keeps no schedstat (the figures are then
// missing, not wrong); the CPU clock does not need it.
ThreadWatch::Counts ThreadWatch::Read(pid_t tid, clockid_t cpuClock) {
  std::ifstream in(fmt::format("/proc/self/task/{}/schedstat", tid));
  Counts c;
  // A line that parses only halfway clears both figures, so a run time never stands beside a
  // missing wait time.
  if (!(in >> c.runNs >> c.waitNs)) c = {};
  c.cpuNs = CpuNs(cpuClock);
  return c;
}

void ThreadWatch::Enlist(const std::string& name, Role role) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());  // the kernel keeps 15 characters
  clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
  // CLOCK_THREAD_CPUTIME_ID means whichever thread asks; this id keeps meaning the enlisted thread
  // when Mark or Usage reads it from another one.
  pthread_getcpuclockid(pthread_self(), &clock);
  Entry entry;
  entry.name = name;
  entry.role = role;
  entry.tid = gettid();
  entry.cpuClock = clock;
  std::lock_guard lock(mutex_);
  threads_.push_back(std::move(entry));
}

void ThreadWatch::Retire() {
  const pid_t tid = gettid();
  std::lock_guard lock(mutex_);
  // Entries stay in the list after their thread ends, and the kernel may hand the same id to a
  // later thread, so an already retired entry must not be overwritten.
  for (Entry& e : threads_)
    if (e.tid == tid && !e.retired) {
      e.final = Read(tid, e.cpuClock);
      e.retired = true;
      e.retiredAtNs = NowNs();
    }
}

void ThreadWatch::Mark() {
  std::lock_guard lock(mutex_);
  markedAtNs_ = NowNs();
  processCpuNs_ = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
  markerCpuNs_ = CpuNs(CLOCK_THREAD_CPUTIME_ID);
  // A thread enlisted after this keeps zeros as its marked counts, so everything it runs falls
  // within the window.
  for (Entry& e : threads_)
    if (!e.retired) e.marked = Read(e.tid, e.cpuClock);
}

std::vector<ThreadUsage> ThreadWatch::Usage() const {
  std::lock_guard lock(mutex_);
  const long long now = NowNs();
  std::vector<ThreadUsage> out;
  for (const Entry& e : threads_) {
    if (e.retired && e.retiredAtNs <= markedAtNs_) continue;  // over before the window began
    Counts c = e.retired ? e.final : Read(e.tid, e.cpuClock);
    if (c.runNs == 0) continue;  // no schedstat on this kernel
    // A thread that ran 2.5 s more since the mark, in a window of 10 s, gets 0.25. The floor of 1
    // ns keeps the division from ever being by zero.
    const double span = static_cast<double>(std::max(1LL, (e.retired ? e.retiredAtNs : now) - markedAtNs_));
    out.push_back({e.name, static_cast<double>(c.runNs - e.marked.runNs) / span,
                   static_cast<double>(c.waitNs - e.marked.waitNs) / span});
  }
  return out;
}

double ThreadWatch::ServerCpuSeconds() const {
  std::lock_guard lock(mutex_);
  // If the process used 12 s since the mark, the calling thread 0.5 s and the client threads 4 s,
  // 7.5 s remain for the servers.
  long long ns = CpuNs(CLOCK_PROCESS_CPUTIME_ID) - processCpuNs_ - (CpuNs(CLOCK_THREAD_CPUTIME_ID) - markerCpuNs_);
  for (const Entry& e : threads_) {
    if (e.role != Role::Clients || (e.retired && e.retiredAtNs <= markedAtNs_)) continue;
    ns -= (e.retired ? e.final.cpuNs : CpuNs(e.cpuClock)) - e.marked.cpuNs;
  }
  // The process clock is read before the client clocks, which run on meanwhile, so a nearly idle
  // server could come out slightly below zero.
  return static_cast<double>(std::max(0LL, ns)) / 1e9;
}

namespace {
// Under this share of the window on a CPU a server's thread is idle, not serving.
constexpr double kIdleShare = 0.01;
}  // namespace

std::vector<ProcessThreadWatch::Counts> ProcessThreadWatch::Read() const {
  std::vector<Counts> out;
  std::error_code error;
  // With the error code, a task directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid_), error)) {
    Counts c;
    try {
      c.tid = std::stoi(task.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    std::ifstream stat(task.path() / "schedstat");
    if (!(stat >> c.runNs >> c.waitNs)) continue;  // gone meanwhile, or no schedstat
    std::ifstream comm(task.path() / "comm");
    std::getline(comm, c.name);
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const Counts& a, const Counts& b) { return a.tid < b.tid; });
  return out;
}

void ProcessThreadWatch::Mark() {
  markedAtNs_ = NowNs();
  marked_ = Read();
}

std::vector<ThreadUsage> ProcessThreadWatch::Usage() const {
  const double span = static_cast<double>(std::max(1LL, NowNs() - markedAtNs_));
  std::vector<ThreadUsage> out;
  for (const Counts& now : Read()) {
    auto was = std::find_if(marked_.begin(), marked_.end(), [&](const Counts& c) { return c.tid == now.tid; });
    if (was == marked_.end()) continue;  // began within the window
    const ThreadUsage u{fmt::format("server {}/{} {}", pid_, now.tid, now.name),
                        static_cast<double>(now.runNs - was->runNs) / span,
                        static_cast<double>(now.waitNs - was->waitNs) / span};
    // In a window of 10 s this drops threads that ran for less than 0.1 s, however long they
    // waited.
    if (u.onCpu >= kIdleShare) out.push_back(u);
  }
  return out;
}

}  // namespace bl::load
