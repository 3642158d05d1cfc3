#include <gtest/gtest.h>

#include "NetFixtures.h"

namespace bl::test {
namespace {

TEST(HubRoom, MembersInActorOrderWithTheCreatorAsMaster) {
  Room room(3);
  for (int i = 0; i < 3; ++i) {
    net::NetworkService& s = room.service(i);
    ASSERT_TRUE(s.InRoom()) << i;
    EXPECT_EQ(s.localActor(), i + 1);
    EXPECT_EQ(s.masterActor(), 1);
    ASSERT_EQ(s.members().size(), 3u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(s.members()[static_cast<size_t>(k)].actor, k + 1);
      EXPECT_EQ(s.members()[static_cast<size_t>(k)].nickName, "P" + std::to_string(k + 1));
    }
  }
  EXPECT_TRUE(room.service(0).IsMasterClient());
  EXPECT_FALSE(room.service(1).IsMasterClient());
  EXPECT_TRUE(room.heard[0]->Saw("entered 2"));
  EXPECT_TRUE(room.heard[0]->Saw("entered 3"));
  EXPECT_TRUE(room.heard[1]->Saw("entered 3"));
  EXPECT_FALSE(room.heard[2]->Saw("entered 2"));  // it joined after
}

TEST(HubRoom, MemberPropertiesReachEveryoneWithTheirCallback) {
  Room room(2);
  room.service(1).SetLocalProperties({{"cIndex", int32_t{2}}, {"lIndex", int32_t{0}}});
  EXPECT_EQ(std::get<int32_t>(room.service(1).localMember()->properties.at("cIndex")), 2);  // at once locally
  room.hub.Step(2);
  const net::MemberInfo* seen = room.service(0).FindMember(2);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(std::get<int32_t>(seen->properties.at("cIndex")), 2);
  EXPECT_TRUE(room.heard[0]->Saw("props 2 2"));
  EXPECT_TRUE(room.heard[1]->Saw("props 2 2"));
  room.service(1).SetLocalProperties({{"cIndex", int32_t{1}}});
  room.hub.Step(2);
  EXPECT_EQ(std::get<int32_t>(room.service(0).FindMember(2)->properties.at("lIndex")), 0);  // merged, not replaced
  EXPECT_EQ(std::get<int32_t>(room.service(0).FindMember(2)->properties.at("cIndex")), 1);
}

TEST(HubRoom, MasterHandOverByRequestAndWhenTheMasterLeaves) {
  Room room(3);
  EXPECT_FALSE(room.service(1).SetMasterClient(3));  // only the master may hand it over
  EXPECT_FALSE(room.service(0).SetMasterClient(9));  // nobody of that number
  EXPECT_TRUE(room.service(0).SetMasterClient(3));
  room.hub.Step(2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(room.service(i).masterActor(), 3) << i;
  EXPECT_TRUE(room.heard[1]->Saw("master 3"));

  room.service(2).LeaveRoom();
  room.hub.Step(2);
  EXPECT_EQ(room.service(0).masterActor(), 1);  // the lowest actor number left
  EXPECT_EQ(room.service(1).masterActor(), 1);
  EXPECT_TRUE(room.heard[1]->Saw("gone 3"));
  EXPECT_TRUE(room.heard[2]->Saw("left"));
  EXPECT_FALSE(room.service(2).InRoom());
  EXPECT_EQ(room.service(2).state(), net::ClientState::ConnectedToMaster);
}

TEST(HubRoom, ALeaversObjectsGoOnEveryClientAndLateJoinersGetTheRest) {
  Room room(3);
  SceneObject* mine = room.service(1).Instantiate("Counter", {1, 2, 3}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(mine, nullptr);
  auto* view = mine->GetComponent<net::NetworkView>();
  EXPECT_TRUE(view->isMine());
  EXPECT_EQ(view->viewId() / net::kViewIdsPerActor, 2);  // from its owner's range
  room.service(0).Instantiate("Counter", {0, 0, 0}, glm::quat(1, 0, 0, 0));
  room.hub.Step(2);
  for (int i = 0; i < 3; ++i) {
    net::NetworkView* copy = room.service(i).FindView(view->viewId());
    ASSERT_NE(copy, nullptr) << i;
    EXPECT_EQ(copy->isMine(), i == 1);
    EXPECT_EQ(copy->ownerActor(), 2);
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));
  }

  int32_t id = view->viewId();
  room.hub.Drop(room.world(1));  // gone without a goodbye
  room.hub.Step(2);
  EXPECT_EQ(room.service(0).FindView(id), nullptr);
  EXPECT_EQ(room.service(2).FindView(id), nullptr);
  EXPECT_EQ(room.world(0).FindAllWithTag("Untagged").size(), 1u);  // the master's counter stays
  EXPECT_TRUE(room.heard[1]->Saw("disconnected: The connection to the server was lost."));
  EXPECT_FALSE(room.service(1).IsConnected());

  World& late = room.hub.AddClient();
  AddCounterTemplate(late);
  net::NetworkService& s = net::Hub::ServiceOf(late);
  s.Connect("1.0", "local");
  room.hub.Step(2);
  s.JoinRoom("Alpha");
  room.hub.Step(2);
  ASSERT_TRUE(s.InRoom());
  EXPECT_EQ(s.localActor(), 4);  // actor numbers are never reused
  EXPECT_EQ(late.objectCount(), 1u);
  EXPECT_NE(s.FindView(1 * net::kViewIdsPerActor + 1), nullptr);
}

TEST(HubRoom, OwnObjectsCanBeDestroyedEverywhere) {
  Room room(2);
  SceneObject* made = room.service(0).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  room.hub.Step(2);
  auto* view = made->GetComponent<net::NetworkView>();
  int32_t id = view->viewId();
  ASSERT_NE(room.service(1).FindView(id), nullptr);
  EXPECT_FALSE(room.service(1).Destroy(*room.service(1).FindView(id)));  // not its own
  EXPECT_TRUE(room.service(0).Destroy(*view));
  room.hub.Step(2);
  EXPECT_EQ(room.service(0).FindView(id), nullptr);
  EXPECT_EQ(room.service(1).FindView(id), nullptr);
  EXPECT_EQ(room.world(1).objectCount(), 0u);
}

TEST(HubRoom, TheMastersLevelLoadReachesEveryMemberAndLateJoiners) {
  Room room(2, 0);
  std::vector<std::vector<std::string>> loaded(3);
  for (int i = 0; i < 2; ++i)
    room.service(i).SetLevelLoader([&loaded, i](std::string_view level) {
      loaded[static_cast<size_t>(i)].emplace_back(level);
      return true;
    });
  EXPECT_FALSE(room.service(1).LoadLevel("SUBURBAN HOUSE"));  // only the master loads
  EXPECT_TRUE(room.service(0).LoadLevel("SUBURBAN HOUSE"));
  EXPECT_EQ(loaded[0], std::vector<std::string>{"SUBURBAN HOUSE"});  // at once for the master
  room.hub.Step(2);
  EXPECT_EQ(loaded[1], std::vector<std::string>{"SUBURBAN HOUSE"});

  World& late = room.hub.AddClient();
  net::NetworkService& s = net::Hub::ServiceOf(late);
  s.SetLevelLoader([&loaded](std::string_view level) {
    loaded[2].emplace_back(level);
    return true;
  });
  s.Connect("1.0", "local");
  room.hub.Step(2);
  s.JoinRoom("Alpha");
  room.hub.Step(2);
  EXPECT_EQ(loaded[2], std::vector<std::string>{"SUBURBAN HOUSE"});
}

TEST(HubRoom, RoomStateIsTheMastersAndClosesTheRoom) {
  Room room(2);
  EXPECT_FALSE(room.service(1).SetRoomState(2, false, true));
  EXPECT_TRUE(room.service(0).SetRoomState(2, false, true));
  room.service(0).SetRoomProperties({{"map", std::string("SUBURBAN HOUSE")}});
  room.hub.Step(2);
  EXPECT_FALSE(room.service(1).currentRoom()->options.isOpen);
  EXPECT_EQ(room.service(1).currentRoom()->options.maxPlayers, 2);
  EXPECT_TRUE(room.heard[1]->Saw("room props 1"));

  World& late = room.hub.AddClient();
  auto heard = std::make_unique<Heard>(net::Hub::ServiceOf(late));
  net::Hub::ServiceOf(late).Connect("1.0", "local");
  room.hub.Step(2);
  net::Hub::ServiceOf(late).JoinRoom("Alpha");
  room.hub.Step(2);
  EXPECT_TRUE(heard->Saw("join failed: The room \"Alpha\" is closed."));
}

struct Lobby : ::testing::Test {
  net::Hub hub;
  World& maker = Client("Maker");
  World& browser = Client("Browser");
  Heard makerHeard{net::Hub::ServiceOf(maker)};
  Heard browserHeard{net::Hub::ServiceOf(browser)};

