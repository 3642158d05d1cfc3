// Rooms, members, objects and the lobby as every client sees them, over each transport the
// binary runs them on.
#include "shared/NetBehaviour.h"

namespace bl::test {
namespace {

using Rooms = NetBehaviour;

// FillRoom lets one client in at a time, so client i holds actor number i + 1 and the nick name
// P(i + 1). The expected numbers below rest on that order.
TEST_P(Rooms, MembersInActorOrderWithTheCreatorAsMaster) {
  FillRoom(3);
  for (size_t i = 0; i < 3; ++i) {
    net::NetworkService& s = service(i);
    ASSERT_TRUE(s.InRoom()) << i;
    EXPECT_EQ(s.localActor(), static_cast<int32_t>(i + 1));
    EXPECT_EQ(s.masterActor(), 1);
    ASSERT_EQ(s.members().size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(s.members()[k].actor, static_cast<int32_t>(k + 1));
      EXPECT_EQ(s.members()[k].nickName, "P" + std::to_string(k + 1));
    }
  }
  EXPECT_TRUE(service(0).IsMasterClient());
  EXPECT_FALSE(service(1).IsMasterClient());
  EXPECT_TRUE(heard(0).Saw("entered 2"));
  EXPECT_TRUE(heard(0).Saw("entered 3"));
  EXPECT_TRUE(heard(1).Saw("entered 3"));
  EXPECT_FALSE(heard(2).Saw("entered 2"));  // it joined after

  service(1).LeaveRoom();
  // The leaver's own "left" and the others' "gone 2" are separate records on separate clients, so
  // all three are awaited before the state is read.
  ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw("gone 2") && heard(2).Saw("gone 2") && heard(1).Saw("left"); }));
  EXPECT_EQ(service(1).state(), net::ClientState::ConnectedToMaster);
  EXPECT_EQ(service(0).members().size(), 2u);
  // Actors 1 and 3 kept the room alive, so the name is still found, and the next number to give
  // out is 4.
  service(1).JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return service(1).InRoom(); }));
  EXPECT_EQ(service(1).localActor(), 4);  // back as a newcomer: numbers are never reused
}

TEST_P(Rooms, PropertiesReachEveryoneWithTheirCallbackAndLateJoiners) {
  FillRoom(2);
  service(1).SetLocalProperties({{"cIndex", int32_t{2}}, {"lIndex", int32_t{0}}});
  EXPECT_EQ(std::get<int32_t>(service(1).localMember()->properties.at("cIndex")), 2);  // at once locally
  EXPECT_FALSE(service(1).SetRoomProperties({{"map", std::string("x")}}));  // the master's only
  service(0).SetRoomProperties({{"map", std::string("SUBURBAN HOUSE")}});
  ASSERT_TRUE(PumpUntil(
      [&] { return heard(0).Saw("props 2 2") && heard(1).Saw("props 2 2") && heard(1).Saw("room props 1"); }));
  const net::MemberInfo* seen = service(0).FindMember(2);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(std::get<int32_t>(seen->properties.at("cIndex")), 2);
  EXPECT_EQ(std::get<std::string>(service(1).currentRoom()->options.properties.at("map")), "SUBURBAN HOUSE");
  service(1).SetLocalProperties({{"cIndex", int32_t{1}}});
  // The first change was heard as "props 2 2", so this line cannot be mistaken for it, and the
  // wait holds once the second change has arrived.
  ASSERT_TRUE(PumpUntil([&] { return heard(0).Saw("props 2 1"); }));
  EXPECT_EQ(std::get<int32_t>(service(0).FindMember(2)->properties.at("lIndex")), 0);  // merged, not replaced
  EXPECT_EQ(std::get<int32_t>(service(0).FindMember(2)->properties.at("cIndex")), 1);

  // This client was not there for either change, so what it finds must have come with the join:
  // the room's map, and member 2 with the newer cIndex of 1.
  World& late = Connected("Late");
  Service(late).JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return Service(late).InRoom(); }));
  EXPECT_EQ(std::get<std::string>(Service(late).currentRoom()->options.properties.at("map")), "SUBURBAN HOUSE");
  EXPECT_EQ(std::get<int32_t>(Service(late).FindMember(2)->properties.at("cIndex")), 1);
}

