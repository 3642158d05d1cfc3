/*
 * Runs paced clients on several threads and adds up what each thread counted. A derived class
 * registers clients with Drive; Begin makes one ClientLoop per thread, Launch gives a thread its
 * clients and starts it, and Finish joins the threads, sums the tallies and lets the derived class
 * conclude. Room r belongs to thread r % threads, here as in TallyOfRoom, so a tally is used by
 * one thread until the join and needs no lock. Begin has to precede every Launch, and a client
 * driven after its thread's Launch is not picked up.
 */
#include "tools/load/LoadRun.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace bl::load {

// The number of tallies is the number of threads from here on, held between 1 and the number of
// rooms: 8 threads for 3 rooms become 3, and 0 becomes 1.
LoadRun::LoadRun(const LoadClock& clock, size_t rooms, int threads, std::string threadPrefix, ThreadWatch* watch)
    : clock_(clock),
      rooms_(rooms),
      threadPrefix_(std::move(threadPrefix)),
      watch_(watch),
      tallies_(std::clamp<size_t>(static_cast<size_t>(std::max(threads, 1)), 1, std::max<size_t>(rooms, 1))) {}

// Destroying a std::thread that is still joinable ends the program, so a run dropped before Finish
// waits for its threads here.
LoadRun::~LoadRun() {
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
}

void LoadRun::Drive(PacedClient& client, size_t room, size_t index) { driven_.push_back({&client, room, index}); }

void LoadRun::Start(const RunPlan& plan, double phaseOffset) {
  Begin(plan, phaseOffset);
  for (size_t t = 0; t < tallies_.size(); ++t) Launch(t, plan.startUs);
}

void LoadRun::Begin(const RunPlan& plan, double phaseOffset) {
  plan_ = plan;
  phaseOffset_ = phaseOffset;
  window_ = plan.measured;  // before any thread: they only read it
  loops_.clear();
  for (size_t t = 0; t < tallies_.size(); ++t) loops_.push_back(std::make_unique<ClientLoop>(clock_));
  plans_.assign(tallies_.size(), plan);
  errors_.assign(loops_.size(), nullptr);
}

void LoadRun::Launch(size_t t, int64_t startUs) {
  // Phases over every client offered, so that a thread's sends spread the same with or without
  // the rooms left out.
  const double count = static_cast<double>(std::max<size_t>(clients(), 1));
  for (const Driven& d : driven_) {
    if (d.room % loops_.size() != t) continue;
    // Only the fraction of a period counts: client 3 of 8 with an offset of 0.75 has 0.375 + 0.75
    // = 1.125, and so sends at phase 0.125.
    double phase = static_cast<double>(d.index) / count + phaseOffset_;
    loops_[t]->Add(*d.client, phase - std::floor(phase));
  }
  // Set before the thread exists, which reads its own entry without a lock.
  plans_[t].startUs = startUs;
  workers_.emplace_back([this, t] {
    if (watch_) watch_->Enlist(fmt::format("{}{}", threadPrefix_, t), ThreadWatch::Role::Clients);
    LoadTally& tally = tallies_[t];
    try {
      // The thread's rooms are whole, so its own counts say when everything has arrived.
      loops_[t]->Run(plans_[t], [&tally] { return tally.delivered >= tally.sent * (kRoomSize - 1); });
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is kept for Finish
      // to throw.
      errors_[t] = std::current_exception();
    }
    if (watch_) watch_->Retire();
  });
}

LoadResult LoadRun::Finish() {
  // The tallies may be read only after the join.
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  LoadResult r;
  r.roomsOffered = rooms_;
  r.clients = driven_.size();
  r.rooms = r.clients / kRoomSize;
  r.threads = threads();
  r.hz = plan_.periodUs > 0 ? 1e6 / plan_.periodUs : 0;
  r.targetPerSecond = r.hz * static_cast<double>(r.clients);
  r.seconds = static_cast<double>(plan_.measured.untilUs - plan_.measured.fromUs) / 1e6;
  r.warmup = static_cast<double>(plan_.measured.fromUs - plan_.startUs) / 1e6;
  latency_ = LatencyStats{};
  for (const LoadTally& t : tallies_) {
    r.sent += t.sent;
    r.delivered += t.delivered;
    r.outOfOrder += t.outOfOrder;
    r.unreadable += t.unreadable;
    latency_.Merge(t.latency);
  }
  // Each call is due at every other member of the room: 100 calls in rooms of four make 300
  // deliveries.
  r.expected = r.sent * (kRoomSize - 1);
  SetLatency(r, latency_);
  // Conclude comes before the rethrow, so that the clients and servers are stopped even when a
  // thread failed. Of several errors, the one of the lowest thread is thrown.
  Conclude(r);
  for (const std::exception_ptr& e : errors_)
    if (e) std::rethrow_exception(e);
  return r;
}

}  // namespace bl::load
