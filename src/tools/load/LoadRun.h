#pragma once
// What the room-server run and the bare ENet run share: rooms of four clients spread over
// client threads (a room's clients all on one thread), the measured window, and the figures.
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "tools/load/CallStamp.h"
#include "tools/load/ClientLoop.h"
#include "tools/load/LoadClock.h"
#include "tools/load/LoadResult.h"
#include "tools/load/LoadTally.h"
#include "tools/load/PacedClient.h"
#include "tools/load/ThreadWatch.h"

namespace bl::load {

class LoadRun {
 public:
  // Client threads are named prefix0, prefix1...; watch may be null.
  LoadRun(const LoadClock& clock, size_t rooms, int threads, std::string threadPrefix, ThreadWatch* watch);
  virtual ~LoadRun();
  LoadRun(const LoadRun&) = delete;
  LoadRun& operator=(const LoadRun&) = delete;

  // Servers up, every client connected and in its room. Throws LoadError.
  virtual void Prepare() = 0;
  // The client threads begin. phaseOffset shifts every client's sends by that fraction of a
  // period (two runs side by side then do not send at the same instants).
  void Start(const RunPlan& plan, double phaseOffset = 0);
  // The same, one thread at a time: Begin fixes the plan, and each Launch starts one thread
  // with the clients driven on it so far, sending from startUs on.
  void Begin(const RunPlan& plan, double phaseOffset = 0);
  void Launch(size_t thread, int64_t startUs);
  // Waits for the client threads, gathers the figures and stops what the run started.
  LoadResult Finish();

  size_t rooms() const { return rooms_; }  // offered; the figures count the rooms driven
  size_t clients() const { return rooms_ * kRoomSize; }
  int threads() const { return static_cast<int>(tallies_.size()); }
  // Every latency sample of the run, once it has finished.
  const LatencyStats& latency() const { return latency_; }

 protected:
  const LoadClock& clock() const { return clock_; }
  ThreadWatch* watch() const { return watch_; }
  const Window& window() const { return window_; }
  LoadTally& TallyOfRoom(size_t room) { return tallies_[room % tallies_.size()]; }
  // A client of the room; the clients' sends are spread evenly over the period.
  void Drive(PacedClient& client, size_t room, size_t index);
  // What the run knows of itself: transport, server, sizes, clients left, server counts.
  // Then it stops its clients and servers.
  virtual void Conclude(LoadResult& result) = 0;

 private:
  const LoadClock& clock_;
  size_t rooms_;
  std::string threadPrefix_;
  ThreadWatch* watch_;
  Window window_;
  std::vector<LoadTally> tallies_;
  std::vector<std::unique_ptr<ClientLoop>> loops_;
  std::vector<RunPlan> plans_;  // per thread: its own start, the shared window
  struct Driven {
    PacedClient* client;
    size_t room;
    size_t index;
  };
  std::vector<Driven> driven_;
  std::vector<std::thread> workers_;
  std::vector<std::exception_ptr> errors_;
  RunPlan plan_;
  double phaseOffset_ = 0;
  LatencyStats latency_;
};

}  // namespace bl::load
