// Faults on the pair between the server's namespace and its players that loopback cannot
// have: loss, outages, floods from another address.
#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/CallStream.h"
#include "integration/ConnectFlood.h"
#include "integration/ServerInNamespace.h"

namespace bl::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kSceneView = 7;

// The game's own link timeouts: what a player on a bad line has.
class NetFaults : public ServerInNamespaceTest {
 protected:
  NetFaults() : ServerInNamespaceTest({}, net::EnetLinkOptions{}) {}
};

TEST_F(NetFaults, UnderTenPercentLossBothWaysEveryReliableCallArrivesOnceAndInOrder) {
  constexpr size_t kPlayers = 4;
  constexpr int32_t kCalls = 300;
  constexpr int32_t kStride = 10000;  // a call's value: its sender's index times this, plus its number
  FillRoom(kPlayers);
  std::vector<Counter*> counters;
  for (size_t i = 0; i < kPlayers; ++i) counters.push_back(&AddSceneCounter(world(i), kSceneView));

  ns->Lose(10);
  // 100 calls a second from each: half of what the server lets one connection send.
  for (int32_t n = 0; n < kCalls; ++n) {
    for (size_t i = 0; i < kPlayers; ++i) {
      std::vector<Value> args{static_cast<int32_t>(i) * kStride + n};
      ASSERT_TRUE(counters[i]->view().Rpc("AddNetwork", net::RpcTarget::All, args));
    }
    PumpFor(10ms);
  }
  const size_t everyCall = kPlayers * kCalls;  // its own, at once, and everybody else's
  const bool arrived = PumpUntil(
      [&] {
        for (Counter* c : counters)
          if (c->log.size() < everyCall) return false;
        return true;
      },
      15s);
  PumpFor(500ms);  // a call delivered twice would come in now
  const uint64_t dropped = ns->Dropped();
  RecordProperty("packetsDropped", std::to_string(dropped));
  EXPECT_GT(dropped, 0u) << "the loss was never in effect";

  for (size_t i = 0; i < kPlayers; ++i) {
    SCOPED_TRACE("client " + std::to_string(i + 1));
    EXPECT_TRUE(arrived) << counters[i]->log.size() << " of " << everyCall << " calls";
    std::vector<std::vector<int32_t>> bySender(kPlayers);
    for (int32_t v : counters[i]->log) bySender.at(static_cast<size_t>(v / kStride)).push_back(v % kStride);
    std::vector<int32_t> sent(kCalls);
    for (int32_t n = 0; n < kCalls; ++n) sent[static_cast<size_t>(n)] = n;
    for (size_t s = 0; s < kPlayers; ++s) EXPECT_EQ(bySender[s], sent) << "the calls of client " << s + 1;
    EXPECT_TRUE(service(i).InRoom());
    EXPECT_EQ(service(i).members().size(), kPlayers);
    for (const std::string& line : heard(i).lines)
      EXPECT_TRUE(line.rfind("gone", 0) != 0 && line.rfind("disconnected", 0) != 0) << line;
  }
}

TEST_F(NetFaults, CallsMadeDuringAnOutageShorterThanTheTimeoutArriveAfterItInOrder) {
  FillRoom(2);
  Counter& sender = AddSceneCounter(world(0), kSceneView);
  Counter& receiver = AddSceneCounter(world(1), kSceneView);
  auto call = [&](int32_t n) {
    std::vector<Value> args{n};
    ASSERT_TRUE(sender.view().Rpc("AddNetwork", net::RpcTarget::Others, args));
  };
  call(1);
  ASSERT_TRUE(PumpUntil([&] { return receiver.log.size() == 1; }));

  ns->Partition();
  const uint64_t droppedBefore = ns->Dropped();
  for (int32_t n = 2; n <= 20; ++n) {
    call(n);
    PumpFor(50ms);
  }
  // Well inside the game's 5 s timeout: nothing got through, and nobody gave up on anybody.
  EXPECT_EQ(receiver.log.size(), 1u);
  EXPECT_GT(ns->Dropped(), droppedBefore);
  ns->Heal();
  ASSERT_TRUE(PumpUntil([&] { return receiver.log.size() == 20; }, 5s)) << receiver.log.size() << " of 20 calls";
  for (size_t i = 0; i < receiver.log.size(); ++i) EXPECT_EQ(receiver.log[i], static_cast<int32_t>(i + 1));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(service(i).InRoom());
    EXPECT_FALSE(heard(i).Saw("gone 1") || heard(i).Saw("gone 2"));
  }
}