// service() takes an index from 0 while SetMasterClient and masterActor() deal in actor numbers
// from 1, so service(2) is actor 3. The role goes from 1 to 3 on request and falls back to 1 when
// 3 leaves.
TEST_P(Rooms, MasterHandOverByRequestAndWhenTheMasterLeaves) {
  FillRoom(3);
  EXPECT_FALSE(service(1).SetMasterClient(3));  // only the master may hand it over
  EXPECT_FALSE(service(0).SetMasterClient(9));  // nobody of that number
  EXPECT_TRUE(service(0).SetMasterClient(3));
  ASSERT_TRUE(PumpUntil(
      [&] { return service(0).masterActor() == 3 && service(1).masterActor() == 3 && service(2).masterActor() == 3; }));
  EXPECT_TRUE(heard(1).Saw("master 3"));
  EXPECT_TRUE(service(2).IsMasterClient());

  service(2).LeaveRoom();
  ASSERT_TRUE(
      PumpUntil([&] { return heard(1).Saw("gone 3") && heard(2).Saw("left") && service(0).masterActor() == 1; }));
  EXPECT_EQ(service(1).masterActor(), 1);  // the lowest actor number left
  EXPECT_TRUE(heard(1).Saw("master 1"));
  EXPECT_FALSE(service(2).InRoom());
  EXPECT_EQ(service(2).state(), net::ClientState::ConnectedToMaster);
}

// Follows two objects through the loss of client 1: the one it made must vanish with it, while the
// master's must outlive it and reach a client that joins afterwards.
TEST_P(Rooms, ALeaversObjectsGoOnEveryClientAndLateJoinersGetTheRest) {
  FillRoom(3);
  SceneObject* mine = service(1).Instantiate("Counter", {1, 2, 3}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(mine, nullptr);
  auto* view = mine->GetComponent<net::NetworkView>();
  EXPECT_TRUE(view->isMine());
  // Ids are handed out in blocks of kViewIdsPerActor, so the integer division gives back the actor
  // number of the maker: 2 for client 1.
  EXPECT_EQ(view->viewId() / net::kViewIdsPerActor, 2);  // from its owner's range
  // Kept as a number because the object is destroyed later on, and FindView can still be asked for
  // an id whose view has gone.
  const int32_t id = view->viewId();
  SceneObject* masters = service(0).Instantiate("Counter", {0, 0, 0}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(masters, nullptr);
  const int32_t mastersId = masters->GetComponent<net::NetworkView>()->viewId();
  // The two objects come from different clients, so each client is checked for both ids before any
  // copy is looked at; FindView gives null until a copy has arrived.
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = 0; i < 3; ++i)
      if (!service(i).FindView(id) || !service(i).FindView(mastersId)) return false;
    return true;
  }));
  for (size_t i = 0; i < 3; ++i) {
    net::NetworkView* copy = service(i).FindView(id);
    EXPECT_EQ(copy->isMine(), i == 1);
    EXPECT_EQ(copy->ownerActor(), 2);
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));
  }

  Drop(world(1));  // gone without a goodbye; the server notices by its timeout
  // PumpUntil waits 3 s by default. The others hear nothing of the loss until the server's timeout
  // has run out, so this wait gets 6 s.
  ASSERT_TRUE(PumpUntil([&] { return !service(0).FindView(id) && !service(2).FindView(id); }, 6s));
  EXPECT_EQ(world(0).FindAllWithTag("Untagged").size(), 1u);  // the master's counter stays
  EXPECT_TRUE(heard(1).Saw("disconnected: The connection to the server was lost."));
  EXPECT_FALSE(service(1).IsConnected());

  World& late = Connected("Late");
  Service(late).JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return Service(late).FindView(mastersId) != nullptr; }));
  EXPECT_EQ(Service(late).localActor(), 4);  // actor numbers are never reused
  // If the lost client's object were still handed to newcomers, this count would be 2.
  EXPECT_EQ(late.objectCount(), 1u);
}

