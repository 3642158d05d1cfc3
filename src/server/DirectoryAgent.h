#pragma once
// Runs one room directory's I/O on a thread of its own, so that no ENet loop ever waits on
// Redis: rooms processes hand it snapshots of their entry to publish on a heartbeat, lobbies
// take the last read of every live entry. While the directory cannot be reached both sides go
// on with what they have (the last read; the entry lapses only after its ttl), and the agent
// keeps trying at its usual pace.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/RoomDirectory.h"

namespace bl::server {

struct DirectoryAgentConfig {
  std::chrono::milliseconds heartbeat{1000};  // publish this process's entry this often
  std::chrono::milliseconds ttl{3000};        // an entry not refreshed for this long lapses
  std::chrono::milliseconds readEvery{500};   // lobby side: read every live entry this often
  bool publishes = true;
  bool reads = true;
};

class DirectoryAgent {
 public:
  DirectoryAgent(std::unique_ptr<RoomDirectory> directory, DirectoryAgentConfig config);
  ~DirectoryAgent();  // withdraws the entry (when it published one) and joins the thread
  DirectoryAgent(const DirectoryAgent&) = delete;
  DirectoryAgent& operator=(const DirectoryAgent&) = delete;

  // The latest snapshot; published at the next heartbeat (the first one at once).
  void SetEntry(DirectoryEntry entry);
  void PublishSoon();  // a change that should not wait for the heartbeat (a new room)
  void ReadSoon();

  // The last read, shared; never null (empty at first). Any thread.
  std::shared_ptr<const std::vector<DirectoryEntry>> Entries() const;
  uint64_t reads() const { return reads_; }  // successful ones, for tests and stats
  uint64_t publishes() const { return publishes_; }
  bool reachable() const { return reachable_; }  // false from a failed call to the next good one

 private:
  void Run();
  void Outcome(bool ok, const std::string& error);

  std::unique_ptr<RoomDirectory> directory_;  // touched by the agent's thread only
  const DirectoryAgentConfig config_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<DirectoryEntry> entry_;
  bool publishSoon_ = false;
  bool readSoon_ = false;
  bool stop_ = false;
  std::shared_ptr<const std::vector<DirectoryEntry>> entries_;

  std::atomic<uint64_t> reads_{0};
  std::atomic<uint64_t> publishes_{0};
  std::atomic<bool> reachable_{true};
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace bl::server