  World& Client(const std::string& nick) {
    World& w = hub.AddClient();
    net::Hub::ServiceOf(w).SetNickName(nick);
    return w;
  }
  void SetUp() override {
    for (World* w : {&maker, &browser}) net::Hub::ServiceOf(*w).Connect("1.0", "local");
    hub.Step(2);
    net::Hub::ServiceOf(browser).JoinLobby();
    hub.Step(2);
  }
};

TEST_F(Lobby, ListsRoomsWithPublishedKeysAndDelistsFullOnes) {
  net::RoomOptions options;
  options.maxPlayers = 2;
  options.properties = {{"map", std::string("SUBURBAN HOUSE")}, {"secretNote", std::string("x")}};
  options.lobbyKeys = {"map"};
  net::Hub::ServiceOf(maker).CreateRoom("Alpha", options, "hunter2");
  hub.Step(2);
  ASSERT_EQ(browserHeard.lastList.size(), 1u);
  const net::RoomListing& l = browserHeard.lastList[0];
  EXPECT_EQ(l.name, "Alpha");
  EXPECT_EQ(l.memberCount, 1);
  EXPECT_EQ(l.maxPlayers, 2);
  EXPECT_TRUE(l.isPrivate);
  EXPECT_EQ(l.lobbyProperties.size(), 1u);
  EXPECT_EQ(std::get<std::string>(l.lobbyProperties.at("map")), "SUBURBAN HOUSE");

  World& third = Client("Third");
  net::Hub::ServiceOf(third).Connect("1.0", "local");
  hub.Step(2);
  net::Hub::ServiceOf(third).JoinRoom("Alpha", "hunter2");
  hub.Step(2);
  EXPECT_TRUE(browserHeard.Saw("rooms: Alpha(gone)/2"));
  EXPECT_TRUE(browserHeard.lastList.empty() || browserHeard.lastList[0].removedFromList);
  // Nobody else ever learns the password.
  EXPECT_EQ(net::Hub::ServiceOf(third).currentRoom()->options.properties.count("password"), 0u);
  EXPECT_TRUE(net::Hub::ServiceOf(third).currentRoom()->isPrivate);
}

TEST_F(Lobby, JoinRefusalsSayWhy) {
  net::RoomOptions options;
  options.maxPlayers = 4;
  options.properties = {{"password", std::string("Secret")}};  // as the room screen sets it
  net::Hub::ServiceOf(maker).CreateRoom("Den", options);
  hub.Step(2);
  net::NetworkService& b = net::Hub::ServiceOf(browser);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Nowhere", "join failed: There is no room named \"Nowhere\"."},
      {"Den", "join failed: Wrong password."},  // case-sensitive
  };
  for (const auto& [name, expected] : cases) {
    ASSERT_TRUE(b.JoinRoom(name, "secret"));
    hub.Step(2);
    EXPECT_TRUE(browserHeard.Saw(expected)) << expected;
    EXPECT_TRUE(b.InLobby());  // back where it came from
  }
  net::Hub::ServiceOf(maker).CreateRoom("Den", {});
  EXPECT_FALSE(net::Hub::ServiceOf(maker).CreateRoom("Den", {}));  // in a room already
  b.JoinRoom("Den", "Secret");
  hub.Step(2);
  EXPECT_TRUE(b.InRoom());
}

