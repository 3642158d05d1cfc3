#pragma once
// The room server: an ENet host in front of a RoomHost. One thread drives it (Run, RunFor or
// Poll); Stop may come from any thread or a signal handler. Every packet is decoded and
// checked before the room logic sees it, and each connection has a message and byte budget:
// what goes over is dropped, and a connection that keeps going over is cut off.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/EnetLink.h"
#include "platform/net/Messages.h"
#include "platform/net/NetTypes.h"
#include "platform/net/RoomHost.h"
#include "server/DatagramFilter.h"
#include "server/LoadMeter.h"

namespace bl::server {

struct RoomServerConfig {
  std::string bindAddress = "0.0.0.0";
  uint16_t port = net::kDefaultPort;  // 0: any free port; port() tells which
  size_t maxClients = 512;
  // A real server keeps a dropped member's place for 10 s.
  net::RoomHostConfig rooms = [] {
    net::RoomHostConfig c;
    c.graceSeconds = 10;
    return c;
  }();
  // Holds the key pair that passwords are sealed to (kKeyFile), made at the first start. Empty:
  // a new pair in memory for each run (tests).
  std::filesystem::path dataDir;

  // Per connection. Meant to stop floods, not players: a client that needs more is broken.
  double messagesPerSecond = 200;
  double messageBurst = 400;
  double bytesPerSecond = 128 * 1024;
  double byteBurst = static_cast<double>(net::limits::kMessage);  // one message of the largest size
  double floodCutoffSeconds = 3;  // dropping that long without a one-second pause cuts it off
  double helloTimeoutSeconds = 5;  // connections without a hello hold a share of the slots
  DatagramFilterConfig datagrams{};  // connection requests and what ENet would drop unseen
  double burstLogSeconds = 1;        // at most one warning about dropped traffic this often
  LoadMeterConfig load{};            // above its share newcomers hear "The server is busy; ..."
  size_t maxQueuedBytes = 1024 * 1024;  // sent but not yet through to the client

  // ENet's peer timeout: unanswered traffic for this long and the peer is gone.
  uint32_t peerTimeoutMinimumMs = 5000;
  uint32_t peerTimeoutMaximumMs = 15000;

  double statusIntervalSeconds = 5;  // 0: no status lines
  std::string name = "server";       // in its log lines: "lobby", "worker 2"
  // Runs on the server's own thread about ten times a second (a worker's report to the directory).
  std::function<void()> housekeeping;
};

// Counts since the server started.
struct RoomServerStats {
  size_t clients = 0;  // connected and not being closed
  size_t rooms = 0;
  uint64_t connections = 0;  // accepted
  uint64_t messagesIn = 0;   // handed to the room logic
  uint64_t messagesOut = 0;  // one per recipient
  uint64_t malformed = 0;    // refused by the decoder or oversized
  uint64_t wrongChannel = 0; // a reliable message on the unreliable channel
  uint64_t throttled = 0;    // over a connection's budget
  uint64_t refused = 0;      // well-formed but not allowed (the room logic's count)
  uint64_t unsendable = 0;   // messages the encoder refused; nobody got them
  uint64_t cutOffFlooding = 0;
  uint64_t cutOffSlow = 0;
  uint64_t cutOffSilent = 0;  // no hello in time
  uint64_t turnedAwayFull = 0;
  uint64_t timedOut = 0;  // gone without a goodbye
  size_t handshakes = 0;    // ENet handshakes started and not finished
  size_t withoutHello = 0;  // connected, no hello yet
  double load = 0;           // the smoothed share of the thread's time spent working
  bool busy = false;         // refusing hellos and new rooms
  uint64_t refusedBusy = 0;  // hellos and new rooms refused while busy
  uint64_t ticketsRefused = 0;  // forged, expired or replayed room tickets
  size_t away = 0;              // members whose link dropped, in their grace period
  uint64_t resumed = 0;         // members back in their room on a new link
  uint64_t turns = 0;
  double workSeconds = 0;    // of all turns together
  DatagramCounts datagrams;  // dropped before ENet saw them
};

inline constexpr std::string_view kKeyFile = "server-key";

class RoomServerError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class RoomServer {
 public:
  // Binds at once; throws RoomServerError with a sentence for the operator.
  explicit RoomServer(RoomServerConfig config);
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  uint16_t port() const { return port_; }
  const RoomServerConfig& config() const { return config_; }

