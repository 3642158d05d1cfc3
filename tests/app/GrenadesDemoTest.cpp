// The grenades demo that `--demo grenades` plays: gas beside the thrower without and then with
// the gas mask, a flash-bang thrown into a room that flies, goes off there and stuns a hostage
// taker and his hostage, a wired doorway whose wire is cut, gas that stuns a suspect in the next
// room while the masked point man crosses its cloud, and the bomb in the closet, defused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <sstream>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "app/ClientSession.h"
#include "platform/engine/GameDataDir.h"

namespace bl::test {
namespace {

TEST(Demo, TheGrenadesStunAHostageTakerMeetTheGearTheyFindAWireIsCutAndTheBombDefused) {
  std::string error;
  auto session = ClientSession::Start({}, nullptr, error);
  ASSERT_TRUE(session) << error;
  std::ifstream file(std::filesystem::path(bl::GameDataDir()) / "demos" / "grenades.txt");
  ASSERT_TRUE(file);
  std::stringstream script, out;
  script << file.rdbuf();
  session->Run(script, out);

  std::vector<nlohmann::json> gets, screens;  // what `get` and `dump` answered, in order
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json a = nlohmann::json::parse(line);
    EXPECT_TRUE(a["ok"].get<bool>()) << line;
    if (a["cmd"] == "get") gets.push_back(a["result"]);
    if (a["cmd"] == "dump") screens.push_back(a["result"]);
  }
  auto next = [&, i = size_t{0}](const char* field) mutable {
    while (i < gets.size() && !gets[i].contains(field)) ++i;
    return i < gets.size() ? gets[i++] : nlohmann::json();
  };
  auto at = [](const nlohmann::json& r) {
    const auto& p = r["position"];
    return glm::vec3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
  };
  auto state = [&](const char* field) { return next(field)[field].get<int>(); };
  // The living room's hostage taker waits with his hostage (start states 7 and 0).
  EXPECT_EQ(state("aIUltimateState"), 7);
  EXPECT_EQ(state("hostageUltimateState"), 0);

  EXPECT_EQ(next("impactByGas")["impactByGas"], true);  // the cloud on the lawn found him
  EXPECT_EQ(next("grenadeCount")["grenadeCount"], 1);   // two of the three gas grenades thrown

  const nlohmann::json flying = next("doOnce");
  EXPECT_EQ(flying["doOnce"], true);
  const nlohmann::json gone = next("doOnce");
  EXPECT_EQ(gone["doOnce"], false);
  // It came down in the living room, inside the house and behind the front door at z = -7.
  const glm::vec3 landed = at(gone);
  EXPECT_GT(landed.z, -7.f);
  EXPECT_LT(landed.z, -1.f);
  EXPECT_LT(landed.y, 0.5f);
  EXPECT_GT(glm::distance(at(flying), landed), 0.5f) << "it was still on its way at the first look";
  EXPECT_EQ(state("aIUltimateState"), 8);       // flashed
  EXPECT_EQ(state("hostageUltimateState"), 3);  // flashed
  EXPECT_EQ(state("aIUltimateState"), 8) << "still stunned as he walks in";
  EXPECT_EQ(state("health"), 100);

  EXPECT_EQ(next("canInteract")["canInteract"], true);  // the armed wire
  EXPECT_EQ(next("text")["text"], "CUT WIRE");
  EXPECT_EQ(next("canInteract")["canInteract"], false);  // cut
  EXPECT_EQ(state("health"), 100) << "cut before it went off";

  // The last gas grenade, lobbed into the second bedroom while he steps out of its sight.
  const nlohmann::json suspect = next("aIUltimateState");
  EXPECT_EQ(suspect["aIUltimateState"], 0);
  EXPECT_EQ(state("aIUltimateState"), 8) << "the cloud stunned the suspect";
  EXPECT_EQ(next("grenadeCount")["grenadeCount"], 0);

  // The bomb in the closet: armed and counting down, then defused by holding F, and gone.
  const nlohmann::json bomb = next("timer");
  EXPECT_EQ(bomb["canInteract"], true);
  EXPECT_EQ(bomb["doOnce"], true);
  EXPECT_GT(bomb["timer"].get<float>(), 0.f);
  EXPECT_LT(glm::distance(at(bomb), glm::vec3(9.2f, 0.15f, 6.3f)), 0.01f) << "the spot the seed draws";
  EXPECT_EQ(next("c4")["c4"], "Bomb");
  const nlohmann::json crossing = next("gasMask");
  EXPECT_LT(glm::distance(at(crossing), at(suspect)), 1.5f) << "he crossed the cloud beside the stunned suspect";
  EXPECT_EQ(crossing["health"], 100);
  EXPECT_EQ(next("isLocked")["isLocked"], true);  // the closet door, kicked in
  EXPECT_EQ(next("text")["text"], "KICK");
  EXPECT_EQ(next("opened")["opened"], true);
  const nlohmann::json defusing = next("text");
  EXPECT_EQ(defusing["text"], "DEFUSE BOMB");
  EXPECT_LT(glm::distance(at(defusing), at(bomb)), 1.5f) << "he walked up to it";
  EXPECT_TRUE(next("c4")["c4"].is_null()) << "defused: the bomb and its tick are gone";
  const nlohmann::json unharmed = next("gasMask");
  EXPECT_EQ(unharmed["health"], 100);
  EXPECT_EQ(unharmed["gasMask"], true);

  // The screens in the order dumped: the gas screen on without the mask and off after its
  // 10 s, never on with the mask, the flash kept out by the goggles, and no gas screen from the
  // bedroom's cloud, neither as it went off nor after he crossed it with the mask.
  const std::pair<const char*, bool> expected[] = {{"PostEffectsGas", true},    {"PostEffectsGas", false},
                                                   {"PostEffectsGas", false},   {"PostEffectsFlash", false},
                                                   {"PostEffectsGas", false},   {"PostEffectsGas", false}};
  ASSERT_EQ(screens.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(screens[i]["name"], expected[i].first) << i;
    EXPECT_EQ(screens[i]["activeSelf"].get<bool>(), expected[i].second) << i;
  }
}

}  // namespace
}  // namespace bl::test
