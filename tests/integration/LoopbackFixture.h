#pragma once
// The ENet-only tests: the shared behaviour fixture's clients (tests/shared/NetBehaviour.h)
// on a real room server over loopback, with what only that has: the server's settings and
// counters, bare ENet peers, and real time.
#include <gtest/gtest.h>

#include "integration/EnetNetwork.h"
#include "shared/NetBehaviour.h"

namespace bl::test {

class Loopback : public ::testing::Test, public NetClients {
 protected:
  Loopback() : NetClients(std::make_unique<EnetNetwork>()) {}

  EnetNetwork& enet() { return static_cast<EnetNetwork&>(network()); }  // built so just above
  server::RoomServer& server() { return enet().server(); }
  // A server with other settings in place of the usual one; before any client comes.
  void StartServer(const server::RoomServerConfig& config) { enet().StartServer(config); }
  void PumpFor(std::chrono::milliseconds duration) { enet().PumpFor(duration); }

  // A raw client the server let in.
  RawClient& AddRaw() {
    RawClient& raw = enet().AddRaw();
    EXPECT_TRUE(PumpUntil([&] { return raw.connected; }));
    return raw;
  }
  // A raw client that said hello and was welcomed.
  RawClient& GreetedRaw() {
    RawClient& raw = AddRaw();
    raw.Send(net::Hello{net::kProtocolVersion, "1.0", "local", "Raw"});
    EXPECT_TRUE(PumpUntil([&] { return raw.Count<net::Welcome>() == 1; }));
    return raw;
  }
};

}  // namespace bl::test
