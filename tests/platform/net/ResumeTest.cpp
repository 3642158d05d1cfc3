// Members whose link drops and who come back within the room's grace period, on the hub,
// frame by frame. Over ENet: tests/integration/ResumeOverEnetTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetFixtures.h"
#include "platform/net/RoomHost.h"

namespace bl::test {
namespace {

// Must agree with graceSeconds in Grace(): 120 frames in 2 s are 60 frames a second. The tests
// that step close to the deadline and past it need the two to match.
constexpr int kGraceFrames = 120;  // 2 s at the fixed frame time

net::RoomHostConfig Grace(size_t replayBytes = 256 * 1024) {
  net::RoomHostConfig c;
  c.graceSeconds = 2;
  c.replayBytes = replayBytes;
  return c;
}

// The member behind s owns the new object. The others get their copy only as the hub steps, so
// callers step before they look it up by view id.
Counter& Spawn(net::NetworkService& s) {
  SceneObject* o = s.Instantiate("Counter", glm::vec3(0), glm::quat(1, 0, 0, 0));
  EXPECT_NE(o, nullptr);
  return *o->GetComponent<Counter>();
}

Counter* CopyOf(net::NetworkService& s, int32_t viewId) {
  net::NetworkView* v = s.FindView(viewId);
  return v ? v->gameObject().GetComponent<Counter>() : nullptr;
}

// RpcTarget::All runs the call on the sender's copy too, so the log of every member, the sender's
// included, must hold each value.
void Add(Counter& c, int32_t n) {
  const Value args[] = {n};
  c.view().Rpc("AddNetwork", net::RpcTarget::All, args);
}

// Each of one sender's values once, in the order it sent them.
void ExpectOnceInOrder(const std::vector<int32_t>& log, const std::vector<int32_t>& sent) {
  // Starts below index 0 so that a value at the very front passes. Other senders' values may lie
  // between: {1, 10, 11, 2, 3, 12} satisfies both {1, 2}, at 0 and 3, and {10, 11, 12}, at 1, 2
  // and 5.
  ptrdiff_t last = -1;
  for (int32_t n : sent) {
    EXPECT_EQ(std::count(log.begin(), log.end(), n), 1) << n;
    auto at = std::find(log.begin(), log.end(), n) - log.begin();
    EXPECT_GT(at, last) << n << " came before what was sent ahead of it";
    last = at;
  }
}

// Drops what was heard while the room was set up, so that a later comparison with the whole log
// shows just what the cut and the return caused.
void Forget(Room& room) {
  for (auto& h : room.heard) h->lines.clear();
}

TEST(Resume, AMemberBackWithinTheGraceKeepsActorPropertiesAndObjectsAndNobodyHearsOfIt) {
  Room room(3, 4, Grace());
  // Index 1 is actor 2: services count from 0, actors from 1.
  net::NetworkService& away = room.service(1);
  away.SetLocalProperties({{"team", int32_t{2}}});
  const int32_t viewId = Spawn(away).view().viewId();
  room.hub.Step(2);
  Forget(room);

  room.hub.Cut(room.world(1));
  room.hub.Step(2);
  EXPECT_TRUE(away.reconnecting());
  EXPECT_TRUE(away.InRoom());
  EXPECT_TRUE(away.IsConnected());
  for (int i : {0, 2}) EXPECT_TRUE(room.service(i).IsAway(2)) << i;
  EXPECT_EQ(room.hub.host().stats().away, 1u);
  // The link is down for 62 of the 120 frames, so the grace can't have run out.
  room.hub.Step(kGraceFrames / 2);
  room.hub.Restore(room.world(1));
  room.hub.Step(4);

  EXPECT_FALSE(away.reconnecting());
  EXPECT_EQ(away.localActor(), 2);
  EXPECT_EQ(room.hub.host().stats().resumed, 1u);
  EXPECT_EQ(room.hub.host().stats().away, 0u);
  for (int i : {0, 2}) {
    net::NetworkService& other = room.service(i);
    EXPECT_FALSE(other.IsAway(2)) << i;
    const net::MemberInfo* member = other.FindMember(2);
    ASSERT_NE(member, nullptr) << i;
    EXPECT_EQ(member->properties.at("team"), net::PropertyValue(int32_t{2})) << i;
    EXPECT_NE(other.FindView(viewId), nullptr) << i;
  }
  EXPECT_NE(away.FindView(viewId), nullptr);
  // Empty logs on all three: neither the drop nor the return reached the game as somebody gone or
  // as a disconnect.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(room.heard[static_cast<size_t>(i)]->lines, std::vector<std::string>{}) << i;

  // Still a member in full: its calls reach the others, and theirs reach it.
  Add(*CopyOf(room.service(0), viewId), 5);
  Add(*CopyOf(away, viewId), 6);
  room.hub.Step(3);
  // 5 from actor 1 and 6 from actor 2 make 11 on each copy; a call lost or replayed twice would
  // change the sum.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CopyOf(room.service(i), viewId)->count, 11) << i;
}

TEST(Resume, CallsInFlightAndSentWhileAwayArriveOnceAndInOrderBothWays) {
  Room room(3, 4, Grace());
  const int32_t viewId = Spawn(room.service(0)).view().viewId();
  room.hub.Step(2);
  auto counter = [&](int i) -> Counter& { return *CopyOf(room.service(i), viewId); };

  // The delay of 3 outlasts the single step below, so the 1 is still under way when the link is
  // cut and can reach the member only by replay after it resumes.
  room.hub.SetDelay(room.world(1), 3);
  Add(counter(0), 1);
  room.hub.Step(1);  // on its way to the member when its link dies
  room.hub.Cut(room.world(1));
  Add(counter(1), 10);  // sent before the member notices: lost on the way
  room.hub.Step(5);     // the news of the drop is as late as the rest
  ASSERT_TRUE(room.service(1).reconnecting());
  // 11 and 12 must wait at the client, and 2 and 3 at the host, until the link is back; 10 went
  // out on the dead link and must be sent again ahead of 11.
  Add(counter(1), 11);
  Add(counter(0), 2);
  Add(counter(2), 3);
  Add(counter(1), 12);
  room.hub.Step(10);
  room.hub.Restore(room.world(1));
  room.hub.Step(12);

  ASSERT_FALSE(room.service(1).reconnecting());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& log = counter(i).log;
    EXPECT_EQ(log.size(), 6u);
    ExpectOnceInOrder(log, {1, 2});
    ExpectOnceInOrder(log, {10, 11, 12});
    ExpectOnceInOrder(log, {3});
  }
}

TEST(Resume, PastTheGraceTheMemberIsGoneItsObjectsDestroyedAndTheMasterRoleHandedOn) {
  Room room(3, 4, Grace());
  const int32_t viewId = Spawn(room.service(0)).view().viewId();
  room.hub.Step(2);
  Forget(room);

  room.hub.Cut(room.world(0));  // the master
  // 110 frames, then 20 more below: 10 short of the 120 and 10 past them, which leaves room for
  // the frames the hub takes to notice the cut.
  room.hub.Step(kGraceFrames - 10);
  for (int i : {1, 2}) {
    EXPECT_EQ(room.service(i).masterActor(), 1) << "an away master is still the master";
    EXPECT_TRUE(room.service(i).IsAway(1));
    EXPECT_NE(room.service(i).FindView(viewId), nullptr);
    EXPECT_EQ(room.heard[static_cast<size_t>(i)]->lines, std::vector<std::string>{});
  }
  EXPECT_FALSE(room.service(1).IsMasterClient());

  room.hub.Step(20);
  for (int i : {1, 2}) {
    // The whole log in order: the game hears that actor 1 is gone before it hears of the new
    // master, actor 2 out of the remaining 2 and 3.
    EXPECT_EQ(room.heard[static_cast<size_t>(i)]->lines, (std::vector<std::string>{"gone 1", "master 2"})) << i;
    EXPECT_EQ(room.service(i).FindView(viewId), nullptr) << i;
    EXPECT_FALSE(room.service(i).IsAway(1));
  }
  EXPECT_EQ(room.hub.host().stats().awayExpired, 1u);

  // Its link comes back too late: the room refuses it and the game hears it is disconnected.
  room.hub.Restore(room.world(0));
  room.hub.Step(4);
  EXPECT_EQ(room.service(0).state(), net::ClientState::Disconnected);
  EXPECT_EQ(room.heard[0]->lines, std::vector<std::string>{"disconnected: " + std::string(net::kPlaceGone)});
  EXPECT_EQ(room.hub.host().stats().resumeRefused, 1u);
}

TEST(Resume, AMemberThatMissesMoreThanItsReplayKeepsIsGoneAtOnce) {
  Room room(2, 4, Grace(2048));
  const int32_t viewId = Spawn(room.service(0)).view().viewId();
  room.hub.Step(2);
  room.hub.Cut(room.world(1));
  room.hub.Step(2);
  ASSERT_TRUE(room.service(0).IsAway(2));
  // A relayed AddNetwork with one int32 encodes to 26 bytes, so 200 of them come to 5200, well
  // over the 2048 kept for the away member.
  for (int32_t n = 0; n < 200; ++n) Add(*CopyOf(room.service(0), viewId), n);
  room.hub.Step(2);
  EXPECT_TRUE(room.heard[0]->Saw("gone 2")) << "long before its grace ended";
  EXPECT_EQ(room.hub.host().stats().awayExpired, 1u);
  room.hub.Restore(room.world(1));
  room.hub.Step(4);
  EXPECT_EQ(room.service(1).state(), net::ClientState::Disconnected);
  EXPECT_TRUE(room.heard[1]->Saw("disconnected: " + std::string(net::kPlaceGone)));
}

TEST(Resume, AGameThatSendsMoreWhileAwayThanItsClientKeepsIsDisconnected) {
  Room room(2, 4, Grace());
  const int32_t viewId = Spawn(room.service(1)).view().viewId();
  room.hub.Step(2);
  Forget(room);
  room.hub.Cut(room.world(1));
  room.hub.Step(2);
  ASSERT_TRUE(room.service(1).reconnecting());
  Counter& mine = *CopyOf(room.service(1), viewId);
  // One such call encodes to 27 bytes: 20000 make 540000 against the 262144 of 256 KiB. They pile
  // up within one frame, as the hub doesn't step inside the loop.
  for (int32_t n = 0; n < 20000; ++n) Add(mine, n);  // far over 256 KiB of calls
  room.hub.Step(1);
  EXPECT_EQ(room.service(1).state(), net::ClientState::Disconnected);
  ASSERT_EQ(room.heard[1]->lines.size(), 1u);
  EXPECT_EQ(room.heard[1]->lines[0].rfind("disconnected: ", 0), 0u) << room.heard[1]->lines[0];
}

TEST(Resume, AResumeTakesOverALinkTheServerStillThinksAlive) {
  Room room(2, 4, Grace());
  const int32_t viewId = Spawn(room.service(0)).view().viewId();
  room.hub.Step(2);
  Forget(room);
  room.hub.Cut(room.world(1), /*serverNotices=*/false);
  // The host still sends this over the old connection, where nobody receives it. Only the replay
  // on resume can bring the 7, and the log below must hold it exactly once.
  Add(*CopyOf(room.service(0), viewId), 7);  // to a connection that is dead on the client's side
  room.hub.Step(3);
  EXPECT_FALSE(room.service(0).IsAway(2)) << "the server never noticed";
  room.hub.Restore(room.world(1));
  room.hub.Step(4);
  EXPECT_FALSE(room.service(1).reconnecting());
  EXPECT_EQ(CopyOf(room.service(1), viewId)->log, std::vector<int32_t>{7});
  const net::RoomHostStats stats = room.hub.host().stats();
  EXPECT_EQ(stats.resumed, 1u);
  // One for each of the two members; a third would be the dead connection that the resume
  // replaced.
  EXPECT_EQ(stats.connections, 2u) << "the old connection was closed";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(room.heard[static_cast<size_t>(i)]->lines, std::vector<std::string>{}) << i;
}

TEST(Resume, ANewcomerSeesAnAwayMemberAsAway) {
  Room room(2, 4, Grace());
  room.hub.Cut(room.world(1));
  room.hub.Step(2);
  World& late = room.hub.AddClient();
  AddCounterTemplate(late);
  net::NetworkService& s = net::Hub::ServiceOf(late);
  s.Connect("1.0", "local");
  room.hub.Step(2);
  s.JoinRoom("Alpha");
  room.hub.Step(3);
  ASSERT_TRUE(s.InRoom());
  EXPECT_EQ(s.members().size(), 3u);
  EXPECT_TRUE(s.IsAway(2));
  EXPECT_FALSE(s.IsAway(1));
}

TEST(Resume, WithoutAGracePeriodADroppedMemberLeavesAtOnceAsBefore) {
  Room room(2);
  // Room(2) keeps the default config instead of Grace(), so the lost link ends the membership
  // within the 2 frames.
  room.hub.Drop(room.world(1));
  room.hub.Step(2);
  EXPECT_TRUE(room.heard[0]->Saw("gone 2"));
  EXPECT_EQ(room.service(1).state(), net::ClientState::Disconnected);
  EXPECT_FALSE(room.service(1).reconnecting());
}

TEST(Resume, AGoodbyeLeavesAtOnceEvenWithAGracePeriod) {
  Room room(2, 4, Grace());
  room.service(1).Disconnect();
  room.hub.Step(2);
  EXPECT_TRUE(room.heard[0]->Saw("gone 2"));
  EXPECT_FALSE(room.service(0).IsAway(2));
}

// ---- the room host's side, message by message ----------------------------------------------

struct HostWire : ::testing::Test {
  // The host's clock in seconds, moved by hand; past 2.0 the grace of a member lost at 0 has run
  // out.
  double now = 0;
  std::vector<std::pair<net::ConnectionId, net::ServerMessage>> sent;
  // Declared after now and sent because its callbacks use both: members are built in this order
  // and destroyed in reverse.
  net::RoomHost host{Grace(), [this](std::span<const net::ConnectionId> ids, const net::ServerMessage& m, std::span<const uint8_t>) {
                       for (net::ConnectionId id : ids) sent.emplace_back(id, m);
                     },
                     [this] { return now; }};

