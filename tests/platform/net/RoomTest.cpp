// Rooms and lobbies where the hub's own clock or its room host is needed. The rest run over
// every transport: tests/shared/RoomBehaviourTest.cpp.
#include <gtest/gtest.h>

#include "NetFixtures.h"

namespace bl::test {
namespace {

// Two clients on one hub, both connected, of which only browser has joined the lobby. The order of
// the members matters: Client() uses hub, and browserHeard listens to browser, so each must exist
// before the next is built.
struct Lobby : ::testing::Test {
  net::Hub hub;
  World& maker = Client("Maker");
  World& browser = Client("Browser");
  Heard browserHeard{net::Hub::ServiceOf(browser)};

  World& Client(const std::string& nick) {
    World& w = hub.AddClient();
    net::Hub::ServiceOf(w).SetNickName(nick);
    return w;
  }
  void SetUp() override {
    // Messages travel as the hub steps, so the connection must be made before JoinLobby is sent.
    for (World* w : {&maker, &browser}) net::Hub::ServiceOf(*w).Connect("1.0", "local");
    hub.Step(2);
    net::Hub::ServiceOf(browser).JoinLobby();
    hub.Step(2);
  }
};

TEST_F(Lobby, RepeatedWrongPasswordsAreSlowedDown) {
  net::Hub::ServiceOf(maker).CreateRoom("Den", {}, "right");
  hub.Step(2);
  net::NetworkService& b = net::Hub::ServiceOf(browser);
  // Each try gets its own step, so the host has judged three wrong ones before the right one
  // comes.
  for (int i = 0; i < 3; ++i) {
    b.JoinRoom("Den", "wrong");
    hub.Step(1);
  }
  b.JoinRoom("Den", "right");  // even the right one waits now
  hub.Step(1);
  EXPECT_FALSE(b.InRoom());
  EXPECT_NE(browserHeard.lines.back().find("Too many wrong passwords"), std::string::npos);
  hub.Step(70);  // a bit over a second
  b.JoinRoom("Den", "right");
  hub.Step(2);
  EXPECT_TRUE(b.InRoom());
}

TEST_F(Lobby, ABusyHostRefusesNewcomersAndNewRoomsButItsRoomsTakeJoins) {
  net::Hub::ServiceOf(maker).CreateRoom("Den", {});
  hub.Step(2);
  // Set after Den exists and browser is connected, so that what follows tells newcomers and new
  // rooms apart from joins to a room already there.
  hub.host().SetBusy(true);
  World& late = Client("Late");
  net::NetworkService& l = net::Hub::ServiceOf(late);
  Heard lateHeard{l};
  l.Connect("1.0", "local");
  hub.Step(2);
  EXPECT_EQ(l.state(), net::ClientState::Disconnected);
  EXPECT_TRUE(lateHeard.Saw("disconnected: " + std::string(net::kServerBusy))) << lateHeard.lines.back();
  EXPECT_EQ(l.lastError(), net::kServerBusy);

  net::NetworkService& b = net::Hub::ServiceOf(browser);
  b.CreateRoom("Other", {});
  hub.Step(2);
  EXPECT_TRUE(browserHeard.Saw("create failed: " + std::string(net::kServerBusy)));
  b.JoinRoom("Den");
  hub.Step(2);
  EXPECT_TRUE(b.InRoom());
  // Late's connection and the room Other; the join of Den was not refused.
  EXPECT_EQ(hub.host().stats().refusedBusy, 2u);

  hub.host().SetBusy(false);
  l.Connect("1.0", "local");
  hub.Step(2);
  EXPECT_EQ(l.state(), net::ClientState::ConnectedToMaster);
}

TEST(HubRoom, OnlyTheOwnerStreamsAViewsState) {
  Room room(2);
  SceneObject* made = room.service(1).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  room.hub.Step(2);
  auto* mine = made->GetComponent<net::NetworkView>();
  net::NetworkView* copy = room.service(0).FindView(mine->viewId());
  ASSERT_NE(copy, nullptr);
  std::vector<std::vector<uint8_t>> seen;
  // The bytes are copied, as the span is only a view of them.
  copy->SetStateReceiver([&](std::span<const uint8_t> p) { seen.emplace_back(p.begin(), p.end()); });
  const std::vector<uint8_t> a{1, 2}, b{3};
  // Member 1 made the object and so owns its view; member 0's own service already turns its
  // attempt down.
  EXPECT_TRUE(room.service(1).SendState(*mine, a));
  EXPECT_FALSE(room.service(0).SendState(*copy, b));  // not its own
  room.hub.Step(2);
  EXPECT_EQ(seen, (std::vector<std::vector<uint8_t>>{a}));
  uint64_t refusedBefore = room.hub.host().stats().refused;
  // A forged update for someone else's view is refused at the host.
  net::StateUpdate forged{mine->viewId(), 99, {7}};
  // Goes straight to the host and past the check in SendState, so the host's own check must catch
  // it. The counter is compared with its value just before.
  room.hub.host().OnMessage(1, forged);
  EXPECT_EQ(room.hub.host().stats().refused, refusedBefore + 1);
}

TEST(HubRoom, CallsSentRightAfterALevelLoadReachTheNewLevelsObjects) {
  Room room(2);
  // Like the scene manager, the member's loader builds the level at the end of the frame.
  room.service(1).SetLevelLoader([&room](std::string_view, const net::NetworkService::LevelDone&) {
    World& w = room.world(1);
    // The hook must remove itself but gets its id only when AddFrameHook returns, hence the shared
    // id that is filled in afterwards. Left in place, it would add the counter again at each
    // frame's end.
    auto hook = std::make_shared<World::HookId>();
    *hook = w.AddFrameHook(FramePhase::EndOfFrame, [&w, hook] {
      AddSceneCounter(w, 7);
      w.RemoveFrameHook(*hook);
    });
  });
  room.service(0).SetLevelLoader([&room](std::string_view, const net::NetworkService::LevelDone& done) {
    AddSceneCounter(room.world(0), 7);
    done(std::nullopt);
  });
  ASSERT_TRUE(room.service(0).LoadLevel("SUBURBAN HOUSE"));
  net::NetworkView* master = room.service(0).FindView(7);
  ASSERT_NE(master, nullptr);
  const Value args[] = {int32_t{5}};
  master->Rpc("AddNetwork", net::RpcTarget::Others, args);  // arrives in the same poll as the load
  room.hub.Step(3);
  net::NetworkView* copy = room.service(1).FindView(7);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->gameObject().GetComponent<Counter>()->count, 5);
  // Zero drops shows that the call waited for view 7 instead of being thrown away as unknown.
  EXPECT_EQ(room.service(1).stats().droppedUnknownView, 0u);
}

TEST(HubRoom, CallsTheMastersLevelSendsAsItLoadsReachEveryMembersCopyOfIt) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the load fails" : "the load succeeds");
    Room room(2);
    room.service(1).SetLevelLoader([&room](std::string_view, const net::NetworkService::LevelDone&) {
      World& w = room.world(1);
      auto hook = std::make_shared<World::HookId>();
      *hook = w.AddFrameHook(FramePhase::EndOfFrame, [&w, hook] {
        AddSceneCounter(w, 8);
        w.RemoveFrameHook(*hook);
      });
    });
    // The level's own start sends a call before the load is done, as a mission manager's does.
    room.service(0).SetLevelLoader([&room, fails](std::string_view, const net::NetworkService::LevelDone& done) {
      Counter& c = AddSceneCounter(room.world(0), 8);
      const Value args[] = {int32_t{3}};
      // The call goes out before done() tells how the load ended, so it must be held until then:
      // passed on after success, dropped after failure.
      c.view().Rpc("AddNetwork", net::RpcTarget::All, args);
      done(fails ? std::optional<std::string>("no such level") : std::nullopt);
    });
    room.service(0).LoadLevel("SUBURBAN HOUSE");
    room.hub.Step(3);
    net::NetworkView* copy = room.service(1).FindView(8);
    // Checked in both cases: after a failed load the member must not even receive the call, as it
    // would count it as unknown.
    EXPECT_EQ(room.service(1).stats().droppedUnknownView, 0u);
    if (fails) {
      EXPECT_EQ(copy, nullptr) << "a level that failed on the master was sent";
    } else {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->gameObject().GetComponent<Counter>()->count, 3);
    }
    // Later calls are not held.
    const Value more[] = {int32_t{1}};
    // The master's loader added view 8 before it reported failure, so the view is there in both
    // cases. Where the member has a copy, 3 and 1 make 4.
    room.service(0).FindView(8)->Rpc("AddNetwork", net::RpcTarget::Others, more);
    room.hub.Step(2);
    if (!fails) EXPECT_EQ(copy->gameObject().GetComponent<Counter>()->count, 4);
  }
}

}  // namespace
}  // namespace bl::test
