// The lobby as players click through it on the in-process hub: naming, the region chosen on
// first start, the room list, joining, the start button and the room's level start.
#include <gtest/gtest.h>

#include "core/SettingsKeys.h"
#include "menu/LobbyRig.h"
#include "menu/MapSelection.h"
#include "platform/input/Input.h"
#include "platform/net/ServerSettings.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

// Held as a std::string so that L + "NameInput" builds a path by plain concatenation. Paths
// outside this prefix, such as "Canvas/PlayOnline" or "LobbyScreen/ErrorScreen", are written out
// in full.
const std::string L(kLobby);

// googletest builds a new fixture object for each TEST_F, so players added in one test do not
// carry over as members into the next. A test that needs a second start on the same profile has to
// pass the store on itself.
class Lobby : public ::testing::Test, public LobbyRig {};

// Two switches take different paths: the click in the first-start panel writes both the region and
// the kFirstR mark, while the later click in the online menu writes the region alone.
TEST_F(Lobby, TheFirstStartAsksForARegionOnceAndTheSecondSwitchLeavesTheMarkAlone) {
  World& first = AddPlayer();
  SettingsStore& store = StoreOf(first);
  ASSERT_TRUE(Shown(first, "LobbyScreen/RegionPanel"));
  Click(first, "LobbyScreen/RegionPanel/Local");
  EXPECT_FALSE(Shown(first, "LobbyScreen/RegionPanel"));
  EXPECT_EQ(ReadInt(store, settings::kFirstR), 1);
  EXPECT_EQ(ReadString(store, settings::kRecentRegion), "local");

  World& again = AddPlayer(&store);  // the next start on the same profile
  EXPECT_FALSE(Shown(again, "LobbyScreen/RegionPanel"));
  GoOnline(again, "Again");
  // By now the store already holds "local" and 1. Both are put back to an unset state, because
  // otherwise the checks below would pass even if the second switch stored no region or wrote the
  // mark again.
  store.DeleteKey(settings::kRecentRegion.key);
  WriteInt(store, settings::kFirstR, 0);
  Click(again, L + "MenuButtons/Local");  // the second switch
  EXPECT_EQ(ReadString(store, settings::kRecentRegion), "local");
  EXPECT_EQ(ReadInt(store, settings::kFirstR), 0);
}

// The mark of 1 keeps the region panel closed, so the unknown name has to be dealt with during the
// start. The replacement lives in ServerSettings for this run only and is not written back over
// the player's stored value.
TEST_F(Lobby, AStoredRegionThatNoLongerExistsGivesWayForTheRunAndStaysStored) {
  SettingsStore store;
  WriteInt(store, settings::kFirstR, 1);
  WriteString(store, settings::kRecentRegion, "atlantis");
  // The capture has to exist before the player is added, since the warning is raised while that
  // world starts.
  LogCapture log;
  World& w = AddPlayer(&store);
  EXPECT_FALSE(Shown(w, "LobbyScreen/RegionPanel"));
  EXPECT_EQ(net::ServerSettings::Of(w)->fixedRegion(), "local");
  EXPECT_EQ(ReadString(store, settings::kRecentRegion), "atlantis");
  // An ASSERT, because the next line reads the first warning and needs it to exist.
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_NE(log.Warnings()[0].find("\"atlantis\""), std::string::npos) << log.Warnings()[0];
  // A button naming an unknown region changes nothing either.
  LauncherOf(w).ChangeRegion("moon");
  EXPECT_EQ(net::ServerSettings::Of(w)->fixedRegion(), "local");
}

