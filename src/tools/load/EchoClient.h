#pragma once
// A bare ENet client of the echo server: the same host settings and the same polling as the
// game's ENet link, packets of the same size, and nothing else.
#include <cstdint>
#include <vector>

#include "tools/load/CallLedger.h"
#include "tools/load/LoadClock.h"
#include "tools/load/PacedClient.h"

struct _ENetHost;
struct _ENetPeer;

namespace bl::load {

class EchoClient final : public PacedClient {
 public:
  EchoClient(int member, uint16_t port, size_t sendBytes, LoadTally& tally, const Window& window,
             const LoadClock& clock);
  ~EchoClient() override;
  EchoClient(const EchoClient&) = delete;
  EchoClient& operator=(const EchoClient&) = delete;

  int socketHandle() const override;
  void Send(int64_t nowUs) override;
  void Service() override;
  bool connected() const { return connected_; }

 private:
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  std::vector<uint8_t> packet_;
  std::vector<uint8_t> received_;
  CallLedger ledger_;
  const LoadClock& clock_;
};

}  // namespace bl::load
