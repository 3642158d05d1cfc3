// What the server does at its edges: bad packets, floods, silent and vanished peers, a full
// house, shutdown, and the room password.
#include <thread>

#include <gtest/gtest.h>

#include "integration/LogText.h"
#include "integration/LoopbackFixture.h"
#include "platform/engine/Log.h"

namespace bl::test {
namespace {

// Each test sets up a loopback server, drives it with full clients or with raw ones that send
// hand-made bytes, and pumps until a counter or a client's log shows the outcome. Tests that need
// other limits start the server again with their own config before anybody joins. The server's
// stats tell which rule ended a connection, and the players' heard lines tell what the room
// noticed. Counters placed in several worlds under this one view id are the same object to the
// network, so a call sent from one lands in the others' logs.
constexpr int32_t kSceneView = 7;

std::vector<uint8_t> Bytes(const net::ClientMessage& m) { return net::Encode(m); }

// The sender has not said hello when the bad packets go out. The valid hello at the end, on the
// same connection, is answered with a welcome, which shows that none of them cost it the link.
TEST_F(Loopback, MalformedPacketsAreCountedAndDroppedAndTheSenderCarriesOn) {
  RawClient& raw = AddRaw();
  const net::Hello hello{net::kProtocolVersion, "1.0", "local", ""};
  std::vector<uint8_t> truncated = Bytes(hello);
  truncated.pop_back();
  std::vector<uint8_t> trailing = Bytes(hello);
  trailing.push_back(0);
  // The last byte goes from 0 to 100 and 100 characters follow, so length and content agree and
  // the packet is complete. Only the bound on the nick name can reject it.
  std::vector<uint8_t> longNick = Bytes(hello);  // ends with the empty nick name's length
  longNick.back() = 100;
  longNick.insert(longNick.end(), 100, 'x');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t channel;
  };
  const std::vector<Case> cases = {
      {"empty", {}, net::kReliableChannel},
      {"unknown type", {250, 1, 2, 3}, net::kReliableChannel},
      {"truncated", truncated, net::kReliableChannel},
      {"bytes left over", trailing, net::kReliableChannel},
      {"nick name over its bound", longNick, net::kReliableChannel},
      {"reliable message on the unreliable channel", Bytes(net::JoinLobby{}), net::kUnreliableChannel},
  };
  // Packets go one at a time, each waited for before the next, so that a failure names its own
  // case. The two counters are summed because a packet may land in either; after the third case
  // the sum must be 3.
  uint64_t expected = 0;
  for (const Case& k : cases) {
    raw.SendBytes(k.bytes, k.channel, k.channel == net::kReliableChannel);
    ++expected;
    EXPECT_TRUE(PumpUntil([&] { return server().stats().malformed + server().stats().wrongChannel == expected; }))
        << k.what;
  }
  EXPECT_EQ(server().stats().messagesIn, 0u);
  raw.Send(hello);
  ASSERT_TRUE(PumpUntil([&] { return raw.Count<net::Welcome>() == 1; }));
  EXPECT_FALSE(raw.disconnected);
  // Of the six cases, the five sent on the reliable channel count as malformed. The sixth is well
  // formed and is rejected for its channel alone.
  EXPECT_EQ(server().stats().malformed, cases.size() - 1);
  EXPECT_EQ(server().stats().wrongChannel, 1u);
}

// A room of two with a linked counter in each world. The counters are owned by the worlds, and the
// pointers here serve to send from the first and read the log of the second.
struct Flood : Loopback {
  std::vector<Counter*> counters;
  void SetUp() override {
    FillRoom(2);
    for (size_t i = 0; i < 2; ++i) counters.push_back(&AddSceneCounter(world(i), kSceneView));
  }
};

TEST_F(Flood, AFloodingClientIsCutOffWhileItsRoomMatesPlayOn) {
  // The argument 1 marks a flooder's call. The mates' calls carry 1001 and up, so the receiver's
  // log can be split by value later.
  const net::ClientMessage call = net::RemoteCall{kSceneView, "AddNetwork", net::RpcTarget::Others, 0, {int32_t{1}}};
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>(int)> packet;
  };
  const std::vector<Case> cases = {
      {"valid calls", [&](int) { return Bytes(call); }},
      {"garbage",
       [](int n) {
         // The first byte, where the message type stands, cycles through 200 to 249: n = 49 gives
         // 249 and n = 50 gives 200 again.
         return std::vector<uint8_t>{uint8_t(200 + n % 50), uint8_t(n), 0xFF, 0x7F};
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Both cases share one server and one pair of mates. The logs are emptied and the cut-off
    // count is noted, so that the second case measures only its own flood.
    for (Counter* c : counters) c->log.clear();
    const uint64_t cutBefore = server().stats().cutOffFlooding;
    RawClient& flooder = GreetedRaw();
    flooder.Send(net::JoinRoom{"Alpha", {}});
    ASSERT_TRUE(PumpUntil([&] { return flooder.Count<net::RoomJoined>() == 1; }));
    // Taken from the join reply, because each case brings a new flooder and the leave notice below
    // is matched by actor number.
    const int32_t flooderActor = flooder.Last<net::RoomJoined>()->localActor;

    int sent = 0;
    int32_t mateCalls = 0;
    auto started = std::chrono::steady_clock::now();
    enet().everyTurn = [&] {
      if (flooder.disconnected) return;
      for (int i = 0; i < 20; ++i) flooder.SendBytes(k.packet(sent++));
      // With 20 packets a turn, this holds on every tenth turn: at 200 sent the mate calls with
      // 1001, at 400 with 1002, and it stops after 30 calls.
      if (sent % 200 == 0 && mateCalls < 30) {  // the mates keep playing meanwhile
        std::vector<Value> args{int32_t{1000 + ++mateCalls}};
        counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, args);
      }
    };
    ASSERT_TRUE(PumpUntil([&] { return flooder.disconnected; }, 6s));
    double flooded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The callback refers to locals of this pass, so it is removed before they go out of scope.
    enet().everyTurn = nullptr;
    EXPECT_EQ(flooder.disconnectCode, static_cast<uint32_t>(net::DisconnectCode::Flooding));
    ASSERT_NE(flooder.Last<net::Refused>(), nullptr);
    EXPECT_EQ(flooder.Last<net::Refused>()->reason, net::DisconnectSentence(net::DisconnectCode::Flooding));
    EXPECT_EQ(server().stats().cutOffFlooding, cutBefore + 1);

    const std::string gone = "gone " + std::to_string(flooderActor);
    // The log is counted only after both mates have heard the flooder leave, when its stay in the
    // room is over.
    ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw(gone) && heard(1).Saw(gone); }));
    std::vector<int32_t> fromMate, fromFlooder;
    for (int32_t v : counters[1]->log) (v > 1000 ? fromMate : fromFlooder).push_back(v);
    ASSERT_GT(mateCalls, 0);
    EXPECT_EQ(fromMate.size(), static_cast<size_t>(mateCalls));
    // Values must run 1001, 1002 and so on without a gap, so a lost, repeated or reordered mate
    // call fails here even if the total is right.
    for (size_t i = 0; i < fromMate.size(); ++i) EXPECT_EQ(fromMate[i], 1001 + static_cast<int32_t>(i));
    // No more got through than the budget allows: the burst and the sustained rate.
    const auto& cfg = server().config();
    // The time runs from before the first flood packet until the client sees the cut, so the bound
    // errs on the generous side. For instance, a burst of 100 and 50 messages a second would allow
    // 200 calls in 2 s.
    EXPECT_LE(static_cast<double>(fromFlooder.size()), cfg.messageBurst + cfg.messagesPerSecond * flooded);
    EXPECT_TRUE(service(0).InRoom());
    EXPECT_TRUE(service(1).InRoom());
  }
  EXPECT_GT(server().stats().throttled, 0u);
  EXPECT_GT(server().stats().malformed, 0u);  // the garbage that fitted in the budget
}