// Floods take seconds and need the server at full speed: not for the sanitizer pass. Unlike
// over loopback, the flood and the players come from different addresses, and the server is
// the binary with the settings an operator starts it with.
class SlowNetFaults : public NetFaults {
 protected:
  // Half-open connection requests from 600 sockets at the port, and garbage beside them, from
  // inside the server's namespace: 3.5 s at most; `over` is set once it is.
  std::jthread Flood(uint16_t port, std::atomic<bool>& over) {
    return std::jthread([this, port, &over] {
      ns->EnterOnThisThread();
      const sockaddr_in to = ns->Inside(port);
      ConnectFlood halfOpen(to, 600, 1000, 3500ms);
      std::mt19937 random(12);
      for (int batch = 0; batch < 35; ++batch) {
        std::vector<std::vector<uint8_t>> garbage(200);
        for (auto& d : garbage) {
          d.resize(1 + random() % 64);
          for (uint8_t& b : d) b = static_cast<uint8_t>(random());
        }
        SendDatagrams(to, garbage);
        std::this_thread::sleep_for(100ms);
      }
      halfOpen.Join();
      over = true;
    });
  }
  // The flooded server (of the process's lobby and workers) saw the flood for what it was, said
  // so under its own name, and said where it came from.
  void ExpectFloodSeenBy(const std::string& name) {
    EXPECT_TRUE(server->Running());
    const std::string from = "The last dropped datagram came from " + ns->insideAddress() + ":";
    auto seen = [&] {
      std::istringstream log(server->Output());
      for (std::string line; std::getline(log, line);)
        if (line.find("[" + name + "] In ") != std::string::npos && line.find(from) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(PumpUntil(seen, 2s)) << server->Output();
  }
};

TEST_F(SlowNetFaults, AFloodFromInsideTheServersNamespaceLeavesItsPlayersPlayingAndLetsANewcomerIn) {
  FillRoom(2);
  CallStream calls{&AddSceneCounter(world(0), kSceneView), &AddSceneCounter(world(1), kSceneView)};
  enet().everyTurn = SteadyCalls({&calls});

  std::atomic<bool> flooded{false};
  std::jthread flood = Flood(net::kDefaultPort, flooded);
  PumpFor(1000ms);  // the flood is in full swing
  World& late = Add("Late");
  EXPECT_TRUE(PumpUntil([&] { return Service(late).state() == net::ClientState::ConnectedToMaster; }, 2500ms));
  ASSERT_TRUE(PumpUntil([&] { return flooded.load(); }, 5s));
  enet().everyTurn = nullptr;

  ASSERT_TRUE(PumpUntil([&] { return calls.AllArrived(); }));
  EXPECT_TRUE(calls.InOrder());
  EXPECT_TRUE(service(0).InRoom() && service(1).InRoom());
  ExpectFloodSeenBy("lobby");
}

// A worker's port is as public as the lobby's: the flood there leaves that worker's rooms
// playing, and the other worker's, and a newcomer still follows its ticket there.
TEST_F(SlowNetFaults, AFloodAtARoomWorkersPortLeavesTheRoomsOfBothWorkersPlayingAndLetsANewcomerIntoOneThere) {
  FillRoom(2);
  Connected("P3");
  Connected("P4");
  service(2).CreateRoom("Bravo", net::RoomOptions{});
  ASSERT_TRUE(PumpUntil([&] { return service(2).InRoom(); })) << service(2).lastError();
  service(3).JoinRoom("Bravo");
  ASSERT_TRUE(PumpUntil([&] { return service(2).members().size() == 2; }));
  const uint16_t floodedPort = enet().PortOf(world(0));
  ASSERT_NE(floodedPort, net::kDefaultPort);
  ASSERT_NE(enet().PortOf(world(2)), floodedPort) << "the lobby put both rooms on one worker";
  CallStream alpha{&AddSceneCounter(world(0), kSceneView), &AddSceneCounter(world(1), kSceneView)};
  CallStream bravo{&AddSceneCounter(world(2), kSceneView), &AddSceneCounter(world(3), kSceneView)};
  enet().everyTurn = SteadyCalls({&alpha, &bravo});

  std::atomic<bool> flooded{false};
  std::jthread flood = Flood(floodedPort, flooded);
  PumpFor(1000ms);
  World& late = Add("Late");
  ASSERT_TRUE(PumpUntil([&] { return Service(late).state() == net::ClientState::ConnectedToMaster; }));
  Service(late).JoinRoom("Alpha");
  EXPECT_TRUE(PumpUntil([&] { return Service(late).InRoom(); }, 2500ms)) << Service(late).lastError();
  EXPECT_EQ(enet().PortOf(late), floodedPort);
  ASSERT_TRUE(PumpUntil([&] { return flooded.load(); }, 5s));
  enet().everyTurn = nullptr;

  for (const CallStream* calls : {&alpha, &bravo}) {
    EXPECT_TRUE(PumpUntil([&] { return calls->AllArrived(); }))
        << calls->receiver->log.size() << " of " << calls->calls << " calls";
    EXPECT_TRUE(calls->InOrder());
  }
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(service(i).InRoom()) << "client " << i + 1;
    for (const std::string& line : heard(i).lines)
      EXPECT_TRUE(line.rfind("gone", 0) != 0 && line.rfind("disconnected", 0) != 0) << line;
  }
  // The workers follow the lobby's port in order.
  ExpectFloodSeenBy("worker " + std::to_string(floodedPort - net::kDefaultPort));
}

}  // namespace
}  // namespace bl::test