TEST_P(Rooms, OwnObjectsCanBeDestroyedEverywhere) {
  FillRoom(2);
  SceneObject* made = service(0).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  auto* view = made->GetComponent<net::NetworkView>();
  const int32_t id = view->viewId();
  ASSERT_TRUE(PumpUntil([&] { return service(1).FindView(id) != nullptr; }));
  EXPECT_FALSE(service(1).Destroy(*service(1).FindView(id)));  // not its own
  // Nothing is pumped between this call and the next check, so the view must be unregistered on
  // the owner before Destroy returns. The pointer is not used after this; the object is looked up
  // by id, and client 1 loses its copy once the message arrives.
  EXPECT_TRUE(service(0).Destroy(*view));
  EXPECT_EQ(service(0).FindView(id), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return service(1).FindView(id) == nullptr; }));
  EXPECT_EQ(world(1).objectCount(), 0u);
}

TEST_P(Rooms, TheMastersLevelLoadReachesEveryMemberAndLateJoiners) {
  // The 0 is maxPlayers. It does not shut the room to further members: Late gets in below as the
  // third.
  FillRoom(2, 0);
  std::vector<std::vector<std::string>> loaded(3);
  // Makes a loader that notes each level in slot i and reports success at once. The service keeps
  // the loader after this call has returned, so i is captured by value; loaded is shared by
  // reference so that the test can read it. Slots 0 and 1 belong to the members, slot 2 to the
  // late joiner.
  auto loader = [&loaded](size_t i) {
    return [&loaded, i](std::string_view level, const net::NetworkService::LevelDone& done) {
      loaded[i].emplace_back(level);
      if (done) done(std::nullopt);
    };
  };
  for (size_t i = 0; i < 2; ++i) service(i).SetLevelLoader(loader(i));
  EXPECT_FALSE(service(1).LoadLevel("SUBURBAN HOUSE"));  // only the master loads
  EXPECT_TRUE(service(0).LoadLevel("SUBURBAN HOUSE"));
  EXPECT_EQ(loaded[0], std::vector<std::string>{"SUBURBAN HOUSE"});  // at once for the master
  ASSERT_TRUE(PumpUntil([&] { return !loaded[1].empty(); }));
  EXPECT_EQ(loaded[1], std::vector<std::string>{"SUBURBAN HOUSE"});

  World& late = Connected("Late");
  // The loader has to be in place before the join, because joining a room that already has a level
  // sets off the load.
  Service(late).SetLevelLoader(loader(2));
  Service(late).JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return !loaded[2].empty(); }));
  EXPECT_EQ(loaded[2], std::vector<std::string>{"SUBURBAN HOUSE"});
}

TEST_P(Rooms, ALevelThatFailsToLoadOnTheMasterReachesNobody) {
  FillRoom(2, 0);
  std::vector<std::string> tried;
  // Succeeds for one level and fails for any other. It calls done before returning, so a LoadLevel
  // on the master has its outcome by the time it returns.
  service(0).SetLevelLoader([&tried](std::string_view level, const net::NetworkService::LevelDone& done) {
    tried.emplace_back(level);
    done(level == "SUBURBAN HOUSE" ? std::nullopt : std::optional<std::string>("the scene file is broken."));
  });
  std::vector<std::string> loaded;
  // Notes the request and never calls done, so the checks below rest on what the member was asked
  // to load, not on a finished load.
  service(1).SetLevelLoader([&loaded](std::string_view level, const net::NetworkService::LevelDone&) {
    loaded.emplace_back(level);
  });
  ASSERT_TRUE(service(0).LoadLevel("SUBURBAN HOUSE"));
  // The good level must have arrived before the broken one is tried. The list then holds exactly
  // one entry, and a second could only come from the failed load.
  ASSERT_TRUE(PumpUntil([&] { return !loaded.empty(); }));

  std::optional<std::string> failure;
  // The return value is true although the level fails: the outcome comes through the callback, not
  // the result. The loader answers at once, so failure is filled before the next line reads it.
  ASSERT_TRUE(service(0).LoadLevel("Broken", [&failure](const auto& f) { failure = f; }));
  EXPECT_EQ(failure, "the scene file is broken.");
  EXPECT_EQ(tried, (std::vector<std::string>{"SUBURBAN HOUSE", "Broken"}));
  // The room keeps the last level that did load, and that is the one Late is asked for further
  // down.
  EXPECT_EQ(service(0).currentRoom()->level, "SUBURBAN HOUSE");
  // Nothing went to the other member, nor to one who joins now.
  EXPECT_FALSE(PumpUntil([&] { return loaded.size() > 1; }, std::chrono::milliseconds(300)));
  EXPECT_EQ(loaded, std::vector<std::string>{"SUBURBAN HOUSE"});
  World& late = Connected("Late");
  std::vector<std::string> lateLoaded;
  Service(late).SetLevelLoader([&lateLoaded](std::string_view level, const net::NetworkService::LevelDone&) {
    lateLoaded.emplace_back(level);
  });
  Service(late).JoinRoom("Alpha");
  ASSERT_TRUE(PumpUntil([&] { return !lateLoaded.empty(); }));
  EXPECT_EQ(lateLoaded, std::vector<std::string>{"SUBURBAN HOUSE"});
}