TEST_F(Lobby, RepeatedWrongPasswordsAreSlowedDown) {
  net::Hub::ServiceOf(maker).CreateRoom("Den", {}, "right");
  hub.Step(2);
  net::NetworkService& b = net::Hub::ServiceOf(browser);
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

TEST_F(Lobby, OtherGameVersionsAndUnservedRegionsNeverMeet) {
  net::Hub::ServiceOf(maker).CreateRoom("Alpha", {});
  World& old = Client("Old");
  Heard oldHeard{net::Hub::ServiceOf(old)};
  net::Hub::ServiceOf(old).Connect("0.9", "local");
  World& far = Client("Far");
  Heard farHeard{net::Hub::ServiceOf(far)};
  net::Hub::ServiceOf(far).Connect("1.0", "moon");
  hub.Step(2);
  net::Hub::ServiceOf(old).JoinLobby();
  hub.Step(2);
  EXPECT_TRUE(oldHeard.Saw("rooms:"));
  net::Hub::ServiceOf(old).JoinRoom("Alpha");
  hub.Step(2);
  EXPECT_TRUE(oldHeard.Saw("join failed: There is no room named \"Alpha\"."));
  EXPECT_TRUE(farHeard.Saw("disconnected: This server does not serve the region \"moon\"."));
}

TEST_F(Lobby, CreationRefusalsSayWhy) {
  net::Hub::ServiceOf(maker).CreateRoom("Alpha", {});
  hub.Step(2);
  net::Hub::ServiceOf(browser).CreateRoom("Alpha", {});
  hub.Step(2);
  EXPECT_TRUE(browserHeard.Saw("create failed: A room named \"Alpha\" exists already."));
  EXPECT_TRUE(net::Hub::ServiceOf(browser).InLobby());
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

TEST(HubLobby, ALongRoomListArrivesWhole) {
  net::Hub hub;
  constexpr int kRooms = 70;  // more than one report holds
  for (int i = 0; i < kRooms; ++i) {
    World& w = hub.AddClient();
    net::Hub::ServiceOf(w).Connect("1.0", "local");
  }
  hub.Step(2);
  for (int i = 0; i < kRooms; ++i) net::Hub::ServiceOf(*hub.clients()[static_cast<size_t>(i)]).CreateRoom("Room" + std::to_string(i), {});
  World& browser = hub.AddClient();
  Heard heard(net::Hub::ServiceOf(browser));
  net::Hub::ServiceOf(browser).Connect("1.0", "local");
  hub.Step(2);
  net::Hub::ServiceOf(browser).JoinLobby();
  hub.Step(2);
  EXPECT_EQ(heard.lastList.size(), static_cast<size_t>(kRooms));
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

TEST(HubRoom, OnlyTheOwnerStreamsAViewsState) {
  Room room(2);
  SceneObject* made = room.service(1).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  room.hub.Step(2);
  auto* mine = made->GetComponent<net::NetworkView>();
  net::NetworkView* copy = room.service(0).FindView(mine->viewId());
  ASSERT_NE(copy, nullptr);
  std::vector<std::vector<uint8_t>> seen;
  copy->SetStateReceiver([&](std::span<const uint8_t> p) { seen.emplace_back(p.begin(), p.end()); });
  const std::vector<uint8_t> a{1, 2}, b{3};
  EXPECT_TRUE(room.service(1).SendState(*mine, a));
  EXPECT_FALSE(room.service(0).SendState(*copy, b));  // not its own
  room.hub.Step(2);
  EXPECT_EQ(seen, (std::vector<std::vector<uint8_t>>{a}));
  uint64_t refusedBefore = room.hub.host().stats().refused;
  // A forged update for someone else's view is refused at the host.
  net::StateUpdate forged{mine->viewId(), 99, {7}};
  room.hub.host().OnMessage(1, forged);
  EXPECT_EQ(room.hub.host().stats().refused, refusedBefore + 1);
}

}  // namespace
}  // namespace bl::test