TEST_F(Loopback, AClientThatStopsReadingIsCutOffWhenItFallsTooFarBehind) {
  auto config = TestServerConfig();
  // Small enough for the 300 calls below to overflow it: at 14 bytes each they already make 4200,
  // against a limit of 4096.
  config.maxQueuedBytes = 4 * 1024;
  config.peerTimeoutMinimumMs = 5000;  // so that the backlog, not the timeout, ends it
  config.peerTimeoutMaximumMs = 10000;
  StartServer(config);
  FillRoom(2);
  Counter& sender = AddSceneCounter(world(0), kSceneView);
  RawClient& slow = GreetedRaw();
  slow.Send(net::JoinRoom{"Alpha", {}});
  ASSERT_TRUE(PumpUntil([&] { return slow.Count<net::RoomJoined>() == 1; }));
  // Paused only after the join has been confirmed; otherwise it might never become a member to
  // whom the room's calls are relayed.
  slow.paused = true;
  for (int32_t n = 0; n < 300; ++n) {
    std::vector<Value> args{n};
    sender.view().Rpc("AddNetwork", net::RpcTarget::Others, args);
  }
  ASSERT_TRUE(PumpUntil([&] { return server().stats().cutOffSlow == 1; }));
  // FillRoom's two players are actors 1 and 2, so the slow client is 3.
  EXPECT_TRUE(PumpUntil([&] { return heard(0).Saw("gone 3") && heard(1).Saw("gone 3"); }));
  EXPECT_TRUE(service(1).InRoom());
}