TEST_P(Rooms, RoomStateIsTheMastersAndClosesTheRoom) {
  FillRoom(2);
  // The same arguments are passed by a plain member and then by the master, so the caller alone
  // decides the result.
  EXPECT_FALSE(service(1).SetRoomState(2, false, true));
  EXPECT_TRUE(service(0).SetRoomState(2, false, true));
  // Serves as a marker: it is sent after the state change and leaves a line in the record, so once
  // client 1 has heard it the new state should be there too.
  service(0).SetRoomProperties({{"map", std::string("SUBURBAN HOUSE")}});
  ASSERT_TRUE(PumpUntil([&] { return heard(1).Saw("room props 1"); }));
  EXPECT_FALSE(service(1).currentRoom()->options.isOpen);
  EXPECT_EQ(service(1).currentRoom()->options.maxPlayers, 2);

  // The limit is now 2 and both places are taken, so the room is full as well as closed. The
  // expected text shows that being closed is what the newcomer is told.
  World& late = Connected("Late");
  Service(late).JoinRoom("Alpha");
  EXPECT_TRUE(PumpUntil([&] { return HeardBy(late).Saw("join failed: The room \"Alpha\" is closed."); }));
}

// Gives each lobby test a Maker connected outside the lobby and a Browser already inside it, whose
// record shows the room list as it changes. The pointers refer to worlds that the network owns.
class Lobbies : public NetBehaviour {
 protected:
  void SetUp() override {
    maker = &Connected("Maker");
    browser = &Connected("Browser");
    Service(*browser).JoinLobby();
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can count on
    // Browser being in the lobby.
    ASSERT_TRUE(PumpUntil([&] { return Service(*browser).InLobby(); }));
  }
  net::NetworkService& Maker() { return Service(*maker); }
  net::NetworkService& Browser() { return Service(*browser); }
  Heard& BrowserHeard() { return HeardBy(*browser); }

  World* maker = nullptr;
  World* browser = nullptr;
};

TEST_P(Lobbies, ListsRoomsWithPublishedKeysAndFollowsTheirChanges) {
  EXPECT_TRUE(BrowserHeard().Saw("rooms:"));  // empty at first
  net::RoomOptions options;
  options.maxPlayers = 2;
  // Two properties are set but lobbyKeys names just one, so the listing must carry map and leave
  // secretNote out.
  options.properties = {{"map", std::string("SUBURBAN HOUSE")}, {"secretNote", std::string("x")}};
  options.lobbyKeys = {"map"};
  Maker().CreateRoom("Alpha", options, "hunter2");
  ASSERT_TRUE(PumpUntil([&] { return BrowserHeard().lastList.size() == 1; }));
  const net::RoomListing& l = BrowserHeard().lastList[0];
  EXPECT_EQ(l.name, "Alpha");
  EXPECT_EQ(l.memberCount, 1);
  EXPECT_EQ(l.maxPlayers, 2);
  EXPECT_TRUE(l.isPrivate);
  ASSERT_EQ(l.lobbyProperties.size(), 1u);
  EXPECT_EQ(std::get<std::string>(l.lobbyProperties.at("map")), "SUBURBAN HOUSE");

  World& third = Connected("Third");
  Service(third).JoinRoom("Alpha", "hunter2");
  // The second member fills the limit of 2, and a full room is taken off the list although it
  // still exists.
  ASSERT_TRUE(PumpUntil([&] { return Service(third).InRoom() && BrowserHeard().Saw("rooms: Alpha(gone)/2"); }));
  // Either form of the last report will do: no entries left, or Alpha marked as removed.
  EXPECT_TRUE(BrowserHeard().lastList.empty() || BrowserHeard().lastList[0].removedFromList);
  // Nobody else ever learns the password.
  EXPECT_EQ(Service(third).currentRoom()->options.properties.count("password"), 0u);
  EXPECT_TRUE(Service(third).currentRoom()->isPrivate);

  Service(third).LeaveRoom();  // room again, so listed again
  // Compares the newest line instead of using Saw: the room was listed with one member before, so
  // an older line could satisfy Saw at once.
  ASSERT_TRUE(PumpUntil([&] { return BrowserHeard().lines.back() == "rooms: Alpha/1"; }));
  Maker().LeaveRoom();  // nobody left: gone for good
  ASSERT_TRUE(PumpUntil([&] { return BrowserHeard().lines.back() == "rooms: Alpha(gone)/0"; }));
}

