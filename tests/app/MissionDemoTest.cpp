// The two mission demos that `--demo mission` and `--demo mission-failed` play, each from the
// front door to the result panel: every answer OK, the people's fates and the mission manager's
// counters as they happen, and the rating the result panel shows and stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/ClientSession.h"
#include "platform/engine/GameDataDir.h"

namespace bl::test {
namespace {

struct Played {
  std::vector<nlohmann::json> gets;  // every get's result, in order
  std::vector<std::string> texts;    // the labels read, in order
  std::vector<nlohmann::json> counters;
  nlohmann::json stored;
};

Played Play(const std::string& demo) {
  Played p;
  std::string error;
  auto session = ClientSession::Start({}, nullptr, error);
  EXPECT_TRUE(session) << error;
  if (!session) return p;
  std::ifstream file(std::filesystem::path(bl::GameDataDir()) / "demos" / (demo + ".txt"));
  EXPECT_TRUE(file) << demo;
  std::stringstream script, out;
  script << file.rdbuf();
  session->Run(script, out);
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json a = nlohmann::json::parse(line);
    EXPECT_TRUE(a["ok"].get<bool>()) << demo << ": " << line;
    if (a["cmd"] == "store") p.stored = a["result"]["value"];
    if (a["cmd"] != "get") continue;
    const nlohmann::json& r = a["result"];
    p.gets.push_back(r);
    if (r.contains("noOfEnemies")) p.counters.push_back(r);
    if (r.contains("text")) p.texts.push_back(r["text"]);
  }
  return p;
}

// The health of the person standing at (x, z), as read in order.
std::vector<float> HealthAt(const Played& p, float x, float z) {
  std::vector<float> health;
  for (const auto& r : p.gets)
    if (r.contains("health") && std::abs(r["position"][0].get<float>() - x) < 0.1f &&
        std::abs(r["position"][2].get<float>() - z) < 0.1f)
      health.push_back(r["health"].get<float>());
  return health;
}

// A field's values at the object standing at (x, z), as read in order, repeats dropped.
std::vector<float> FieldAt(const Played& p, const std::string& field, float x, float z) {
  std::vector<float> values;
  for (const auto& r : p.gets)
    if (r.contains(field) && std::abs(r["position"][0].get<float>() - x) < 0.1f &&
        std::abs(r["position"][2].get<float>() - z) < 0.1f) {
      const float v = r[field].is_boolean() ? r[field].get<bool>() : r[field].get<float>();
      if (values.empty() || values.back() != v) values.push_back(v);
    }
  return values;
}

TEST(Demo, TheMissionClearsItsRouteAndEndsRatedA) {
  const Played p = Play("mission");
  using V = std::vector<float>;
  // The hostage taker: start, stunned by the flash-bang, surrendered at the shouts, arrested,
  // his morale falling 0.3 a shout; his hostage: held, stunned, surrendered, arrested.
  EXPECT_EQ(FieldAt(p, "aIUltimateState", -3.3f, -6.2f), (V{7, 8, 9, 10}));
  const V takerMorale = FieldAt(p, "morale", -3.3f, -6.2f);
  ASSERT_EQ(takerMorale.size(), 4u);
  EXPECT_NEAR(takerMorale[1], 0.7f, 1e-4f);
  EXPECT_LT(takerMorale[3], 0.1f);
  EXPECT_EQ(FieldAt(p, "hostageUltimateState", -2.8757f, -5.7757f), (V{0, 3, 1, 2}));
  // The suspect by the sofa died fighting from the cover he ran to; the hall's suspect was
  // stunned by the charge, surrendered and arrested.
  const V fighter = FieldAt(p, "isAlive", 0.85f, -2.45f);
  EXPECT_EQ(fighter, (V{0}));
  EXPECT_EQ(FieldAt(p, "aiState", 1.f, -0.3f), (V{7, 9, 5, 6}));

  // The dining room's civilian: idle until the shouts he sees reach his number, then
  // surrendered and arrested, unharmed.
  EXPECT_EQ(FieldAt(p, "hostageState", 1.f, 5.6f), (V{0, 1, 2}));
  const V warnings = FieldAt(p, "b", 1.f, 5.6f);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), FieldAt(p, "a", 1.f, 5.6f).back());
  EXPECT_EQ(FieldAt(p, "health", 1.f, 5.6f), (V{100}));

  ASSERT_EQ(p.counters.size(), 5u);
  EXPECT_EQ(p.counters[0]["noOfEnemies"], 2);
  EXPECT_EQ(p.counters[1]["hostilesKilled"], 1);
  EXPECT_EQ(p.counters[2], p.counters[1]) << "the advanced pair's surrender counts nothing";
  EXPECT_EQ(p.counters[3]["noOfEnemies"], 0);
  EXPECT_EQ(p.counters[3]["hostilesArrested"], 1);
  EXPECT_EQ(p.counters[4], p.counters[3]) << "nor does the civilian's arrest";
  for (const auto& c : p.counters) EXPECT_EQ(c["unAuthorizedForce"], 0);

  EXPECT_EQ(p.texts, (std::vector<std::string>{"KICK", "ARREST", "ARREST", "REPORT", "Hostage Arrested", "+20",
                                               "HOLD: PLACE C2", "ARREST", "REPORT", "HOSTILE ARRESTED", "+150",
                                               "REPORT", "Hostile Killed", "+35", "KICK", "ARREST", "REPORT",
                                               "Hostage Arrested", "+20", "MISSION ACCOMPLISHED", "A", "1", "1",
                                               "0"}));
  EXPECT_EQ(p.stored, "A");
}

TEST(Demo, KillingTheUnarmedManCostsTheMissionALetter) {
  const Played p = Play("mission-failed");
  const std::vector<float> hostage = HealthAt(p, 1.f, 5.6f);  // the dining room's civilian
  ASSERT_EQ(hostage.size(), 2u);
  EXPECT_EQ(hostage[0], 100.f);
  EXPECT_LE(hostage[1], 0.f);

  ASSERT_EQ(p.counters.size(), 3u);
  EXPECT_EQ(p.counters[0]["noOfEnemies"], 1);
  EXPECT_EQ(p.counters[1]["hostilesKilled"], 1);
  EXPECT_EQ(p.counters[1]["unAuthorizedForce"], 0) << "the armed suspect's death is no unauthorised force";
  EXPECT_EQ(p.counters[2]["noOfEnemies"], 0);
  EXPECT_EQ(p.counters[2]["unAuthorizedForce"], 1);

  // The prompts and banners in order, then the result panel: title, rating, arrested, killed,
  // unauthorised force.
  EXPECT_EQ(p.texts, (std::vector<std::string>{"KICK", "HOLD: PLACE C2", "KICK", "REPORT", "Hostage Killed", "-150",
                                               "MISSION ACCOMPLISHED", "B", "0", "1", "1"}));
  EXPECT_EQ(p.stored, "B");
}

}  // namespace
}  // namespace bl::test
