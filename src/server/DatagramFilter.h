#pragma once
// What the room server looks at before ENet does: every datagram passes here first (ENet's
// intercept hook). Datagrams ENet would drop anyway are counted by kind, and connection requests
// are checked before they take a slot: per source address, in all, and against the share of
// slots that handshakes nobody finished may hold. A handshake that is not finished in a short
// time is dropped, and its source waits longer before the next one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <enet/enet.h>

namespace bl::server {

struct DatagramFilterConfig {
  double requestsPerSecond = 500;   // new connection requests from everybody together
  double requestBurst = 500;
  double sourceIntervalSeconds = 1;  // one new request per source address (IP and port) this often
  double handshakeSeconds = 2;       // an unfinished handshake is dropped after this
  double roundTripSeconds = 0.25;    // younger handshakes may still finish: they never make room
  double unverifiedShare = 0.25;     // of the slots, for handshakes and connections without a hello
  size_t minUnverifiedSlots = 32;    // a small server still takes a party that connects at once
  double firstBlockSeconds = 2;      // a source that left a handshake unfinished waits this long,
  double maxBlockSeconds = 60;       // doubling with every further one, up to this
};

// Since the server started.
struct DatagramCounts {
  uint64_t tooShort = 0;           // shorter than ENet's header
  uint64_t stray = 0;              // for no peer, or for a peer of another address or session
  uint64_t badRequests = 0;        // to no peer but not a well-formed connection request
  uint64_t refusedRequests = 0;    // connection requests over a limit or with no slot left
  uint64_t handshakesDropped = 0;  // unfinished handshakes dropped (too old, or to make room)
  uint64_t dropped() const { return tooShort + stray + badRequests + refusedRequests + handshakesDropped; }
};

class DatagramFilter {
 public:
  // `slots` is the ENet host's peer count.
  DatagramFilter(DatagramFilterConfig config, size_t slots);

  // ENet's intercept: true drops the datagram in host->receivedData, false hands it on to ENet.
  bool Drop(ENetHost& host, double now);
  // Drops handshakes older than their life; returns how many are open.
  size_t Housekeeping(ENetHost& host, double now);
  // A handshake finished: its source is in good standing again.
  void Finished(const ENetAddress& address);
  // Connections that finished the handshake but have not said hello; they share the slots.
  void SetWithoutHello(size_t count) { withoutHello_ = count; }

  size_t unverifiedSlots() const { return unverifiedSlots_; }
  const DatagramCounts& counts() const { return counts_; }
  // The source of the last datagram dropped, for the operator's log.
  const ENetAddress& lastDropped() const { return lastDropped_; }

 private:
  struct Source {
    uint64_t key = 0;  // 0: unused
    double admittedAt = -1e9;
    double blockedUntil = 0;
    uint32_t strikes = 0;
  };
  bool Refuse(uint64_t& counter, const ENetAddress& from);
  bool CheckRequest(ENetHost& host, const ENetAddress& from, uint32_t connectId, double now);
  Source& SourceOf(const ENetAddress& address);
  void DropHandshake(ENetPeer& peer, double now);

  DatagramFilterConfig config_;
  size_t unverifiedSlots_;
  size_t withoutHello_ = 0;
  double tokens_;
  double refilledAt_ = 0;
  std::vector<double> handshakeSince_;  // by peer index; set when a request is let through
  // Direct-mapped: a flood from many addresses overwrites entries but never grows the table.
  std::array<Source, 4096> sources_{};
  DatagramCounts counts_;
  ENetAddress lastDropped_{};
};

}  // namespace bl::server