  // One turn: waits up to `wait` for traffic, handles what arrived, flushes.
  void Poll(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Turns until Stop() (or the time is up); returns at once when stopped already.
  void Run();
  void RunFor(std::chrono::milliseconds duration);
  // Safe from any thread and from a signal handler.
  void Stop() { stop_.store(true, std::memory_order_relaxed); }
  bool stopping() const { return stop_.load(std::memory_order_relaxed); }
  // Tells every client, waits up to `grace` for them to acknowledge, then lets go of the
  // port. The destructor does the same without waiting.
  void Shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

  // A snapshot from the end of the last turn; safe from any thread.
  RoomServerStats stats() const;
  // The room logic, for tests that look inside; only from the server's own thread.
  net::RoomHost& host() { return *host_; }

 private:
  struct Bucket {
    double tokens = 0;
    double last = 0;
  };
  struct Connection {
    net::ConnectionId id = 0;
    _ENetPeer* peer = nullptr;
    std::string address;
    double connectedAt = 0;
    Bucket messages;
    Bucket bytes;
    double streakStart = -1;  // dropping since
    double lastDrop = -1;
    bool inRoomHost = false;
    bool greeted = false;
    bool closing = false;
    double closeDeadline = 0;
    bool sentSinceCheck = false;
  };

  double Now() const;
  void Handle(_ENetEvent& e);
  void OnConnect(_ENetPeer* peer);
  void OnReceive(Connection& c, uint8_t channel, std::span<const uint8_t> bytes);
  void OnGone(_ENetPeer* peer, uint32_t data);
  bool Admit(Connection& c, size_t bytes, double now);
  void NoteDrop(Connection& c, double now);
  void Broadcast(std::span<const net::ConnectionId> ids, const net::ServerMessage& message,
                 std::span<const uint8_t> encoded);
  bool SendOne(Connection& c, const net::ServerMessage& message);
  enum class Farewell {
    Tell,         // a Refused message with the reason goes first
    AlreadyTold,  // the room logic sent its own Refused
    DropQueued,   // what is queued can never get through; only ENet's disconnect code goes
  };
  void Close(Connection& c, net::DisconnectCode code, Farewell farewell = Farewell::Tell);
  void CloseDeferred();
  // Resuming members: the replay of what a lost link dropped, and the old link a resume replaced.
  void SendRaw(net::ConnectionId id, std::span<const uint8_t> bytes);
  void CloseTakenOver();
  void Housekeeping(double now);
  size_t QueuedBytes(const Connection& c) const;
  void Status(double now);
  void ReportDrops(double now);
  void NoteTurn(std::chrono::steady_clock::duration work, std::chrono::steady_clock::time_point end);
  static int Intercept(ENetHost* host, ENetEvent* event);
  void Publish();
  Connection* Find(net::ConnectionId id);
  Connection* Find(_ENetPeer* peer);

  RoomServerConfig config_;
  _ENetHost* enet_ = nullptr;
  uint16_t port_ = 0;
  std::unique_ptr<net::RoomHost> host_;
  std::unique_ptr<DatagramFilter> filter_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastTurn_{};  // when Poll last read the socket
  std::chrono::steady_clock::time_point turnEnded_{};
  LoadMeter load_;
  std::atomic<bool> stop_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "Stop() must be safe in a signal handler");

  std::unordered_map<net::ConnectionId, Connection> connections_;
  net::ConnectionId nextId_ = 1;
  size_t open_ = 0;                         // connections not being closed
  std::vector<net::ConnectionId> toClose_;  // refused by the room logic, closed after its call
  std::vector<net::ConnectionId> takenOver_;  // replaced by a resume, closed after the room logic's call
  std::vector<uint8_t> buffer_;
  net::ClientMessage decoded_;
  std::string decodeError_;
  std::string encodeError_;
  bool socketFailed_ = false;

  RoomServerStats stats_;
  RoomServerStats lastStatus_;
  double lastStatusAt_ = 0;
  double nextStatus_ = 0;
  double nextHousekeeping_ = 0;
  RoomServerStats lastDropReport_;
  double lastDropReportAt_ = 0;
  double nextDropReport_ = 0;
  mutable std::mutex publishedMutex_;
  RoomServerStats published_;
};

}  // namespace bl::server
