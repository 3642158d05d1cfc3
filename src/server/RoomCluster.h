#pragma once
// breachline-server as one process of a deployment: a lobby on its port that hands rooms out to
// room workers, each a RoomServer with its own ENet host and port on a thread of its own, and
// the room directory between them: in this process, or in Redis when lobbies and rooms
// processes run apart, on one machine or several. Nothing is relayed between workers: all the
// members of a room are on its worker.
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/DirectoryAgent.h"
#include "server/JoinTicket.h"
#include "server/RoomServer.h"
#include "server/ServerBroker.h"

namespace bl::server {

enum class ClusterRole { All, Lobby, Rooms };

struct RoomClusterConfig {
  ClusterRole role = ClusterRole::All;
  // The lobby's settings; the workers take the same on ports of their own.
  RoomServerConfig server{};
  size_t workers = 0;            // 0: one per core
  uint16_t firstWorkerPort = 0;  // the others follow it; 0: free ports
  std::string publicHost;        // where clients reach this process's workers; empty: the lobby's host
  std::string directory;         // "redis://host:port"; empty: in this process (role all only)
  DirectoryAgentConfig agent{};
  std::optional<TicketKey> ticketKey;  // none: the data folder's ticket-key file (made at the first start)
  std::filesystem::path metricsFile;   // rewritten at every status interval; empty: none
  std::chrono::milliseconds shutdownGrace{1000};
};

class RoomCluster {
 public:
  // Binds every port at once; throws RoomServerError with a sentence for the operator.
  explicit RoomCluster(RoomClusterConfig config);
  ~RoomCluster();
  RoomCluster(const RoomCluster&) = delete;
  RoomCluster& operator=(const RoomCluster&) = delete;

  // Runs every server on its own thread until Stop(), then shuts them down.
  void Run();
  // Safe from any thread and from a signal handler.
  void Stop() { stop_.store(true, std::memory_order_relaxed); }

  uint16_t lobbyPort() const { return lobby_ ? lobby_->port() : 0; }
  std::vector<uint16_t> workerPorts() const;
  const std::string& process() const { return process_; }
  // Snapshots from the servers' last turns; any thread.
  std::optional<RoomServerStats> lobbyStats() const;
  std::vector<RoomServerStats> workerStats() const;
  DirectoryAgent& agent() { return *agent_; }
  // The metrics text the file gets (Prometheus' text format).
  std::string Metrics() const;

 private:
  struct Worker {
    std::unique_ptr<ServerBroker> broker;
    std::unique_ptr<RoomServer> server;
    double nextReport = 0;
  };
  void Report(size_t index);  // on worker index's thread
  void Listen();              // on the lobby's thread
  std::optional<net::RoomBroker::Place> Choose(const std::string& lobby);  // on the lobby's thread
  void NoteIssued(const net::RoomBroker::Place& place);                     // on the lobby's thread
  void WriteMetrics() const;

  RoomClusterConfig config_;
  std::string process_;
  std::unique_ptr<DirectoryAgent> agent_;
  std::unique_ptr<ServerBroker> lobbyBroker_;
  std::unique_ptr<RoomServer> lobby_;
  std::vector<Worker> workers_;
  std::atomic<bool> stop_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);

  // What the workers last reported, merged into this process's directory entry.
  std::mutex reportMutex_;
  DirectoryEntry entry_;

  // The lobby's view: the directory's last read, and the tickets handed out lately, which the
  // workers' reports may not count yet.
  std::shared_ptr<const std::vector<DirectoryEntry>> seen_;
  std::unordered_map<std::string, std::deque<double>> recent_;  // when each ticket went out, by "host:port"
  std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> reported_;  // the last clients and rooms read
};

}  // namespace bl::server
