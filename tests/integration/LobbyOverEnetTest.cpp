// Two players' games on a real room server, each with a connection of its own and stepped
// together, driven through the menu as clicks would: one creates a private room, the other sees it marked private, is turned away with a wrong
// password and comes in with the right one, and the master client starts the level for both.
#include <gtest/gtest.h>

#include "integration/LoopbackFixture.h"
#include "integration/SessionOverEnet.h"
#include "menu/Launcher.h"
#include "menu/RoomButton.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/NetworkService.h"

namespace bl::test {
namespace {

const std::string kOnline = "LobbyScreen/Online/";
const std::string kRoom = kOnline + "RoomBrowser/Rooms/Room 1";

class LobbyOverEnet : public Loopback {
 protected:
  // Player 1 and player 2 of one session, so that both games run every frame.
  void Start() {
    session = Player(server().port());
    ASSERT_TRUE(session);
    const uint16_t port = server().port();
    session->SetLinkMaker([port] {
      return std::make_unique<net::EnetLink>(net::ServerAddress{"127.0.0.1", port}, TestLinkOptions());
    });
    std::string error;
    ASSERT_EQ(session->AddClient(error), 2) << error;
  }
  void Do(int player, const std::string& line) {
    session->Select(player);
    const nlohmann::json answer = Say(*session, line);
    ASSERT_EQ(answer["ok"], true) << "player " << player << ": " << line << ": " << answer;
  }
  void GoOnline(int player, const std::string& nick) {
    Do(player, "click LobbyScreen/RegionPanel/Local");
    Do(player, "click Canvas/PlayOnline");
    Do(player, "waitfor " + kOnline + "NameInput 5");
    Do(player, "type " + kOnline + "NameInput/Name " + nick);
    Do(player, "click " + kOnline + "NameInput/Confirm");
  }
  bool Shown(int player, const std::string& path) {
    SceneObject* o = session->world(player).FindAny(path);
    return o && o->activeInHierarchy();
  }
  net::NetworkService& Service(int player) { return *net::NetworkService::Of(session->world(player)); }

  std::unique_ptr<ClientSession> session;
};

TEST_F(LobbyOverEnet, APrivateRoomTurnsAWrongPasswordAwayAndTheMasterStartsTheLevelForBoth) {
  ServerThread turning(server());
  ASSERT_NO_FATAL_FAILURE(Start());
  const int alpha = 1, bravo = 2;
  GoOnline(alpha, "Alpha");
  Do(alpha, "click " + kOnline + "MenuButtons/CreateRoom");
  Do(alpha, "type " + kOnline + "CreateRoomPanel/RoomName Den");
  Do(alpha, "click " + kOnline + "CreateRoomPanel/Private");
  Do(alpha, "type " + kOnline + "CreateRoomPanel/PasswordObject/Password Secret");
  Do(alpha, "click " + kOnline + "CreateRoomPanel/Create");
  Do(alpha, "waitfor " + kOnline + "RoomScreen/Start 5");

  GoOnline(bravo, "Bravo");
  Do(bravo, "click " + kOnline + "MenuButtons/FindRoom");
  Do(bravo, "waitfor \"" + kRoom + "/Private\" 5");
  const RoomButton* entry = Launcher::instance(session->world(bravo))->allRoomButtons.at(0).get();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->info.name, "Den");
  EXPECT_TRUE(entry->info.isPrivate);
  EXPECT_EQ(entry->info.lobbyProperties, (net::Properties{{"map", std::string("SUBURBAN HOUSE")}}));  // no password

  Do(bravo, "click \"" + kRoom + "\"");
  Do(bravo, "type \"" + kRoom + "/PasswordPanel/Password\" secret");  // passwords are case-sensitive
  Do(bravo, "click \"" + kRoom + "/PasswordPanel/Join\"");
  Do(bravo, "waitfor \"" + kRoom + "/PasswordPanel/WrongPassword\" 5");
  EXPECT_TRUE(Service(bravo).InLobby());
  EXPECT_TRUE(Shown(bravo, kOnline + "RoomBrowser"));
  EXPECT_FALSE(Shown(bravo, "LobbyScreen/ErrorScreen"));

  Do(bravo, "type \"" + kRoom + "/PasswordPanel/Password\" Secret");
  Do(bravo, "click \"" + kRoom + "/PasswordPanel/Join\"");
  Do(bravo, "waitfor " + kOnline + "RoomScreen 5");
  EXPECT_FALSE(Shown(bravo, kOnline + "RoomScreen/Start"));
  Do(alpha, "waitfor \"" + kOnline + "RoomScreen/Members/Member 2\" 5");
  EXPECT_EQ(Service(alpha).members().size(), 2u);

  Do(alpha, "click " + kOnline + "RoomScreen/Start");
  Do(alpha, "waitfor @me 10");
  Do(bravo, "waitfor @me 10");
  for (int who : {alpha, bravo}) {
    EXPECT_EQ(SceneManager::Of(session->world(who))->activeScene(), "SUBURBAN HOUSE") << who;
    ASSERT_TRUE(Service(who).currentRoom()) << who;
    EXPECT_EQ(Service(who).currentRoom()->options.maxPlayers, 2) << who;  // closed to newcomers
  }
}

}  // namespace
}  // namespace bl::test
