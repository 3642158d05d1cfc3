// The breaching demo that `--demo breach` plays, as a new player would see it: every way into
// a room of the house, one after the other, with the door's state after each step.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/ClientSession.h"
#include "platform/engine/GameDataDir.h"

namespace bl::test {
namespace {

TEST(Demo, TheBreachShowsEveryWayThroughADoor) {
  std::string error;
  auto session = ClientSession::Start({}, nullptr, error);
  ASSERT_TRUE(session) << error;
  std::ifstream file(std::filesystem::path(bl::GameDataDir()) / "demos" / "breach.txt");
  ASSERT_TRUE(file);
  std::stringstream script, out;
  script << file.rdbuf();
  session->Run(script, out);

  // The door states in the order the demo prints them, as (closed, half open, open, locked),
  // and every other answer that tells what happened.
  std::vector<std::array<bool, 4>> doors;
  std::vector<std::string> prompts;
  std::vector<nlohmann::json> results;
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json a = nlohmann::json::parse(line);
    EXPECT_TRUE(a["ok"].get<bool>()) << line;
    if (a["cmd"] != "get") continue;
    const nlohmann::json& r = a["result"];
    if (r.contains("halfOpened"))
      doors.push_back({r["closed"].get<bool>(), r["halfOpened"].get<bool>(), r["opened"].get<bool>(),
                       r["isLocked"].get<bool>()});
    else if (r.contains("text"))
      prompts.push_back(r["text"]);
    else
      results.push_back(r);
  }
  using S = std::array<bool, 4>;
  const S closed{true, false, false, false}, half{false, true, false, false}, open{false, false, true, false},
      locked{true, false, false, true};
  EXPECT_EQ(doors, (std::vector<S>{closed, half, closed, open,  // front door: peek, peek back, kick
                                   closed,                       // the hall door before its charge
                                   locked, locked, half, open})); // study: locked, shotgun, open
  EXPECT_EQ(prompts, (std::vector<std::string>{"PEEK", "HOLD: CAMERA", "KICK", "HOLD: PLACE C2", "OPEN"}));

  auto next = [&, i = size_t{0}](const char* field) mutable {
    while (i < results.size() && !results[i].contains(field)) ++i;
    return i < results.size() ? results[i++][field] : nlohmann::json();
  };
  EXPECT_EQ(next("udcEnabled"), true);
  EXPECT_EQ(next("usingUDC"), true);
  EXPECT_EQ(next("udcYRotation"), 60.0);  // the yaw limit
  EXPECT_NEAR(next("udcYRotation").get<double>(), 0.0, 1e-3);
  EXPECT_EQ(next("canInteract"), false);  // no kick while the camera is under the door
  EXPECT_EQ(next("canInteract"), false);  // nor a peek
  EXPECT_EQ(next("udcEnabled"), false);
  EXPECT_EQ(next("usingUDC"), false);
  EXPECT_EQ(next("canInteract"), true);  // the kick is back
  EXPECT_EQ(next("c2Placed"), true);
  EXPECT_EQ(next("door"), nullptr);  // blown away
}

}  // namespace
}  // namespace bl::test
