#pragma once
// One game client of a load room: a world with a network service over ENet to the room
// server, and the probe object that every client of the room has.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/World.h"
#include "platform/net/EnetLink.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "tools/load/CallLedger.h"
#include "tools/load/LoadClock.h"
#include "tools/load/PacedClient.h"

namespace bl::load {

class RoomClient final : public PacedClient, private net::NetworkCallbacks {
 public:
  RoomClient(size_t index, int member, const net::ServerAddress& server, const net::EnetLinkOptions& link,
             LoadTally& tally, const Window& window, const LoadClock& clock);
  ~RoomClient() override;

  int socketHandle() const override { return link_->socketHandle(); }
  void Send(int64_t nowUs) override;
  void Service() override { world_->Step(); }

  net::NetworkService& service() const { return *service_; }
  int member() const { return ledger_.member(); }
  size_t index() const { return index_; }
  // The last refusal or disconnection this client heard, for the operator; empty when none.
  const std::string& failure() const { return failure_; }

  // The call as it goes to the server and as the server relays it, in bytes.
  static size_t SendBytes();
  static size_t RelayBytes();

 private:
  void OnDisconnected(const std::string& cause) override { failure_ = cause; }
  void OnCreateRoomFailed(const std::string& message) override { failure_ = message; }
  void OnJoinRoomFailed(const std::string& message, net::JoinRefusal) override { failure_ = message; }

  size_t index_;
  std::unique_ptr<World> world_;
  net::EnetLink* link_ = nullptr;  // owned by the service
  net::NetworkService* service_ = nullptr;
  net::NetworkView* view_ = nullptr;
  CallLedger ledger_;
  std::string failure_;
  net::Subscription subscription_;
};

}  // namespace bl::load