// The refused names are typed one after another into the same open form, so each round depends on
// the one before having left the form open and both keys unwritten.
TEST_F(Lobby, BadNickNamesAreRefusedAndAStoredNameIsNeverAskedForAgain) {
  World& w = AddPlayer();
  SettingsStore& store = StoreOf(w);
  Click(w, "Canvas/PlayOnline");
  // Connecting takes pumping, so the name form can be looked for only once the service reports the
  // lobby.
  ASSERT_TRUE(PumpUntil([&] { return Service(w).InLobby(); }));
  ASSERT_TRUE(Shown(w, L + "NameInput"));
  struct Case {
    std::string typed, message;
  };
  // Three blanks give the same message as no text, so blanks at the ends do not count towards a
  // name. The 25 letters are one over the limit of 24, and the message repeats the count. Tab and
  // line break sit inside the text, where trimming the ends cannot remove them.
  const std::vector<Case> refused = {
      {"", "The nick name must not be empty."},
      {"   ", "The nick name must not be empty."},
      {std::string(25, 'x'), "The nick name can be at most 24 characters long, not 25."},
      {"Bad\tName", "The nick name must not hold control characters."},
      {"Line\nBreak", "The nick name must not hold control characters."},
  };
  for (const Case& k : refused) {
    Type(w, L + "NameInput/Name", k.typed);
    Click(w, L + "NameInput/Confirm");
    EXPECT_EQ(Text(w, L + "NameInput/Message"), k.message);
    EXPECT_TRUE(Shown(w, L + "NameInput"));
    EXPECT_EQ(ReadInt(store, settings::kHasName), 0);
    EXPECT_FALSE(store.HasKey(settings::kPlayerName.key));
  }
  Type(w, L + "NameInput/Name", "  Ünal Kaya  ");  // 10 characters, 11 bytes
  Click(w, L + "NameInput/Confirm");
  // Only the outer blanks are dropped. The one between the words stays, and the non-ASCII letter
  // must not be mistaken for a control character although its UTF-8 bytes lie outside ASCII.
  EXPECT_EQ(ReadString(store, settings::kPlayerName), "Ünal Kaya");
  EXPECT_EQ(ReadInt(store, settings::kHasName), 1);
  EXPECT_EQ(Service(w).nickName(), "Ünal Kaya");

  // A new world on the same store stands for the next start. It takes the nick name from the store
  // and goes straight to the menu buttons.
  World& later = AddPlayer(&store);
  Click(later, "Canvas/PlayOnline");
  ASSERT_TRUE(PumpUntil([&] { return Service(later).InLobby(); }));
  EXPECT_FALSE(Shown(later, L + "NameInput"));
  EXPECT_TRUE(Shown(later, L + "MenuButtons"));
  EXPECT_EQ(Service(later).nickName(), "Ünal Kaya");
}

// All rows go through one open panel, so a refusal must keep the panel up and the player in the
// lobby for the next row to be typed.
TEST_F(Lobby, TheCreateFormRefusesBadNamesAndAPrivateRoomWithoutPassword) {
  World& w = AddPlayer();
  GoOnline(w, "Maker");
  struct Case {
    std::string name, password;
    bool isPrivate;
    std::string message;
  };
  // The name limit counts characters and the password limit counts bytes: 30 is over 24, and 65 is
  // one over 64. \x7f is the DEL control character, which a test for codes below 32 alone would
  // let through. The last two rows use a valid name so that the password is what gets refused.
  const std::vector<Case> refused = {
      {"", "", false, "The room name must not be empty."},
      {"  ", "", false, "The room name must not be empty."},
      {std::string(30, 'r'), "", false, "The room name can be at most 24 characters long, not 30."},
      {"Den\x7f", "", false, "The room name must not hold control characters."},
      {"Den", "", true, "A private room needs a password."},
      {"Den", std::string(65, 'p'), true, "A password can be at most 64 bytes long."},
  };
  Click(w, L + "MenuButtons/CreateRoom");
  for (const Case& k : refused) {
    // The control flips on each click, so it is clicked only when its state differs from the row.
    // The four public rows need no click, the fifth row needs one, and the sixth finds the toggle
    // already on.
    if (LauncherOf(w).privateToggle != k.isPrivate) Click(w, L + "CreateRoomPanel/Private");
    Type(w, L + "CreateRoomPanel/RoomName", k.name);
    if (k.isPrivate) Type(w, L + "CreateRoomPanel/PasswordObject/Password", k.password);
    Click(w, L + "CreateRoomPanel/Create");
    EXPECT_EQ(Text(w, L + "CreateRoomPanel/Message"), k.message) << k.name;
    EXPECT_TRUE(Shown(w, L + "CreateRoomPanel"));
    EXPECT_TRUE(Service(w).InLobby());
  }
}

