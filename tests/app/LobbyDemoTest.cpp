// The lobby demo that `--demo lobby` plays: a room server inside the game, two players with
// connections of their own, a private room that turns a wrong password away and lets the
// right one in, and the level started by the master client for both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/ClientSession.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/NetworkService.h"

namespace bl::test {
namespace {

TEST(Demo, TheLobbyTakesTwoPlayersThroughAPrivateRoomIntoTheHouse) {
  std::string error;
  auto session = ClientSession::Start({}, nullptr, error);
  ASSERT_TRUE(session) << error;
  std::ifstream file(std::filesystem::path(bl::GameDataDir()) / "demos" / "lobby.txt");
  ASSERT_TRUE(file);
  std::stringstream script, out;
  script << file.rdbuf();
  session->Run(script, out);

  std::vector<std::string> texts;
  std::vector<nlohmann::json> status;
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json a = nlohmann::json::parse(line);
    EXPECT_TRUE(a["ok"].get<bool>()) << line;
    if (a["cmd"] == "get") texts.push_back(a["result"]["text"]);
    if (a["cmd"] == "net") status.push_back(a["result"]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Den", "Den", "PRIVATE", "WRONG PASSWORD", "Bravo"}));
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0]["room"]["name"], "Den");
  EXPECT_EQ(status[0]["room"]["private"], true);
  EXPECT_EQ(status[0]["lastError"], "Wrong password.");
  for (const nlohmann::json& s : {status[1], status[2]}) EXPECT_EQ(s["room"]["level"], "SUBURBAN HOUSE");

  ASSERT_EQ(session->clientCount(), 2);
  EXPECT_NE(session->hostedPort(), 0);
  for (int client : {1, 2}) {
    EXPECT_EQ(SceneManager::Of(session->world(client))->activeScene(), "SUBURBAN HOUSE") << client;
    EXPECT_EQ(net::NetworkService::Of(session->world(client))->members().size(), 2u) << client;
  }
}

}  // namespace
}  // namespace bl::test