TEST_F(Loopback, AClientKilledWithoutGoodbyeTimesOutAndItsObjectsGo) {
  FillRoom(3);
  SceneObject* made = service(1).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(made, nullptr);
  // The id is copied out because the object belongs to the world that is dropped below; from here
  // on the test looks it up by number in the other worlds.
  const int32_t id = made->GetComponent<net::NetworkView>()->viewId();
  // Both survivors must have the object first, or the null checks at the end would pass for one
  // that had never arrived.
  ASSERT_TRUE(PumpUntil([&] { return service(0).FindView(id) && service(2).FindView(id); }));

  Drop(world(1));
  ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw("gone 2") && heard(2).Saw("gone 2"); }, 5s));
  EXPECT_EQ(service(0).FindView(id), nullptr);
  EXPECT_EQ(service(2).FindView(id), nullptr);
  EXPECT_EQ(service(0).members().size(), 2u);
  EXPECT_EQ(server().stats().timedOut, 1u);
  EXPECT_EQ(server().stats().clients, 2u);
}

TEST_F(Loopback, AnOversizedMessageNeverReachesTheRoom) {
  FillRoom(1);
  Counter& counter = AddSceneCounter(world(0), kSceneView);
  RawClient& big = GreetedRaw();
  big.Send(net::JoinRoom{"Alpha", {}});
  ASSERT_TRUE(PumpUntil([&] { return big.Count<net::RoomJoined>() == 1; }));
  // Taken after the join, so the hello and the join request are already in it and any later rise
  // would come from the two calls below.
  const uint64_t in = server().stats().messagesIn;
  std::vector<uint8_t> huge = Bytes(net::RemoteCall{kSceneView, "AddNetwork", net::RpcTarget::Others, 0, {int32_t{1}}});
  // One byte over the limit, padded with zeros behind a valid call. The call with 2 that follows
  // is valid and small, yet it must not be counted either, since it waits behind this one.
  huge.resize(net::limits::kMessage + 1, 0);
  big.SendBytes(huge);
  big.Send(net::RemoteCall{kSceneView, "AddNetwork", net::RpcTarget::Others, 0, {int32_t{2}}});
  // ENet refuses to reassemble it, so the sender's channel stalls until its connection dies.
  ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw("gone 2"); }, 6s));
  EXPECT_EQ(server().stats().messagesIn, in);
  EXPECT_TRUE(counter.log.empty());
  EXPECT_TRUE(service(0).InRoom());
}