TEST_P(Lobbies, JoinRefusalsSayWhyAndLeaveTheClientWhereItWas) {
  net::RoomOptions options;
  options.maxPlayers = 4;
  // The password comes in as a room property here, not as CreateRoom's third argument, and guards
  // the room all the same: "secret" is refused below and "Secret" gets in.
  options.properties = {{"password", std::string("Secret")}};  // as the room screen sets it
  Maker().CreateRoom("Den", options);
  World& loner = Connected("Loner");
  net::RoomOptions one;
  // The creator alone fills a limit of 1, so the room is full from the start.
  one.maxPlayers = 1;
  Service(loner).CreateRoom("Full", one);
  World& closer = Connected("Closer");
  Service(closer).CreateRoom("Closed", {});
  ASSERT_TRUE(PumpUntil([&] { return Maker().InRoom() && Service(loner).InRoom() && Service(closer).InRoom(); }));
  // Listed first (a lobby in front of workers lists what their reports tell it, a moment later).
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<net::RoomListing>& l = BrowserHeard().lastList;
    return std::any_of(l.begin(), l.end(), [](const net::RoomListing& r) { return r.name == "Closed"; });
  }));
  // Closing waits until the listing was seen, because the next wait looks for an entry marked as
  // removed, and a room that was never listed might not produce one.
  Service(closer).SetRoomState(0, false, true);
  ASSERT_TRUE(PumpUntil([&] {  // the server has closed it: it leaves the list
    const std::vector<net::RoomListing>& l = BrowserHeard().lastList;
    return std::any_of(l.begin(), l.end(),
                       [](const net::RoomListing& r) { return r.name == "Closed" && r.removedFromList; });
  }));

  World& joiner = Connected("Joiner");  // outside any lobby
  World& older = Connected("Older", "0.9");
  using R = net::JoinRefusal;
  // One attempt to join: who tries, with what, the text to hear after "join failed: " and the
  // refusal recorded with it. Clients appear in several cases, so each must be back in its old
  // state before its next turn.
  struct Case {
    World* who;
    std::string room, password, expected;
    R refusal;
  };
  // No client expects the same text twice. A repeated text would already be in its record and
  // would end the wait before the new answer came.
  const std::vector<Case> cases = {
      {browser, "Nowhere", "secret", "There is no room named \"Nowhere\".", R::Other},
      {browser, "Den", "secret", "Wrong password.", R::WrongPassword},  // case-sensitive
      {&joiner, "Full", "", "The room \"Full\" is full.", R::Full},
      {&joiner, "Closed", "", "The room \"Closed\" is closed.", R::Other},
      {&joiner, "Den", "hunter3", "Wrong password.", R::WrongPassword},
      {&joiner, "Nowhere", "", "There is no room named \"Nowhere\".", R::Other},
      {&older, "Den", "Secret", "There is no room named \"Den\".", R::Other},  // other versions never meet
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(Service(*k.who).JoinRoom(k.room, k.password)) << k.room;
    EXPECT_TRUE(PumpUntil([&] { return HeardBy(*k.who).Saw("join failed: " + k.expected); })) << k.expected;
    EXPECT_EQ(HeardBy(*k.who).lastRefusal, k.refusal) << k.expected;
    // Back where it came from.
    const auto home = k.who == browser ? net::ClientState::InLobby : net::ClientState::ConnectedToMaster;
    EXPECT_EQ(Service(*k.who).state(), home) << k.room;
  }
  // This refusal shows in the return value, without waiting for an answer; a name already taken is
  // reported later, through the record.
  EXPECT_FALSE(Maker().CreateRoom("Den", {}));  // in a room already
  // The refusals must not count against anyone: Den holds 1 of 4, so the right password lets both
  // in.
  Browser().JoinRoom("Den", "Secret");
  Service(joiner).JoinRoom("Den", "Secret");
  EXPECT_TRUE(PumpUntil([&] { return Browser().InRoom() && Service(joiner).InRoom(); }));
}

