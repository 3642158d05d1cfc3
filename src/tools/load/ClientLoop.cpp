/*
 * Paces and services many clients from one thread. Run sorts the clients by phase, watches their
 * sockets through one epoll set, then repeats a turn: send what is due, service clients left alone
 * too long, sleep until the next deadline or incoming data, and service the clients whose data
 * arrived. The loop keeps only pointers, so clients must outlive it, and each needs an open socket
 * before Run.
 */
#include "tools/load/ClientLoop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "tools/load/LoadError.h"

namespace bl::load {

namespace {
// ENet resends, acknowledges and pings only when its host is serviced: a client that neither
// sends nor hears anything is serviced this often anyway.
constexpr int64_t kIdleServiceUs = 50'000;
constexpr int64_t kSweepUs = 10'000;  // how often the loop looks for such clients
// A thread that has fallen behind still reads between its late sends.
constexpr int kMaxSendsPerTurn = 64;
constexpr int kMaxEvents = 512;

class Epoll {
 public:
  Epoll() : fd_(epoll_create1(EPOLL_CLOEXEC)) {
    if (fd_ < 0) throw LoadError(fmt::format("The client loop cannot create its epoll set: {}.", std::strerror(errno)));
  }
  ~Epoll() { close(fd_); }
  Epoll(const Epoll&) = delete;
  Epoll& operator=(const Epoll&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};
}  // namespace

void ClientLoop::Add(PacedClient& client, double phase) { clients_.push_back({&client, std::clamp(phase, 0.0, 1.0)}); }

void ClientLoop::Service(Entry& entry, int64_t nowUs) {
  entry.client->Service();
  entry.servicedUs = nowUs;
}

void ClientLoop::Run(const RunPlan& plan, const std::function<bool()>& drained) {
  if (clients_.empty()) return;
  // Sending walks the clients in this order, so due times never step backwards. The sort must come
  // before registration, because the epoll events carry indices into this vector.
  std::stable_sort(clients_.begin(), clients_.end(), [](const Entry& a, const Entry& b) { return a.phase < b.phase; });
  Epoll epoll;
  for (size_t i = 0; i < clients_.size(); ++i) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = i;
    int fd = clients_[i].client->socketHandle();
    if (fd < 0 || epoll_ctl(epoll.fd(), EPOLL_CTL_ADD, fd, &e) != 0)
      throw LoadError(fmt::format("Client {} of a client loop has no socket to wait on ({}).", i,
                                  fd < 0 ? "it is not connected" : std::strerror(errno)));
  }

  const int64_t stopSending = plan.measured.untilUs;
  int64_t round = 0;
  size_t next = 0;  // the next client to send, in phase order
  // Each due time is worked out from the start, not from the last send, so lateness does not pile
  // up: with start 0, period 50,000, round 2 and phase 0.25 it is 112,500.
  auto dueOf = [&] {
    return plan.startUs + static_cast<int64_t>((static_cast<double>(round) + clients_[next].phase) * plan.periodUs);
  };
  int64_t due = dueOf();
  int64_t lastSweep = clock_.NowUs();
  epoll_event events[kMaxEvents];

  for (;;) {
    int64_t now = clock_.NowUs();
    for (int sends = 0; due <= now && due < stopSending && sends < kMaxSendsPerTurn; ++sends) {
      Entry& entry = clients_[next];
      entry.client->Send(now);
      Service(entry, now);  // the call leaves now, not at the next wake-up
      if (++next == clients_.size()) {
        next = 0;
        ++round;
      }
      due = dueOf();
      now = clock_.NowUs();
    }
    if (now >= stopSending && (now >= plan.drainUntilUs || drained())) return;
    if (now - lastSweep >= kSweepUs) {
      for (Entry& entry : clients_)
        if (now - entry.servicedUs >= kIdleServiceUs) Service(entry, now);
      lastSweep = now = clock_.NowUs();
    }

    int64_t wakeAt = lastSweep + kSweepUs;
    if (due < stopSending) wakeAt = std::min(wakeAt, due);
    if (now >= stopSending) wakeAt = std::min(wakeAt, plan.drainUntilUs);
    int timeoutMs = 0;
    // Rounded up, since 1,500 us cut to 1 ms would wake the loop before anything is due. A
    // deadline already past leaves the timeout at 0, which only polls.
    if (wakeAt > now) timeoutMs = static_cast<int>(std::ceil(static_cast<double>(wakeAt - now) / 1000.0));
    int n = epoll_wait(epoll.fd(), events, kMaxEvents, timeoutMs);
    // A signal gives EINTR with n at -1, so the service loop below is skipped and the next turn
    // starts.
    if (n < 0 && errno != EINTR)
      throw LoadError(fmt::format("The client loop's epoll wait failed: {}.", std::strerror(errno)));
    if (n > 0) now = clock_.NowUs();
    for (int i = 0; i < n; ++i) Service(clients_[events[i].data.u64], now);
  }
}

}  // namespace bl::load