  void Greet(net::ConnectionId id, const std::string& version = "1.0") {
    host.OnConnect(id);
    host.OnMessage(id, net::Hello{net::kProtocolVersion, version, "local", "P"});
  }
  template <class T>
  const T* LastTo(net::ConnectionId id) const {
    // Newest first. The pointer leads into sent, which grows with each message, so use it or copy
    // from it before the host is called again.
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (const T* m = std::get_if<T>(&it->second); m && it->first == id) return m;
    return nullptr;
  }
  std::vector<uint8_t> Member(net::ConnectionId id, bool create) {
    Greet(id);
    if (create)
      host.OnMessage(id, net::CreateRoom{"Den", {}, {}});
    else
      host.OnMessage(id, net::JoinRoom{"Den", {}});
    const auto* token = LastTo<net::ResumeToken>(id);
    EXPECT_NE(token, nullptr);
    EXPECT_EQ(token->graceMs, 2000u);
    return token ? token->token : std::vector<uint8_t>{};
  }
  // Each attempt needs an id that was not used before: the search covers all that was ever sent to
  // it, and an earlier Resumed would pass for this one's answer.
  bool Resumes(net::ConnectionId id, std::vector<uint8_t> token, const std::string& version = "1.0") {
    Greet(id, version);
    host.OnMessage(id, net::Resume{std::move(token), 0});
    return LastTo<net::Resumed>(id) != nullptr;
  }
};

TEST_F(HostWire, ForgedExpiredAndForeignTokensAreRefused) {
  std::vector<uint8_t> token = Member(1, true);
  std::vector<uint8_t> other = Member(2, false);
  EXPECT_EQ(token.size(), net::kResumeTokenBytes);
  EXPECT_NE(token, other);
  host.OnLost(1);
  std::vector<uint8_t> forged = token;
  // Byte 17 lies beyond the 16 that the short case keeps, so a comparison of the first 16 bytes
  // alone would let this one through.
  forged[17] ^= 1;
  struct Case {
    std::string what;
    std::vector<uint8_t> token;
    std::string version;
  };
  const Case cases[] = {{"forged", forged, "1.0"},
                        {"short", {token.begin(), token.begin() + 16}, "1.0"},
                        {"empty", {}, "1.0"},
                        {"another game version", token, "2.0"}};
  net::ConnectionId id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    EXPECT_FALSE(Resumes(id, c.token, c.version));
    const auto* refused = LastTo<net::Refused>(id);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->reason, net::kPlaceGone);
  }
  EXPECT_EQ(host.stats().resumeRefused, 4u);
  EXPECT_EQ(host.RoomOf(1), "Den") << "no wrong token cost the away member its place";

  // 2.5 is past the 2.0 and ExpireAway has not run, so the resume itself must look at the clock.
  now = 2.5;  // past the grace, before anybody expired it
  EXPECT_FALSE(Resumes(30, token));
  EXPECT_EQ(host.stats().resumeRefused, 5u);
}

