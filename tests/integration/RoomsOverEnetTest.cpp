// The room rules again, this time through the real server and ENet on loopback.
#include <gtest/gtest.h>

#include "integration/LoopbackFixture.h"

namespace bl::test {
namespace {

constexpr int32_t kSceneView = 7;

TEST_F(Loopback, TheLobbyListsRoomsAndFollowsTheirChanges) {
  Client& browser = Connected("Browser");
  Client& maker = Connected("Maker");
  browser.service().JoinLobby();
  ASSERT_TRUE(PumpUntil([&] { return browser.service().InLobby(); }));
  EXPECT_TRUE(browser.heard->Saw("rooms:"));  // empty at first

  net::RoomOptions options;
  options.maxPlayers = 2;
  options.properties = {{"map", std::string("SUBURBAN HOUSE")}, {"note", std::string("x")}};
  options.lobbyKeys = {"map"};
  maker.service().CreateRoom("Alpha", options, "hunter2");
  ASSERT_TRUE(PumpUntil([&] { return browser.heard->Saw("rooms: Alpha/1"); }));
  const net::RoomListing& listed = browser.heard->lastList.at(0);
  EXPECT_EQ(listed.maxPlayers, 2);
  EXPECT_TRUE(listed.isPrivate);
  ASSERT_EQ(listed.lobbyProperties.size(), 1u);  // only the published key
  EXPECT_EQ(std::get<std::string>(listed.lobbyProperties.at("map")), "SUBURBAN HOUSE");

  Client& joiner = Connected("Joiner");
  joiner.service().JoinRoom("Alpha", "hunter2");
  // Full now, so it leaves the list.
  ASSERT_TRUE(PumpUntil([&] { return browser.heard->Saw("rooms: Alpha(gone)/2"); }));
  joiner.service().LeaveRoom();
  ASSERT_TRUE(PumpUntil([&] { return browser.heard->lines.back() == "rooms: Alpha/1"; }));
  maker.service().LeaveRoom();
  ASSERT_TRUE(PumpUntil([&] { return browser.heard->lines.back() == "rooms: Alpha(gone)/0"; }));
}

TEST_F(Loopback, MembersCreateJoinAndLeaveInActorOrder) {
  FillRoom(3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(service(i).localActor(), static_cast<int32_t>(i + 1));
    EXPECT_EQ(service(i).masterActor(), 1);
    ASSERT_EQ(service(i).members().size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(service(i).members()[k].nickName, "P" + std::to_string(k + 1));
  }
  EXPECT_TRUE(heard(0).Saw("entered 3"));
  EXPECT_FALSE(heard(2).Saw("entered 2"));  // it came after

  service(1).LeaveRoom();
  ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw("gone 2") && heard(2).Saw("gone 2") && heard(1).Saw("left"); }));
  EXPECT_EQ(service(1).state(), net::ClientState::ConnectedToMaster);
  EXPECT_EQ(service(0).members().size(), 2u);
  service(1).JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return service(1).InRoom(); }));
  EXPECT_EQ(service(1).localActor(), 4);  // numbers are never reused
}

TEST_F(Loopback, JoinRefusalsSayWhyAndLeaveTheClientWhereItWas) {
  Client& a = Connected("A");
  Client& b = Connected("B");
  Client& c = Connected("C");
  net::RoomOptions one;
  one.maxPlayers = 1;
  a.service().CreateRoom("Full", one);
  b.service().CreateRoom("Closed", {});
  c.service().CreateRoom("Secret", {}, "hunter2");
  ASSERT_TRUE(PumpUntil([&] { return a.service().InRoom() && b.service().InRoom() && c.service().InRoom(); }));
  b.service().SetRoomState(0, false, true);
  PumpFor(50ms);

  Client& joiner = Connected("Joiner");
  Client& older = Connected("Older", "0.9");
  struct Case {
    Client* who;
    std::string room, password, expected;
  };
  const std::vector<Case> cases = {
      {&joiner, "Full", "", "The room \"Full\" is full."},
      {&joiner, "Closed", "", "The room \"Closed\" is closed."},
      {&joiner, "Secret", "hunter3", "Wrong password."},
      {&joiner, "Nowhere", "", "There is no room named \"Nowhere\"."},
      {&older, "Secret", "hunter2", "There is no room named \"Secret\"."},  // other versions never meet
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(k.who->service().JoinRoom(k.room, k.password)) << k.room;
    EXPECT_TRUE(PumpUntil([&] { return k.who->heard->Saw("join failed: " + k.expected); })) << k.expected;
    EXPECT_EQ(k.who->service().state(), net::ClientState::ConnectedToMaster) << k.room;
  }
  joiner.service().JoinRoom("Secret", "hunter2");
  EXPECT_TRUE(PumpUntil([&] { return joiner.service().InRoom(); }));
}

