// Resuming a room member over a real room server on loopback: ENet drops what was in flight
// when a link times out, and the room replays it. Frame-exact cases: tests/platform/net/ResumeTest.cpp.
#include <algorithm>

#include "integration/ClusterNetwork.h"
#include "integration/LoopbackFixture.h"

namespace bl::test {
namespace {

// Gives the tests a server with a chosen grace period and a counter that clients 0 and 1 both
// hold. The counter logs the numbers sent to it, so a lost, doubled or reordered call shows in the
// log.
class ResumeOverEnet : public Loopback {
 protected:
  // Starts the server with this grace, so call it before any client joins.
  void WithGrace(double seconds) {
    server::RoomServerConfig config = TestServerConfig();
    config.rooms.graceSeconds = seconds;
    StartServer(config);
  }
  // Null while client i has no such view. Add uses the result unchecked, so it needs a view that
  // SpawnCounter has seen arrive.
  Counter* CopyOf(size_t i, int32_t viewId) {
    net::NetworkView* v = service(i).FindView(viewId);
    return v ? v->gameObject().GetComponent<Counter>() : nullptr;
  }
  int32_t SpawnCounter(size_t owner) {
    SceneObject* o = service(owner).Instantiate("Counter", glm::vec3(0), glm::quat(1, 0, 0, 0));
    // The function returns a value, so a fatal ASSERT cannot be used here; a failed spawn gives
    // view id 0 instead.
    EXPECT_NE(o, nullptr);
    const int32_t viewId = o ? o->GetComponent<net::NetworkView>()->viewId() : 0;
    EXPECT_TRUE(PumpUntil([&] {
      for (size_t i = 0; i < 2; ++i)
        if (!CopyOf(i, viewId)) return false;
      return true;
    }));
    return viewId;
  }
  void Add(size_t from, int32_t viewId, int32_t n) {
    // The target All includes the sender, so each call should appear in the log of both copies.
    const Value args[] = {n};
    CopyOf(from, viewId)->view().Rpc("AddNetwork", net::RpcTarget::All, args);
  }
};

TEST_F(ResumeOverEnet, AMemberCutOffForAWhileComesBackWithItsPlaceAndEveryCallOnce) {
  WithGrace(5);
  FillRoom(2);
  service(1).SetLocalProperties({{"team", int32_t{2}}});
  const int32_t viewId = SpawnCounter(1);
  // The property must have reached client 0 before the cut, or the check at the end would not show
  // that it was kept.
  ASSERT_TRUE(PumpUntil([&] { return service(0).FindMember(2)->properties.count("team") == 1; }));
  heard(0).lines.clear();
  heard(1).lines.clear();

  // The cut is half the grace of 5 s, so the member can return while its place is still held.
  enet().Cut(world(1), 2500ms);
  Add(0, viewId, 1);  // in flight as the link dies
  ASSERT_TRUE(PumpUntil([&] { return service(0).IsAway(2); }, 3s)) << "the server did not notice the drop";
  EXPECT_TRUE(service(1).reconnecting());
  EXPECT_TRUE(service(1).InRoom());
  Add(0, viewId, 2);
  // Sent by the member while it is cut off: these calls must wait for the resumed link and still
  // arrive in order.
  Add(1, viewId, 10);
  Add(1, viewId, 11);
  ASSERT_TRUE(PumpUntil([&] { return !service(1).reconnecting() && !service(0).IsAway(2); }, 5s));
  ASSERT_TRUE(PumpUntil([&] { return CopyOf(0, viewId)->log.size() == 4 && CopyOf(1, viewId)->log.size() == 4; }));
  PumpFor(100ms);  // nothing doubled comes late
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& log = CopyOf(i, viewId)->log;
    EXPECT_EQ(log.size(), 4u);
    // Gives the position of a number in the log. Order is checked only within one sender, so 1,
    // 10, 2, 11 passes as well as 1, 2, 10, 11.
    auto at = [&](int32_t n) { return std::find(log.begin(), log.end(), n) - log.begin(); };
    EXPECT_LT(at(1), at(2));
    EXPECT_LT(at(10), at(11));
    EXPECT_EQ(heard(i).lines, std::vector<std::string>{}) << "nobody heard of a leave, a join or a disconnection";
  }
  EXPECT_EQ(service(1).localActor(), 2);
  EXPECT_EQ(service(0).FindMember(2)->properties.count("team"), 1u);
  EXPECT_EQ(server().host().stats().resumed, 1u);
}

TEST_F(ResumeOverEnet, AMasterCutOffPastTheGraceIsGoneWithItsObjectsAndItsGameHearsIt) {
  WithGrace(1);
  FillRoom(2);
  const int32_t viewId = SpawnCounter(0);
  heard(1).lines.clear();
  // The cut outlasts the grace of 1 s, so the room gives the member up before it can come back.
  enet().Cut(world(0), 4000ms);
  ASSERT_TRUE(PumpUntil([&] { return service(1).IsAway(1); }, 3s));
  // Being away does not cost the master its role; that passes on only once the grace is over, as
  // the lines below show.
  EXPECT_EQ(service(1).masterActor(), 1);
  ASSERT_TRUE(PumpUntil([&] { return heard(1).Saw("gone 1"); }, 3s));
  EXPECT_EQ(heard(1).lines, (std::vector<std::string>{"gone 1", "master 2"}));
  EXPECT_EQ(service(1).FindView(viewId), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return service(0).state() == net::ClientState::Disconnected; }, 5s));
  ASSERT_FALSE(heard(0).lines.empty());
  EXPECT_EQ(heard(0).lines.back().rfind("disconnected: ", 0), 0u) << heard(0).lines.back();
}

