// Who the server lets in when it is attacked: a flood of half-open connection requests and
// datagrams ENet would drop unseen. Floods here are bounded in count and time.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <enet/enet.h>

#include <gtest/gtest.h>

#include "integration/ConnectFlood.h"
#include "integration/LogText.h"
#include "integration/LoopbackFixture.h"
#include "platform/net/RoomHost.h"

namespace bl::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSceneView = 7;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Floods take seconds and need a server at full speed: not for the sanitizer pass.
using SlowLoopback = Loopback;

TEST_F(SlowLoopback, APlayerConnectsThroughAHalfOpenFloodAndRoomsInPlayCarryOn) {
  // The usual number of slots: the flood has more sockets than the server has slots.
  auto config = TestServerConfig();
  config.maxClients = 512;
  StartServer(config);
  FillRoom(2);
  Counter& sender = AddSceneCounter(world(0), kSceneView);
  Counter& receiver = AddSceneCounter(world(1), kSceneView);
  int32_t calls = 0;
  int turns = 0;
  enet().everyTurn = [&] {
    if (++turns % 20 != 0) return;
    std::vector<Value> args{int32_t{++calls}};
    sender.view().Rpc("AddNetwork", net::RpcTarget::Others, args);
  };

  ConnectFlood flood(server().port(), 600, 1000, 3500ms);
  PumpFor(1000ms);  // the flood is in full swing
  const auto asked = Clock::now();
  World& late = Add("Late");
  ASSERT_TRUE(PumpUntil([&] { return Service(late).state() == net::ClientState::ConnectedToMaster; }, 2500ms))
      << "the flood sent " << flood.sent();
  const double waited = Seconds(Clock::now() - asked);
  RecordProperty("connectSeconds", std::to_string(waited));
  EXPECT_LT(waited, 2.0);
  while (flood.sent() < 3000) PumpFor(50ms);
  flood.Join();
  enet().everyTurn = nullptr;

  ASSERT_TRUE(PumpUntil([&] { return receiver.log.size() == static_cast<size_t>(calls); }));
  for (size_t i = 0; i < receiver.log.size(); ++i) ASSERT_EQ(receiver.log[i], static_cast<int32_t>(i + 1));
  EXPECT_TRUE(service(0).InRoom());
  EXPECT_TRUE(service(1).InRoom());
  const server::RoomServerStats s = server().stats();
  EXPECT_EQ(s.clients, 3u);
  EXPECT_EQ(s.timedOut, 0u);
  EXPECT_GT(s.datagrams.handshakesDropped, 0u);
  EXPECT_GT(s.datagrams.refusedRequests, 0u);
  EXPECT_LE(s.handshakes, server::DatagramFilter(config.datagrams, config.maxClients + 16).unverifiedSlots());
}

TEST_F(SlowLoopback, ABusyServerRefusesANewcomerWithItsReasonWhileItsRoomCarriesOn) {
  // Far lower than a real server's, so that a flood of garbage from one thread makes it busy.
  auto config = TestServerConfig();
  config.load.busyShare = 0.05;
  config.load.calmMargin = 0.03;
  config.load.smoothingSeconds = 0.2;
  StartServer(config);
  FillRoom(2);
  // On a thread of its own, its time is its own: the clients' turns do not count as its rest.
  enet().serverOnItsOwnThread = true;
  struct Loop {
    server::RoomServer& server;
    std::thread thread{[this] { server.Run(); }};
    ~Loop() {
      server.Stop();
      thread.join();
    }
  } loop{server()};
  Counter& sender = AddSceneCounter(world(0), kSceneView);
  Counter& receiver = AddSceneCounter(world(1), kSceneView);
  int32_t calls = 0;
  // By the clock, not by turns: a flooded server's turns are short, and the room's budget is not.
  auto nextCall = Clock::now();
  enet().everyTurn = [&] {
    if (Clock::now() < nextCall) return;
    nextCall += 20ms;
    std::vector<Value> args{int32_t{++calls}};
    sender.view().Rpc("AddNetwork", net::RpcTarget::Others, args);
  };

  // Datagrams too short for ENet: each costs the server a read and nothing else. At most 4 s
  // and 4 million of them, or until the test has seen what it needs.
  std::atomic<bool> enough{false};
  std::thread flood([port = server().port(), &enough] {
    const std::vector<std::vector<uint8_t>> batch(1000, std::vector<uint8_t>{0x01});
    const auto end = Clock::now() + 4s;
    for (int i = 0; i < 4000 && !enough && Clock::now() < end; ++i) SendDatagrams(port, batch);
  });
  const double idle = server().stats().load;
  const bool busy = PumpUntil([&] { return server().stats().busy; }, 3000ms);
  World& late = busy ? Add("Late") : world(0);
  const bool refused = busy && PumpUntil([&] { return Service(late).state() == net::ClientState::Disconnected; }, 2000ms);
  enough = true;
  flood.join();
  ASSERT_TRUE(busy) << "load " << server().stats().load << ", before the flood " << idle;
  RecordProperty("idleLoad", std::to_string(idle));
  ASSERT_TRUE(refused) << static_cast<int>(Service(late).state());
  EXPECT_EQ(Service(late).lastError(), net::kServerBusy);
  EXPECT_GE(server().stats().refusedBusy, 1u);

  // Once the flood is over, the server takes newcomers again.
  ASSERT_TRUE(PumpUntil([&] { return !server().stats().busy; }, 3000ms)) << "load " << server().stats().load;
  Service(late).Connect("1.0", "local");
  EXPECT_TRUE(PumpUntil([&] { return Service(late).state() == net::ClientState::ConnectedToMaster; }));
  enet().everyTurn = nullptr;
  // The room heard every call, in order, through all of it.
  ASSERT_TRUE(PumpUntil([&] { return receiver.log.size() == static_cast<size_t>(calls); }));
  for (size_t i = 0; i < receiver.log.size(); ++i) ASSERT_EQ(receiver.log[i], static_cast<int32_t>(i + 1));
  EXPECT_TRUE(service(0).InRoom() && service(1).InRoom());
  EXPECT_EQ(server().stats().timedOut, 0u);
}

