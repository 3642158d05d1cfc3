#pragma once
// The figures of one run, as one JSON object and as one line for a person.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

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

struct LoadResult {
  std::string transport;  // "room server" or "enet echo"
  std::string server;     // where it ran
  size_t clients = 0;  // driven: those of the rooms that got in
  size_t rooms = 0;
  size_t roomsOffered = 0;
  double ramp = 0;              // seconds over which the rooms came in; 0: all before sending
  bool rampIntoWindow = false;  // it took longer than planned, into the measured window
  size_t clientsRefused = 0;    // clients the server refused (their rooms stayed out)
  std::string refusal;          // what the first of them heard
  double hz = 0;
  double seconds = 0;
  double warmup = 0;
  int threads = 1;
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
};

using LoadAverage = std::array<double, 3>;
LoadAverage ReadLoadAverage();

nlohmann::json ToJson(const LoadResult& result);
std::string HumanLine(const LoadResult& result);

}  // namespace bl::load