// First the list is fed by hand to check its filter, then a real room on the hub is filled behind
// the browser's back to check the refusal that comes from the service.
TEST_F(Lobby, TheListSkipsFullAndRemovedRoomsAndRefusesARoomThatFilledMeanwhile) {
  World& browser = AddPlayer();
  GoOnline(browser, "Browser");
  Launcher& launcher = LauncherOf(browser);
  // Builds a report entry without any room behind it, so the filter can be tried on counts and
  // flags that would be tedious to bring about on the hub.
  auto listing = [](std::string name, int32_t members, int32_t limit, bool gone = false) {
    net::RoomListing r;
    r.name = std::move(name);
    r.memberCount = members;
    r.maxPlayers = limit;
    r.removedFromList = gone;
    r.lobbyProperties = {{"map", std::string("SUBURBAN HOUSE")}};
    return r;
  };
  // "Full" goes because 4 of 4 are taken, and "Gone" because of its flag although it has space.
  // "Test" stays with 1 member and a limit of 0, so the list must not read 0 as "no places": a
  // bare members < limit check would drop it.
  launcher.OnRoomListUpdate({listing("Open", 1, 4), listing("Full", 4, 4), listing("Gone", 1, 4, true),
                             listing("Test", 1, 0), listing("Pair", 1, 2)});
  Click(browser, L + "MenuButtons/FindRoom");
  EXPECT_EQ(ListedRooms(browser), (std::vector<std::string>{"Open", "Test", "Pair"}));
  RoomButton* open = EntryOf(browser, "Open");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->currentNoPlayers->text, "1");
  EXPECT_EQ(open->totalPlayers->text, "4");
  EXPECT_EQ(open->mapText->text, "SUBURBAN HOUSE");
  // Each report replaces the last.
  launcher.OnRoomListUpdate({listing("Pair", 1, 2)});
  EXPECT_EQ(ListedRooms(browser), (std::vector<std::string>{"Pair"}));
  // The report before this one held only "Pair", so "Test" has to be listed again before its entry
  // can be clicked.
  launcher.OnRoomListUpdate({listing("Test", 1, 0)});
  // A quick room has no limit of the service's own, so the join test never passes for it.
  EntryOf(browser, "Test")->OpenRoom();
  EXPECT_TRUE(Shown(browser, L + "RoomBrowser/JoinRoomInfo"));
  EXPECT_TRUE(Service(browser).InLobby());
  Frames(95);  // 1.5 s and a little
  EXPECT_FALSE(Shown(browser, L + "RoomBrowser/JoinRoomInfo"));

  // A room of two that was listed with one member and filled before the click.
  World& a = AddPlayer();
  World& b = AddPlayer();
  GoOnline(a, "A");
  GoOnline(b, "B");
  net::RoomOptions pair;
  pair.maxPlayers = 2;
  Service(a).CreateRoom("Pair", pair);
  // The last hand-made report held only "Test", so this wait cannot be satisfied by an old "Pair"
  // entry. It ends when the service's own report of the real room has arrived.
  ASSERT_TRUE(PumpUntil([&] { return EntryOf(browser, "Pair") != nullptr; }));
  RoomButton* stale = EntryOf(browser, "Pair");
  // A copy by value, taken while the room still shows 1 of 2. The entry itself may be updated or
  // replaced once B joins, and with it the old count.
  const net::RoomListing before = stale->info;
  Service(b).JoinRoom("Pair");
  ASSERT_TRUE(PumpUntil([&] { return Service(b).InRoom(); }));
  launcher.JoinRoom(before);  // what the stale entry would do
  // The copy says 1 of 2, so the launcher's own check lets the join through and the loading screen
  // appears. The refusal comes only after the service has been asked, which is why the next line
  // pumps.
  EXPECT_TRUE(Shown(browser, L + "Loading"));
  ASSERT_TRUE(PumpUntil([&] { return Shown(browser, L + "RoomBrowser/JoinRoomInfo"); }));
  EXPECT_TRUE(Service(browser).InLobby());
  // A room that filled up is an ordinary outcome: the player lands back in the list with the short
  // notice, not on the error screen.
  EXPECT_FALSE(Shown(browser, "LobbyScreen/ErrorScreen"));
}