TEST_F(Loopback, AnotherProtocolOrAnUnservedRegionIsRefusedWithASentence) {
  struct Case {
    net::Hello hello;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{uint16_t(net::kProtocolVersion + 1), "1.0", "local", "Future"}, "update the game"},
      {{net::kProtocolVersion, "1.0", "moon", "Far"}, "does not serve the region \"moon\""},
  };
  for (const Case& k : cases) {
    RawClient& raw = AddRaw();
    raw.Send(k.hello);
    ASSERT_TRUE(PumpUntil([&] { return raw.disconnected; })) << k.expected;
    ASSERT_NE(raw.Last<net::Refused>(), nullptr);
    EXPECT_NE(raw.Last<net::Refused>()->reason.find(k.expected), std::string::npos) << raw.Last<net::Refused>()->reason;
    EXPECT_EQ(raw.disconnectCode, static_cast<uint32_t>(net::DisconnectCode::Refused));
  }
  // And a game client hears the server's sentence.
  Client& far = AddClient("Far", "1.0", "moon");
  ASSERT_TRUE(PumpUntil([&] { return !far.heard->lines.empty(); }));
  EXPECT_EQ(far.heard->lines.back(), "disconnected: This server does not serve the region \"moon\".");
  EXPECT_TRUE(PumpUntil([&] { return server->stats().clients == 0; }));
}

TEST_F(Loopback, TheMasterRoleMovesByRequestAndWhenTheMasterLeaves) {
  FillRoom(3);
  EXPECT_FALSE(service(1).SetMasterClient(3));  // only the master hands it over
  ASSERT_TRUE(service(0).SetMasterClient(3));
  ASSERT_TRUE(PumpUntil(
      [&] { return service(0).masterActor() == 3 && service(1).masterActor() == 3 && service(2).masterActor() == 3; }));
  EXPECT_TRUE(service(2).IsMasterClient());
  service(2).LeaveRoom();
  ASSERT_TRUE(PumpUntil([&] { return service(0).masterActor() == 1 && service(1).masterActor() == 1; }));
  EXPECT_TRUE(heard(1).Saw("master 1"));
}

struct Calls : Loopback {
  std::vector<Counter*> counters;
  void SetUp() override {
    Loopback::SetUp();
    FillRoom(4);
    for (size_t i = 0; i < 4; ++i) counters.push_back(&AddSceneCounter(*clients[i]->world, kSceneView));
  }
  bool AllHave(size_t n) {
    for (Counter* c : counters)
      if (c->log.size() < n) return false;
    return true;
  }
};

TEST_F(Calls, EverySendersCallsToAllArriveEverywhereInItsOrder) {
  constexpr int32_t kPerSender = 25;
  // Interleaved: each round every client sends one, all before anything is delivered.
  for (int32_t n = 1; n <= kPerSender; ++n)
    for (int32_t i = 0; i < 4; ++i) {
      std::vector<Value> args{(i + 1) * 1000 + n};
      ASSERT_TRUE(counters[static_cast<size_t>(i)]->view().Rpc("AddNetwork", net::RpcTarget::All, args));
    }
  ASSERT_TRUE(PumpUntil([&] { return AllHave(4 * kPerSender); }));
  PumpFor(50ms);  // nothing more than that comes
  for (size_t c = 0; c < 4; ++c) {
    ASSERT_EQ(counters[c]->log.size(), 4u * kPerSender) << c;
    std::vector<int32_t> last(4, 0);
    for (int32_t value : counters[c]->log) {
      auto sender = static_cast<size_t>(value / 1000 - 1);
      EXPECT_EQ(value % 1000, last[sender] + 1) << "client " << c << " sender " << sender;
      last[sender] = value % 1000;
    }
  }
}

TEST_F(Calls, OthersAndOneMemberReachOnlyTheirTargets) {
  std::vector<Value> seven{int32_t{7}};
  std::vector<Value> nine{int32_t{9}};
  counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, seven);
  counters[1]->view().RpcTo(service(3).localActor(), "AddNetwork", nine);
  ASSERT_TRUE(PumpUntil([&] { return counters[3]->count == 16; }));
  PumpFor(50ms);
  EXPECT_EQ(counters[0]->log, std::vector<int32_t>{});
  EXPECT_EQ(counters[1]->log, std::vector<int32_t>{7});
  EXPECT_EQ(counters[2]->log, std::vector<int32_t>{7});
  EXPECT_EQ(counters[3]->log, (std::vector<int32_t>{7, 9}));
}

