#pragma once
// The figures of one run, as one JSON object and as one line for a person.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/load/LatencyStats.h"
#include "tools/load/ThreadWatch.h"

namespace bl::load {

// What the room server counted over the run, when it ran in this process.
struct ServerCounts {
  uint64_t messagesIn = 0;
  uint64_t messagesOut = 0;
  uint64_t overBudget = 0;
  uint64_t malformed = 0;
  uint64_t cutOff = 0;
  uint64_t lost = 0;
  uint64_t refusedBusy = 0;  // hellos and new rooms
};

// The CPU time the servers spent over the measured window: the one in this process or the
// processes named.
struct ServerCpu {
  std::string of;  // "in-process", or "pid 123, pid 456"
  double seconds = 0;
};

// A server process the tool started, and how it ended.
struct SpawnedServer {
  std::string command;
  int pid = 0;
  std::string end;  // empty: it stopped when asked
};

struct LoadResult {
  std::string transport;  // "room server" or "enet echo"
  std::string server;     // where it ran
  size_t clients = 0;     // driven: those of the rooms that got in
  size_t rooms = 0;
  size_t roomsOffered = 0;
  double ramp = 0;              // seconds over which the rooms came in; 0: all before sending
  bool rampIntoWindow = false;  // it took longer than planned, into the measured window
  size_t clientsRefused = 0;    // clients the server refused (their rooms stayed out)
  std::string refusal;          // what the first of them heard
  double hz = 0;
  double seconds = 0;
  double warmup = 0;
  int threads = 1;  // client threads, of every load process
  int processes = 1;
  size_t sendBytes = 0;        // one call on the wire, client to server
  size_t relayBytes = 0;       // one delivery on the wire, server to client
  double targetPerSecond = 0;  // calls the clients were asked to send
  uint64_t sent = 0;
  uint64_t delivered = 0;
  uint64_t expected = 0;
  uint64_t outOfOrder = 0;
  uint64_t unreadable = 0;
  size_t clientsLeft = 0;  // clients no longer in their room at the end
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
  size_t samples = 0;
  std::optional<ServerCounts> serverCounts;
  std::optional<ServerCpu> serverCpu;
  std::vector<SpawnedServer> spawned;
};

// What another load process of the run hands back: its figures, every latency sample behind
// them, and its threads' shares of the window (whether its clients had the CPUs they needed).
struct LoadShare {
  LoadResult result;
  LatencyStats latency;
  std::vector<ThreadUsage> threadUsage;
};

// Sets the sample count, percentiles and maximum from every sample of the run.
void SetLatency(LoadResult& result, LatencyStats& latency);
// The other load processes' figures added to this one's (whose samples are latency): the
// counts add up, and the percentiles are taken again over the samples of all.
void AddShares(LoadResult& result, LatencyStats latency, std::span<const LoadShare> shares);

using LoadAverage = std::array<double, 3>;
LoadAverage ReadLoadAverage();

nlohmann::json ToJson(const LoadResult& result);
std::string HumanLine(const LoadResult& result);

}  // namespace bl::load