// The room's maker has the start button and the joiner does not, until the maker leaves and the
// role passes on.
TEST_F(Lobby, TheStartButtonFollowsTheMasterRole) {
  World& a = AddPlayer();
  World& b = AddPlayer();
  GoOnline(a, "Alpha");
  GoOnline(b, "Bravo");
  Click(b, L + "MenuButtons/FindRoom");
  CreateRoom(a, "Den");
  EXPECT_EQ(Text(a, L + "Loading/Status"), "Creating Room");
  // The maker's room screen and the other player's list entry arrive separately, so both are
  // waited for before either is used.
  ASSERT_TRUE(PumpUntil([&] { return Shown(a, L + "RoomScreen") && EntryOf(b, "Den"); }));
  EXPECT_EQ(Text(a, L + "RoomScreen/RoomName"), "Den");
  EXPECT_TRUE(Shown(a, L + "RoomScreen/Start"));
  EntryOf(b, "Den")->OpenRoom();
  EXPECT_EQ(Text(b, L + "Loading/Status"), "Joining Room");
  // B's own screen can be up before A has heard of the new member, hence the second condition on
  // A's name labels.
  ASSERT_TRUE(PumpUntil([&] { return Shown(b, L + "RoomScreen") && LauncherOf(a).allPlayerNames.size() == 2; }));
  EXPECT_FALSE(Shown(b, L + "RoomScreen/Start"));
  // Reads the labels rather than the service's member list, so a list that is right in the service
  // but not redrawn fails here.
  auto names = [](World& w) {
    std::vector<std::string> out;
    for (const Ref<Label>& l : LauncherOf(w).allPlayerNames) out.push_back(l->text);
    return out;
  };
  EXPECT_EQ(names(a), (std::vector<std::string>{"Alpha", "Bravo"}));
  EXPECT_EQ(names(b), (std::vector<std::string>{"Alpha", "Bravo"}));

  Click(a, L + "RoomScreen/Leave");
  EXPECT_EQ(Text(a, L + "Loading/Status"), "Leaving Room");
  // B clicks nothing: the button has to appear as a result of A leaving. Both worlds are waited
  // for, since A's return to the menu is a separate event.
  ASSERT_TRUE(PumpUntil([&] { return Shown(b, L + "RoomScreen/Start") && Shown(a, L + "MenuButtons"); }));
  EXPECT_EQ(names(b), (std::vector<std::string>{"Bravo"}));
}