TEST_F(Loopback, AConnectionThatSaysNoHelloIsClosed) {
  auto config = TestServerConfig();
  config.helloTimeoutSeconds = 0.3;
  StartServer(config);
  // AddRaw connects without greeting, unlike GreetedRaw, so the server's 0.3 s wait for a hello
  // runs out.
  RawClient& silent = AddRaw();
  ASSERT_TRUE(PumpUntil([&] { return silent.disconnected; }));
  EXPECT_EQ(silent.disconnectCode, static_cast<uint32_t>(net::DisconnectCode::NoHello));
  ASSERT_NE(silent.Last<net::Refused>(), nullptr);
  EXPECT_EQ(server().stats().cutOffSilent, 1u);
}

TEST_F(Loopback, AFullServerTurnsNewcomersAwayPolitely) {
  auto config = TestServerConfig();
  config.maxClients = 2;
  StartServer(config);
  Connected("A");
  Connected("B");
  World& third = Add("C");
  ASSERT_TRUE(PumpUntil([&] { return !HeardBy(third).lines.empty(); }));
  EXPECT_EQ(HeardBy(third).lines.back(), "disconnected: The server is full; try again later.");
  EXPECT_EQ(server().stats().turnedAwayFull, 1u);

  service(0).Disconnect();  // A goes, with a goodbye
  // The server must have noticed A leave before C tries again, or C could be refused a second
  // time.
  ASSERT_TRUE(PumpUntil([&] { return server().stats().clients == 1; }));
  Service(third).Connect("1.0", "local");
  EXPECT_TRUE(PumpUntil([&] { return Service(third).IsConnected(); }));
}

TEST_F(Loopback, AServerOnItsOwnThreadStopsAndTellsEveryClient) {
  FillRoom(2);
  Counter& a = AddSceneCounter(world(0), kSceneView);
  Counter& b = AddSceneCounter(world(1), kSceneView);
  RawClient& raw = GreetedRaw();
  // Set before the thread starts, so that from then on the server's turns belong to Run and the
  // test's pump serves just the clients.
  enet().serverOnItsOwnThread = true;
  // Run returns after Stop is called from the test's thread, and Shutdown then follows on the
  // loop's own thread with up to 2 s to finish.
  std::thread loop([&] {
    server().Run();
    server().Shutdown(2000ms);
  });
  std::vector<Value> args{int32_t{5}};
  a.view().Rpc("AddNetwork", net::RpcTarget::Others, args);
  EXPECT_TRUE(PumpUntil([&] { return b.count == 5; }));
  EXPECT_EQ(server().stats().clients, 3u);

  server().Stop();
  const std::string told = "disconnected: The server is shutting down.";
  // The clients are pumped while the server shuts down, and the join comes after. Joining first
  // would leave them unserved while the server is trying to tell them.
  EXPECT_TRUE(PumpUntil([&] { return heard(0).Saw(told) && heard(1).Saw(told) && raw.disconnected; }));
  loop.join();
  // Said twice: in a message, and in ENet's disconnect for when the message is lost.
  ASSERT_NE(raw.Last<net::Refused>(), nullptr);
  EXPECT_EQ(raw.Last<net::Refused>()->reason, "The server is shutting down.");
  EXPECT_EQ(raw.disconnectCode, static_cast<uint32_t>(net::DisconnectCode::ShuttingDown));
  EXPECT_FALSE(service(0).IsConnected());
  EXPECT_FALSE(heard(0).Saw("gone 2"));  // told before anybody left a room
}