TEST_F(HostWire, ATokenTakesBackOnlyItsOwnPlaceAndNotOnceItLeft) {
  std::vector<uint8_t> first = Member(1, true);
  std::vector<uint8_t> second = Member(2, false);
  host.OnLost(1);
  host.OnLost(2);
  ASSERT_TRUE(Resumes(12, second));
  EXPECT_EQ(host.RoomOf(12), "Den");
  EXPECT_EQ(host.stats().away, 1u);
  host.OnMessage(12, net::LeaveRoom{});
  EXPECT_FALSE(Resumes(13, second)) << "a member that left has no place to take back";
  ASSERT_TRUE(Resumes(11, first));
  now = 10;
  // The first member came back at time 0. If its old deadline still ran, time 10 would end the
  // membership here.
  host.ExpireAway();
  EXPECT_EQ(host.RoomOf(11), "Den") << "back in time: no grace runs any more";
}

TEST_F(HostWire, AResumeThatAsksForMoreThanWasSentIsRefusedAndTheMemberGone) {
  std::vector<uint8_t> token = Member(1, true);
  Member(2, false);
  host.OnLost(1);
  Greet(5);
  // Written out because Resumes() sends 0. 1000 is far more than the host has sent this member, so
  // the gap can't be replayed and the place is given up; member 2 is in the room to hear of it.
  host.OnMessage(5, net::Resume{token, 1000});
  EXPECT_EQ(LastTo<net::Resumed>(5), nullptr);
  ASSERT_NE(LastTo<net::MemberLeft>(2), nullptr);
  EXPECT_EQ(LastTo<net::MemberLeft>(2)->actor, 1);
}

}  // namespace
}  // namespace bl::test