TEST_F(ResumeOverEnet, AResumeAheadOfTheServersTimeoutTakesTheOldLinkOver) {
  WithGrace(5);
  FillRoom(2);
  const int32_t viewId = SpawnCounter(0);
  heard(0).lines.clear();
  Drop(world(1));  // connects again at once, long before the server's timeout
  // Sent while client 1 is between links, so it has to reach it through the resume, and only once.
  Add(0, viewId, 3);
  ASSERT_TRUE(PumpUntil([&] { return server().host().stats().resumed == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return CopyOf(1, viewId)->log == std::vector<int32_t>{3}; }));
  EXPECT_FALSE(service(1).reconnecting());
  EXPECT_TRUE(PumpUntil([&] { return server().stats().clients == 2; })) << "the old connection stays open";
  PumpFor(1600ms);  // past the old peer's timeout: nothing more happens
  EXPECT_EQ(heard(0).lines, std::vector<std::string>{});
  EXPECT_FALSE(service(0).IsAway(2));
  // The old connection ending late must not mark the member as away, since it already plays on the
  // new one.
  EXPECT_EQ(server().stats().away, 0u);
  EXPECT_EQ(server().stats().resumed, 1u);
}

TEST_F(ResumeOverEnet, AForgedTokenIsRefusedWithASentence) {
  WithGrace(5);
  FillRoom(1);
  RawClient& raw = GreetedRaw();
  // The token has the proper length but made-up bytes, so it is refused for naming no place rather
  // than for its size.
  raw.Send(net::Resume{std::vector<uint8_t>(net::kResumeTokenBytes, 0x5a), 0});
  ASSERT_TRUE(PumpUntil([&] { return raw.disconnected; }));
  ASSERT_NE(raw.Last<net::Refused>(), nullptr);
  EXPECT_EQ(raw.Last<net::Refused>()->reason, net::kPlaceGone);
  EXPECT_EQ(server().host().stats().resumeRefused, 1u);
}

// Rooms on a worker of a lobby: the member takes its place back on the worker it was on.
class ResumeOnAWorker : public ::testing::Test, public NetClients {
 protected:
  // Config is static because it runs before the NetClients base is built, when no member function
  // should be called on this object.
  ResumeOnAWorker() : NetClients(std::make_unique<ClusterNetwork>(Config())) {}
  static server::RoomClusterConfig Config() {
    server::RoomClusterConfig c = TestClusterConfig();
    c.server.rooms.graceSeconds = 5;
    return c;
  }
  ClusterNetwork& cluster() { return static_cast<ClusterNetwork&>(network()); }  // built so just above
};

TEST_F(ResumeOnAWorker, AMemberDroppedFromItsWorkerResumesThereWithEveryCall) {
  FillRoom(2);
  const uint16_t worker = cluster().PortOf(world(1));
  // Makes sure the client has moved on from the lobby, so that the drop below hits its link to the
  // worker.
  ASSERT_NE(worker, cluster().cluster().lobbyPort());
  SceneObject* made = service(0).Instantiate("Counter", glm::vec3(0), glm::quat(1, 0, 0, 0));
  ASSERT_NE(made, nullptr);
  const int32_t viewId = made->GetComponent<net::NetworkView>()->viewId();
  auto copy = [&](size_t i) {
    net::NetworkView* v = service(i).FindView(viewId);
    return v ? v->gameObject().GetComponent<Counter>() : nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return copy(1) != nullptr; }));
  heard(0).lines.clear();
  heard(1).lines.clear();

  Drop(world(1));
  const Value three[] = {int32_t{3}}, four[] = {int32_t{4}};
  copy(0)->view().Rpc("AddNetwork", net::RpcTarget::All, three);
  copy(1)->view().Rpc("AddNetwork", net::RpcTarget::All, four);  // before its game noticed: lost on the way
  ASSERT_TRUE(PumpUntil([&] { return copy(0)->log.size() == 2 && copy(1)->log.size() == 2; }, 5s));
  // The condition never holds, so this simply pumps for the whole 100 ms.
  PumpUntil([] { return false; }, 100ms);  // nothing doubled comes late
  for (size_t i = 0; i < 2; ++i) {
    // 3 + 4 = 7 on both copies: each call counted once, whichever came first.
    EXPECT_EQ(copy(i)->count, 7) << i;
    EXPECT_EQ(heard(i).lines, std::vector<std::string>{}) << i;
  }
  EXPECT_FALSE(service(1).reconnecting());
  EXPECT_EQ(cluster().PortOf(world(1)), worker);
  EXPECT_EQ(service(1).localActor(), 2);
}

}  // namespace
}  // namespace bl::test