// C stays in the lobby as an onlooker. It shows both that the room vanishes from other players'
// lists and that the level load reaches members only.
TEST_F(Lobby, StartGameClosesTheRoomToTheListsAndLoadsTheLevelForEveryMember) {
  World& a = AddPlayer();
  World& b = AddPlayer();
  World& c = AddPlayer();
  GoOnline(a, "Alpha");
  GoOnline(b, "Bravo");
  GoOnline(c, "Charlie");
  CreateRoom(a, "Den");
  ASSERT_TRUE(PumpUntil([&] { return EntryOf(b, "Den") && EntryOf(c, "Den"); }));
  EntryOf(b, "Den")->OpenRoom();
  ASSERT_TRUE(PumpUntil([&] { return Service(b).InRoom() && Service(a).members().size() == 2; }));
  // The count in the list entry is text that has to follow the join, from the maker alone to 2.
  EXPECT_EQ(EntryOf(c, "Den")->currentNoPlayers->text, "2");
  Click(a, L + "RoomScreen/Start");
  ASSERT_TRUE(PumpUntil([&] {
    return SceneManager::Of(a)->activeScene() == "SUBURBAN HOUSE" && SceneManager::Of(b)->activeScene() == "SUBURBAN HOUSE";
  }));
  // The room's limit now equals its member count. With 2 of 2 taken it counts as full, and full
  // rooms are left out of the list, which is how it disappears for C below.
  EXPECT_EQ(Service(a).currentRoom()->options.maxPlayers, 2);
  EXPECT_TRUE(PumpUntil([&] { return ListedRooms(c).empty(); }));
  EXPECT_EQ(SceneManager::Of(c)->activeScene(), "Menu");
}

TEST_F(Lobby, APasswordIsTakenByteForByteAndAWrongOneLeavesTheJoinerInTheList) {
  World& a = AddPlayer();
  World& b = AddPlayer();
  GoOnline(a, "Alpha");
  GoOnline(b, "Bravo");
  // A \x escape runs on for as long as hex digits follow, so the backslash after 01 and the blank
  // after ff are what end these two. The outer blanks matter as well: trimming them, as is done
  // with names, would make a different password.
  const std::string password = " tab\there \x01\xff ";  // spaces, a control byte, no valid UTF-8
  CreateRoom(a, "Den", password);
  ASSERT_TRUE(PumpUntil([&] { return Service(a).InRoom(); }));
  EXPECT_TRUE(Service(a).currentRoom()->isPrivate);
  Click(b, L + "MenuButtons/FindRoom");
  ASSERT_TRUE(PumpUntil([&] { return EntryOf(b, "Den") != nullptr; }));
  RoomButton& entry = *EntryOf(b, "Den");
  EXPECT_TRUE(entry.privateMark->activeSelf());
  entry.OpenRoom();
  // Opening a private entry only shows its password panel. No join is sent until
  // JoinRoomByPassword, as the service's state on the next line shows.
  ASSERT_TRUE(entry.passwordPanel->activeInHierarchy());
  EXPECT_TRUE(Service(b).InLobby());  // a private room asks first
  entry.joinPassword->SetText("tab\there \x01\xff");  // the same, trimmed
  entry.JoinRoomByPassword();
  ASSERT_TRUE(PumpUntil([&] { return entry.wrongPassword->activeInHierarchy(); }));
  EXPECT_TRUE(Service(b).InLobby());
  EXPECT_TRUE(Shown(b, L + "RoomBrowser"));
  entry.joinPassword->SetText(password);
  entry.JoinRoomByPassword();
  // Checked without pumping: a new attempt takes down the old "wrong password" mark at once,
  // before the service has answered.
  EXPECT_FALSE(entry.wrongPassword->activeSelf());
  EXPECT_TRUE(PumpUntil([&] { return Shown(b, L + "RoomScreen"); }));
}

TEST_F(Lobby, ARefusedRoomEndsOnTheErrorScreenWithTheServersSentence) {
  World& a = AddPlayer();
  World& b = AddPlayer();
  GoOnline(a, "Alpha");
  GoOnline(b, "Bravo");
  CreateRoom(a, "Den");
  ASSERT_TRUE(PumpUntil([&] { return Service(a).InRoom(); }));
  // The second room takes the name of one that exists. The form has nothing to object to, so the
  // refusal has to come back from the service.
  CreateRoom(b, "Den");
  ASSERT_TRUE(PumpUntil([&] { return Shown(b, "LobbyScreen/ErrorScreen"); }));
  // The text is the launcher's lead-in followed by the server's sentence unchanged, room name
  // included.
  EXPECT_EQ(Text(b, "LobbyScreen/ErrorScreen/Text"), "Failed to create room: A room named \"Den\" exists already.");
  Click(b, "LobbyScreen/ErrorScreen/Close");
  EXPECT_TRUE(Shown(b, L + "MenuButtons"));
  EXPECT_TRUE(Service(b).InLobby());
}