TEST_P(Lobbies, OtherGameVersionsAndUnservedRegionsNeverMeet) {
  Maker().CreateRoom("Alpha", {});
  World& old = Connected("Old", "0.9");
  // Uses Add because Connected would wait for ConnectedToMaster, which a client with an unserved
  // region does not reach.
  World& far = Add("Far", "1.0", "moon");
  // Alpha must exist before Old looks for it; otherwise an empty list and a failed join would
  // prove nothing about versions.
  ASSERT_TRUE(PumpUntil([&] { return Maker().InRoom(); }));
  Service(old).JoinLobby();
  ASSERT_TRUE(PumpUntil([&] { return HeardBy(old).Saw("rooms:"); }));  // an empty list: Alpha is of 1.0
  Service(old).JoinRoom("Alpha");
  EXPECT_TRUE(PumpUntil([&] { return HeardBy(old).Saw("join failed: There is no room named \"Alpha\"."); }));
  EXPECT_TRUE(
      PumpUntil([&] { return HeardBy(far).Saw("disconnected: This server does not serve the region \"moon\"."); }));
}

TEST_P(Lobbies, CreationRefusalsSayWhy) {
  Maker().CreateRoom("Alpha", {});
  // Waiting makes sure Maker holds the name first; sent together, either of the two creations
  // could win it.
  ASSERT_TRUE(PumpUntil([&] { return Maker().InRoom(); }));
  Browser().CreateRoom("Alpha", {});
  ASSERT_TRUE(PumpUntil([&] { return BrowserHeard().Saw("create failed: A room named \"Alpha\" exists already."); }));
  EXPECT_TRUE(Browser().InLobby());
}

TEST_P(Lobbies, ALongRoomListArrivesWhole) {
  constexpr size_t kRooms = 70;  // more than one report holds
  std::vector<World*> makers;
  // Add only starts a connection, so the 70 clients connect side by side and are awaited together;
  // Connected would wait for each in turn.
  for (size_t i = 0; i < kRooms; ++i) makers.push_back(&Add("M" + std::to_string(i)));
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(makers.begin(), makers.end(),
                       [](World* w) { return Service(*w).state() == net::ClientState::ConnectedToMaster; });
  }));
  for (size_t i = 0; i < kRooms; ++i) Service(*makers[i]).CreateRoom("Room" + std::to_string(i), {});
  // Browser was in the lobby before the rooms were made, so it builds its list from changes, while
  // the client below starts from a full one.
  ASSERT_TRUE(PumpUntil([&] { return BrowserHeard().lastList.size() == kRooms; }));

  World& late = Connected("LateBrowser");  // hears the whole list at once, in several reports
  Service(late).JoinLobby();
  EXPECT_TRUE(PumpUntil([&] { return HeardBy(late).lastList.size() == kRooms; }));
}

// Runs each test once per entry of Transports(), under names such as
// Over/Rooms.OwnObjectsCanBeDestroyedEverywhere/Hub. A fixture without such a line would have its
// tests compiled but not run.
INSTANTIATE_TEST_SUITE_P(Over, Rooms, ::testing::ValuesIn(Transports()), TransportName);
INSTANTIATE_TEST_SUITE_P(Over, Lobbies, ::testing::ValuesIn(Transports()), TransportName);

}  // namespace
}  // namespace bl::test