TEST_F(Loopback, PropertiesReachEveryMemberAndLateJoiners) {
  FillRoom(2);
  service(1).SetLocalProperties({{"cIndex", int32_t{2}}, {"team", std::string("blue")}});
  EXPECT_FALSE(service(1).SetRoomProperties({{"map", std::string("x")}}));  // the master's only
  service(0).SetRoomProperties({{"map", std::string("SUBURBAN HOUSE")}});
  ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw("props 2 2") && heard(1).Saw("room props 1"); }));
  service(1).SetLocalProperties({{"cIndex", int32_t{3}}});
  ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw("props 2 1"); }));
  const auto& seen = service(0).FindMember(2)->properties;
  EXPECT_EQ(std::get<int32_t>(seen.at("cIndex")), 3);
  EXPECT_EQ(std::get<std::string>(seen.at("team")), "blue");  // merged, not replaced
  EXPECT_EQ(std::get<std::string>(service(1).currentRoom()->options.properties.at("map")), "SUBURBAN HOUSE");

  Client& late = Connected("Late");
  late.service().JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return late.service().InRoom(); }));
  EXPECT_EQ(std::get<std::string>(late.service().currentRoom()->options.properties.at("map")), "SUBURBAN HOUSE");
  EXPECT_EQ(std::get<int32_t>(late.service().FindMember(2)->properties.at("cIndex")), 3);
}

TEST_F(Loopback, CreatedObjectsStreamAndGoWithTheirOwner) {
  FillRoom(3);
  SceneObject* mine = service(1).Instantiate("Counter", {1, 2, 3}, glm::quat(1, 0, 0, 0));
  SceneObject* masters = service(0).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(masters, nullptr);
  auto* view = mine->GetComponent<net::NetworkView>();
  const int32_t id = view->viewId();
  const int32_t mastersId = masters->GetComponent<net::NetworkView>()->viewId();
  ASSERT_TRUE(
      PumpUntil([&] { return service(0).FindView(id) && service(2).FindView(id) && service(2).FindView(mastersId); }));
  EXPECT_EQ(service(2).FindView(id)->transform().position(), glm::vec3(1, 2, 3));
  EXPECT_EQ(service(2).FindView(id)->ownerActor(), 2);

  // The owner's state stream travels on the unreliable channel.
  std::vector<uint8_t> got;
  service(2).FindView(id)->SetStateReceiver([&](std::span<const uint8_t> p) { got.assign(p.begin(), p.end()); });
  const std::vector<uint8_t> state{1, 2, 3, 4};
  ASSERT_TRUE(service(1).SendState(*view, state));
  ASSERT_TRUE(PumpUntil([&] { return got == state; }));

  service(1).LeaveRoom();
  ASSERT_TRUE(PumpUntil([&] { return !service(0).FindView(id) && !service(2).FindView(id); }));
  EXPECT_NE(service(2).FindView(mastersId), nullptr);  // the master's stays

  Client& late = Connected("Late");
  AddCounterTemplate(*late.world);
  late.service().JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return late.service().FindView(mastersId) != nullptr; }));
  EXPECT_EQ(late.service().FindView(id), nullptr);

  ASSERT_TRUE(service(0).Destroy(*masters->GetComponent<net::NetworkView>()));
  ASSERT_TRUE(PumpUntil([&] { return !late.service().FindView(mastersId) && !service(2).FindView(mastersId); }));
}

TEST_F(Loopback, TheMastersLevelLoadReachesMembersAndLateJoiners) {
  FillRoom(2, 0);
  std::vector<std::vector<std::string>> loaded(3);
  auto loader = [&loaded](size_t i) {
    return [&loaded, i](std::string_view level) {
      loaded[i].emplace_back(level);
      return true;
    };
  };
  for (size_t i = 0; i < 2; ++i) service(i).SetLevelLoader(loader(i));
  EXPECT_FALSE(service(1).LoadLevel("SUBURBAN HOUSE"));
  ASSERT_TRUE(service(0).LoadLevel("SUBURBAN HOUSE"));
  ASSERT_TRUE(PumpUntil([&] { return loaded[1].size() == 1; }));
  EXPECT_EQ(loaded[0], std::vector<std::string>{"SUBURBAN HOUSE"});
  EXPECT_EQ(loaded[1], std::vector<std::string>{"SUBURBAN HOUSE"});

  Client& late = Connected("Late");
  late.service().SetLevelLoader(loader(2));
  late.service().JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return loaded[2].size() == 1; }));
  EXPECT_EQ(loaded[2], std::vector<std::string>{"SUBURBAN HOUSE"});
}

}  // namespace
}  // namespace bl::test