// Map choice and play work from the main canvas without connecting, so no GoOnline is needed here.
TEST_F(Lobby, PlayWithoutAChosenMapLoadsBuildIndexTwo) {
  World& w = AddPlayer();
  Click(w, "Canvas/Maps");
  ASSERT_TRUE(Shown(w, "LobbyScreen/MapPanel"));
  Click(w, "LobbyScreen/MapPanel/Play");
  // The level is not yet active when the click returns, so frames have to run before the active
  // scene is read.
  Frames(2);
  EXPECT_EQ(SceneManager::Of(w)->activeIndex(), 2);
  EXPECT_TRUE(Service(w).offlineMode());
}

TEST_F(Lobby, AChosenMapIsWhatPlayLoadsAndWhatARoomPublishesAndStarts) {
  World& w = AddPlayer();
  Click(w, "Canvas/Maps");
  EXPECT_FALSE(Shown(w, "LobbyScreen/MapPanel/Extra"));
  Click(w, "LobbyScreen/MapPanel/Training");
  EXPECT_TRUE(Shown(w, "LobbyScreen/MapPanel/Extra"));
  // One choice sets two strings: levelToPlay is the scene name that gets loaded, while mapName is
  // the text shown in other players' room lists.
  EXPECT_EQ(LauncherOf(w).levelToPlay, "Training Range");
  EXPECT_EQ(LauncherOf(w).mapName, "TRAINING RANGE");
  Click(w, "LobbyScreen/MapPanel/Videos");
  Click(w, "LobbyScreen/MapPanel/Community");
  // The comparison covers the order as well as the addresses, and would also fail if a button
  // opened its page twice.
  EXPECT_EQ(Input::Of(w).openedUrls(),
            (std::vector<std::string>{"https://videos.breachline.game/", "https://community.breachline.game/"}));
  Click(w, "LobbyScreen/MapPanel/Close");
  EXPECT_FALSE(Shown(w, "LobbyScreen/MapPanel"));
  EXPECT_EQ(ReadInt(StoreOf(w), settings::kMapScene), 1);
  // Only the number 1 is checked in the store. The new start has to work out both names from it
  // again.
  World& restarted = AddPlayer(&StoreOf(w));  // the choice outlives the run
  EXPECT_EQ(restarted.FindAny("LobbyScreen/Maps")->GetComponent<MapSelection>()->sceneId, 1);
  EXPECT_EQ(LauncherOf(restarted).levelToPlay, "Training Range");
  EXPECT_EQ(LauncherOf(restarted).mapName, "TRAINING RANGE");

  World& other = AddPlayer();
  GoOnline(w, "Alpha");
  GoOnline(other, "Bravo");
  CreateRoom(w, "Range");
  ASSERT_TRUE(PumpUntil([&] { return EntryOf(other, "Range") != nullptr; }));
  EXPECT_EQ(EntryOf(other, "Range")->mapText->text, "TRAINING RANGE");
  Click(w, L + "RoomScreen/Start");
  EXPECT_TRUE(PumpUntil([&] { return SceneManager::Of(w)->activeScene() == "Training Range"; }));
}

// A stored 7 lies outside the build list, so the screen falls back to 2 for this run. As with an
// unknown region, the stored value is left as it was.
TEST_F(Lobby, AStoredMapThatIsNoLevelGivesWayAndABadChoiceChangesNothing) {
  SettingsStore store;
  WriteInt(store, settings::kMapScene, 7);
  LogCapture log;
  World& w = AddPlayer(&store);
  MapSelection& maps = *w.FindAny("LobbyScreen/Maps")->GetComponent<MapSelection>();
  EXPECT_EQ(maps.sceneId, 2);
  EXPECT_EQ(LauncherOf(w).levelToPlay, "SUBURBAN HOUSE");
  for (int32_t bad : {0, -1, 3}) maps.ChangeScene(bad);  // the menu, and past the build list
  EXPECT_EQ(maps.sceneId, 2);
  EXPECT_EQ(ReadInt(store, settings::kMapScene), 7);
  // One warning for the stored 7 during the start and one for each of the three refused choices,
  // 0, -1 and 3.
  EXPECT_EQ(log.Warnings().size(), 4u);
}