TEST_F(SlowLoopback, DatagramsEnetWouldDropUnseenAreCountedByKindAndLoggedAtABoundedRate) {
  LogText logged;
  auto config = TestServerConfig();
  config.statusIntervalSeconds = 0.5;
  config.burstLogSeconds = 0.5;
  StartServer(config);
  FillRoom(2);
  std::vector<uint8_t> noChannels(4 + sizeof(ENetProtocolConnect), 0);
  noChannels[0] = 0x8F, noChannels[1] = 0xFF;  // to no peer, with a send time
  noChannels[4] = ENET_PROTOCOL_COMMAND_CONNECT;
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
    uint64_t server::DatagramCounts::*counter;
  };
  const std::vector<Case> cases = {
      {"one byte", {0x01}, &server::DatagramCounts::tooShort},
      {"a send time flagged but missing", {0x80, 0x00, 0x01}, &server::DatagramCounts::tooShort},
      {"a peer the server does not have", {0x0F, 0xA0, 1, 2, 3, 4}, &server::DatagramCounts::stray},
      {"a player's peer from another address", {0x00, 0x00, 1, 2, 3, 4}, &server::DatagramCounts::stray},
      {"to no peer and no request", {0x0F, 0xFF, 1, 2, 3, 4}, &server::DatagramCounts::badRequests},
      {"a connection request for no channels", noChannels, &server::DatagramCounts::badRequests},
  };
  for (const Case& k : cases) {
    const uint64_t before = server().stats().datagrams.*k.counter;
    SendDatagrams(server().port(), {k.datagram});
    EXPECT_TRUE(PumpUntil([&] { return server().stats().datagrams.*k.counter == before + 1; })) << k.what;
  }

  // Random garbage, as a flood sends it: every datagram is dropped and counted, none reaches a room.
  constexpr size_t kGarbage = 20000;
  std::mt19937 random(12);
  constexpr size_t kBatch = 1000;  // what the socket's buffer holds between two turns
  const uint64_t before = server().stats().datagrams.dropped();
  const auto started = Clock::now();
  for (size_t sent = 0; sent < kGarbage; sent += kBatch) {
    std::vector<std::vector<uint8_t>> garbage(kBatch);
    for (auto& d : garbage) {
      d.resize(1 + random() % 64);
      for (uint8_t& b : d) b = static_cast<uint8_t>(random());
    }
    SendDatagrams(server().port(), garbage);
    ASSERT_TRUE(PumpUntil([&] { return server().stats().datagrams.dropped() == before + sent + kBatch; }))
        << server().stats().datagrams.dropped() - before << " of " << sent + kBatch;
  }
  PumpFor(600ms);  // one more status line
  const double seconds = Seconds(Clock::now() - started);
  EXPECT_TRUE(service(0).InRoom() && service(1).InRoom());
  EXPECT_EQ(server().stats().messagesIn, 0u + server().host().stats().messagesIn);

  const std::string text = logged.text();
  EXPECT_NE(text.find("| before ENet: "), std::string::npos) << text;
  const size_t warnings = logged.Count("datagrams were dropped before ENet");
  EXPECT_GE(warnings, 1u);
  EXPECT_LE(static_cast<double>(warnings), 2 + (seconds + 3.0) / config.burstLogSeconds);  // the cases took up to 3 s
}

}  // namespace
}  // namespace bl::test