TEST_F(Loopback, AnUnreachableServerIsReportedToThePlayer) {
  // Read while the server still exists; the client below needs the port after it has gone.
  const uint16_t port = server().port();
  enet().StopServer();  // nothing listens there now
  World world;
  world.AddService<net::NetworkService>(
      world, std::make_unique<net::EnetLink>(net::ServerAddress{"127.0.0.1", port}, net::EnetLinkOptions{200, 400}));
  net::NetworkService& s = *net::NetworkService::Of(world);
  Heard heard{s};
  ASSERT_TRUE(s.Connect("1.0", "local"));
  auto end = std::chrono::steady_clock::now() + 5s;
  // This world is not one of the fixture's, so it is stepped by hand, for 5 s at most.
  while (heard.lines.empty() && std::chrono::steady_clock::now() < end) {
    world.Step();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(heard.lines.size(), 1u);
  EXPECT_EQ(heard.lines[0], "disconnected: The server of the region \"local\" could not be reached.");
  EXPECT_EQ(s.state(), net::ClientState::Disconnected);
}

TEST_F(Loopback, ThePasswordIsNeverListedRelayedOrLogged) {
  // Held by pointer so that the capture can be ended in mid-test, once its text has been copied.
  auto logged = std::make_unique<LogText>();
  World& browser = Connected("Browser");
  World& maker = Connected("Maker");
  World& joiner = Connected("Joiner");
  Service(browser).JoinLobby();
  ASSERT_TRUE(PumpUntil([&] { return Service(browser).InLobby(); }));
  net::RoomOptions options;
  options.properties = {{"password", std::string("hunter2")}, {"map", std::string("SUBURBAN HOUSE")}};
  // The password is deliberately named as a key to show in the lobby, so the check on the
  // browser's list fails unless the server leaves it out. The map is an ordinary key beside it.
  options.lobbyKeys = {"password", "map"};
  Service(maker).CreateRoom("Den", options);
  ASSERT_TRUE(PumpUntil([&] { return HeardBy(browser).Saw("rooms: Den/1"); }));
  // The wrong password comes first: its refusal proves that the server did receive the real one
  // and enforces it, although no client is ever shown it.
  Service(joiner).JoinRoom("Den", "hunter3");
  ASSERT_TRUE(PumpUntil([&] { return HeardBy(joiner).Saw("join failed: Wrong password."); }));
  Service(joiner).JoinRoom("Den", "hunter2");
  ASSERT_TRUE(PumpUntil([&] { return Service(joiner).InRoom() && Service(maker).members().size() == 2; }));

  const std::string text = logged->text();
  logged.reset();
  EXPECT_EQ(HeardBy(browser).lastList.at(0).lobbyProperties.count("password"), 0u);
  for (World* w : {&maker, &joiner}) EXPECT_EQ(Service(*w).currentRoom()->options.properties.count("password"), 0u);
  EXPECT_NE(text.find("Connection"), std::string::npos);  // the capture did hear the server
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
}

TEST_F(Loopback, TheStatusLineCountsClientsRoomsTrafficAndDrops) {
  LogText logged;
  auto config = TestServerConfig();
  config.statusIntervalSeconds = 0.2;
  StartServer(config);
  FillRoom(2);
  // This client never greets, so it supplies both the malformed packet and the "1 without hello"
  // among the three clients.
  AddRaw().SendBytes(std::vector<uint8_t>{250});
  ASSERT_TRUE(PumpUntil([&] { return server().stats().malformed == 1; }));
  // The one line of the interval in which the bad packet came.
  const std::string drops = "| dropped: 1 malformed, 0 wrong channel, 0 over budget | cut off: 0, lost: 0";
  ASSERT_TRUE(PumpUntil([&] { return logged.text().find(drops) != std::string::npos; }, 1s)) << logged.text();
  const std::string text = logged.text();
  const size_t end = text.find(drops);
  // Cuts out the line up to and including the bar that opens the drops text. With a newline at 10
  // and the match at 90 it takes 80 characters from 11. Without a newline, npos + 1 wraps to 0 and
  // the cut starts at the beginning of the text.
  const std::string line = text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
  EXPECT_NE(line.find("clients: 3 (1 without hello), rooms: 1 | in: "), std::string::npos) << line;
}

}  // namespace
}  // namespace bl::test