TEST_F(Lobby, TheStartPanelPlaysTheTrainingRangeOffline) {
  World& w = AddPlayer();
  Click(w, "Canvas/Train");
  ASSERT_TRUE(Shown(w, "LobbyScreen/StartPanel"));
  EXPECT_FALSE(Shown(w, "LobbyScreen/StartPanel/OfflineMaps"));
  // The same button opens and closes the offline maps, so it is pressed twice, with a look after
  // each press.
  Click(w, "LobbyScreen/StartPanel/Maps");
  EXPECT_TRUE(Shown(w, "LobbyScreen/StartPanel/OfflineMaps"));
  Click(w, "LobbyScreen/StartPanel/Maps");
  EXPECT_FALSE(Shown(w, "LobbyScreen/StartPanel/OfflineMaps"));
  Click(w, "LobbyScreen/StartPanel/Training");
  Frames(2);
  EXPECT_EQ(SceneManager::Of(w)->activeIndex(), 1);
  // Offline play also runs inside a room, although this player has not gone online.
  EXPECT_TRUE(Service(w).InRoom());
}

TEST_F(Lobby, AQuickRoomHasNoLimitAndNoMap) {
  World& w = AddPlayer();
  GoOnline(w, "Alpha");
  Click(w, L + "MenuButtons/QuickJoin");
  // This status is written without a space, unlike "Creating Room" for a room made through the
  // form, and the comparison is exact.
  EXPECT_EQ(Text(w, L + "Loading/Status"), "CreatingRoom");
  ASSERT_TRUE(PumpUntil([&] { return Shown(w, L + "RoomScreen"); }));
  // Taken only after the room screen is up, since the pointer is read straight away and there is
  // no room to point to before.
  const net::Room* room = Service(w).currentRoom();
  EXPECT_EQ(room->name, "Test");
  EXPECT_EQ(room->options.maxPlayers, 0);
  EXPECT_TRUE(room->options.properties.empty());
}

// The same world goes through both endings: first the link is cut from outside, then, after going
// online again, the player leaves by the button.
TEST_F(Lobby, ALostConnectionSaysWhyOverTheOfflineMenuAndTheBackButtonSaysNothing) {
  World& w = AddPlayer();
  GoOnline(w, "Alpha");
  Drop(w);
  ASSERT_TRUE(PumpUntil([&] { return !Service(w).IsConnected(); }));
  EXPECT_FALSE(Shown(w, "LobbyScreen/Online"));
  EXPECT_TRUE(Shown(w, "Canvas"));
  ASSERT_TRUE(Shown(w, "LobbyScreen/ErrorScreen"));
  // The screen must show the service's reason word for word. The check after it rules out that the
  // two match only because both are empty.
  EXPECT_EQ(Text(w, "LobbyScreen/ErrorScreen/Text"), Service(w).lastError());
  EXPECT_FALSE(Service(w).lastError().empty());
  Click(w, "LobbyScreen/ErrorScreen/Close");
  EXPECT_FALSE(Shown(w, "LobbyScreen/ErrorScreen"));
  EXPECT_TRUE(Shown(w, "Canvas/PlayOnline"));

  GoOnline(w, "Alpha");
  // Leaving by choice takes effect without pumping and leaves the error screen closed.
  Click(w, L + "MenuButtons/Disconnect");
  EXPECT_TRUE(Shown(w, "Canvas/PlayOnline"));
  EXPECT_FALSE(Shown(w, "LobbyScreen/ErrorScreen"));
}

}  // namespace
}  // namespace bl::test
