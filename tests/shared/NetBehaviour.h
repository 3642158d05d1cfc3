#pragma once
// The fixture of the behaviour tests that run over every transport: clients with a record of
// what they heard, a room of N, and pumping until something holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetFixtures.h"
#include "shared/TestNetwork.h"

namespace bl::test {

// The clients of one network and the helpers the tests drive them with. NetBehaviour holds
// them for the tests of every transport; the ENet-only tests hold them too (Loopback).
class NetClients {
 protected:
  explicit NetClients(std::unique_ptr<TestNetwork> net) : net_(std::move(net)) {}

  // A client that starts connecting; client(i) in the order of adding.
  World& Add(const std::string& nick, const std::string& version = "1.0", const std::string& region = "local") {
    World& w = net_->AddClient(nick);
    clients_.push_back({&w, std::make_unique<Heard>(Service(w))});
    Service(w).Connect(version, region);
    return w;
  }
  // Connects and waits until the server welcomed it.
  World& Connected(const std::string& nick, const std::string& version = "1.0") {
    World& w = Add(nick, version);
    EXPECT_TRUE(PumpUntil([&] { return Service(w).state() == net::ClientState::ConnectedToMaster; })) << nick;
    return w;
  }
  // Clients P1..Pn in room "Alpha", created by the first; one at a time, so that actor
  // numbers follow the order of the clients on every transport.
  void FillRoom(int n, int32_t maxPlayers = 4) {
    for (int i = 0; i < n; ++i) Connected("P" + std::to_string(i + 1));
    net::RoomOptions options;
    options.maxPlayers = maxPlayers;
    service(0).CreateRoom("Alpha", options);
    ASSERT_TRUE(PumpUntil([&] { return service(0).InRoom(); }));
    for (size_t i = 1; i < static_cast<size_t>(n); ++i) {
      service(i).JoinRoom("Alpha");
      ASSERT_TRUE(PumpUntil([&] { return service(i).InRoom(); })) << i;
    }
    ASSERT_TRUE(PumpUntil([&] {
      for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        if (service(i).members().size() != static_cast<size_t>(n)) return false;
      return true;
    }));
  }
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = 3s) {
    return net_->PumpUntil(done, patience);
  }
  void Drop(World& client) { net_->Drop(client); }

  static net::NetworkService& Service(World& w) { return *net::NetworkService::Of(w); }
  World& world(size_t i) { return *clients_.at(i).world; }
  net::NetworkService& service(size_t i) { return Service(world(i)); }
  Heard& heard(size_t i) { return *clients_.at(i).heard; }
  Heard& HeardBy(const World& w) {
    for (const Client& c : clients_)
      if (c.world == &w) return *c.heard;
    throw std::logic_error("This world was not added through the fixture.");
  }
  TestNetwork& network() { return *net_; }

 private:
  struct Client {
    World* world;
    std::unique_ptr<Heard> heard;
  };
  std::unique_ptr<TestNetwork> net_;  // first in, last out: the records go before the worlds
  std::vector<Client> clients_;
};

// The tests of every transport: the binary's Transports() name them.
class NetBehaviour : public ::testing::TestWithParam<TransportParam>, public NetClients {
 protected:
  NetBehaviour() : NetClients(GetParam().make()) {}
};

inline std::string TransportName(const ::testing::TestParamInfo<TransportParam>& info) { return info.param.name; }

}  // namespace bl::test
