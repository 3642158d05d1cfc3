// The firefight demo that `--demo firefight` plays: a suspect who takes cover and fights, is
// shot and reported; a second one stunned by a charge who gives up at a shout, is cuffed and
// reported; the mission's end with its rating, stored as the level's best.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/ClientSession.h"
#include "platform/engine/GameDataDir.h"

namespace bl::test {
namespace {

TEST(Demo, TheFirefightEndsInARatedMission) {
  std::string error;
  auto session = ClientSession::Start({}, nullptr, error);
  ASSERT_TRUE(session) << error;
  std::ifstream file(std::filesystem::path(bl::GameDataDir()) / "demos" / "firefight.txt");
  ASSERT_TRUE(file);
  std::stringstream script, out;
  script << file.rdbuf();
  session->Run(script, out);

  // Each answer by what it tells: the two suspects' states, the point man's health and
  // rounds, the counters, the labels, the stored rating.
  std::vector<int> fighter, second;  // aiState as printed, repeats dropped
  std::vector<float> fighterRounds;
  std::vector<int> health;
  std::vector<std::vector<int>> mags;
  std::vector<std::string> texts;
  std::vector<nlohmann::json> counters;
  nlohmann::json stored;
  auto note = [](std::vector<int>& states, int s) {
    if (states.empty() || states.back() != s) states.push_back(s);
  };
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json a = nlohmann::json::parse(line);
    EXPECT_TRUE(a["ok"].get<bool>()) << line;
    if (a["cmd"] == "store") stored = a["result"]["value"];
    if (a["cmd"] != "get") continue;
    const nlohmann::json& r = a["result"];
    if (r.contains("aiState")) {
      // The suspect by the sofa stands east of the hall door's line; the one in the hall west.
      const bool inHall = r["position"][2].get<float>() > -1.f;
      note(inHall ? second : fighter, r["aiState"].get<int>());
      if (!inHall && r.contains("noOfBullets")) fighterRounds.push_back(r["noOfBullets"].get<float>());
    } else if (r.contains("mags")) {
      mags.push_back(r["mags"].get<std::vector<int>>());
    } else if (r.contains("noOfEnemies")) {
      counters.push_back(r);
    } else if (r.contains("text")) {
      texts.push_back(r["text"]);
    } else if (r.contains("health")) {
      health.push_back(r["health"].get<int>());
    }
  }

  using S = std::vector<int>;
  // start, to cover, in cover, fighting; still "shoot" when he falls (death ends the machine).
  EXPECT_EQ(fighter, (S{7, 0, 1, 3}));
  // stunned by the blast, surrendered at the shout, arrested.
  EXPECT_EQ(second, (S{9, 5, 6}));

  ASSERT_GE(fighterRounds.size(), 2u);
  EXPECT_EQ(fighterRounds.front(), 30.f);
  EXPECT_LT(fighterRounds.back(), fighterRounds.front()) << "the suspect fired";
  ASSERT_GE(health.size(), 3u);
  EXPECT_EQ(health.front(), 100);
  EXPECT_LT(health.back(), 100) << "his rounds hit";
  EXPECT_GT(health.back(), 0) << "the point man lives through it";
  ASSERT_EQ(mags.size(), 2u);
  EXPECT_LT(mags[1][0], mags[0][0]) << "the point man fired back";

  ASSERT_EQ(counters.size(), 2u);
  EXPECT_EQ(counters[0]["noOfEnemies"], 1);
  EXPECT_EQ(counters[0]["hostilesKilled"], 1);
  EXPECT_EQ(counters[1]["noOfEnemies"], 0);
  EXPECT_EQ(counters[1]["hostilesArrested"], 1);
  EXPECT_EQ(counters[1]["unAuthorizedForce"], 0);

  // The prompts and banners in order, then the result panel: title, rating, arrested, killed,
  // unauthorised force.
  EXPECT_EQ(texts, (std::vector<std::string>{"KICK", "HOLD: PLACE C2", "ARREST", "REPORT", "HOSTILE ARRESTED", "+150",
                                             "REPORT", "Hostile Killed", "+35", "MISSION ACCOMPLISHED", "A", "1", "1",
                                             "0"}));
  EXPECT_EQ(stored, "A");
}

}  // namespace
}  // namespace bl::test
