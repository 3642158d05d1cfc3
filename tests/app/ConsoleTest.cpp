#include <gtest/gtest.h>

#include <sstream>

#include "app/Console.h"
#include "app/StoreCommands.h"
#include "platform/engine/World.h"
#include "platform/store/SettingsStore.h"

namespace bl::test {
namespace {

class Lamp : public Component {
  BL_COMPONENT(Lamp, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Lamp>& m) {
    m.Button("Toggle", &Lamp::Toggle);
    m.RemoteCall("Dim", &Lamp::Dim);
  }
  void Toggle() { on = !on; }
  void Dim(float to, glm::vec3 colour) {
    level = to;
    tint = colour;
  }
  void Visit(FieldVisitor& v) override {
    v("on", on);
    v("level", level);
  }
  bool on = false;
  float level = 1;
  glm::vec3 tint{1};
};

struct ConsoleFixture : ::testing::Test {
  World world;
  Console console{world};
  nlohmann::json Run(std::string_view line) { return *console.Execute(line); }
};

TEST_F(ConsoleFixture, DrivesTheWorld) {
  SceneObject& room = world.CreateObject("Room");
  world.CreateObject("Lamp", &room).AddComponent<Lamp>();

  EXPECT_EQ(Run("frames 3")["result"]["frame"], 3);
  EXPECT_EQ(Run("wait 0.5")["result"]["frame"], 33);
  EXPECT_EQ(Run("call \"Room/Lamp\" Toggle")["result"]["ran"], 1);
  EXPECT_EQ(Run("call Room/Lamp Dim 0.25 [1, 0.5, 0]")["ok"], true);
  nlohmann::json dump = Run("dump Room/Lamp")["result"];
  EXPECT_EQ(dump["components"][0]["fields"]["on"], true);
  EXPECT_EQ(dump["components"][0]["fields"]["level"], 0.25);
  EXPECT_EQ(Run("objects")["result"], nlohmann::json::array({"Room", "Room/Lamp"}));
  EXPECT_EQ(Run("timescale 0")["result"]["timeScale"], 0.0);
}

TEST_F(ConsoleFixture, BadLinesGetAnErrorAndNothingBreaks) {
  world.CreateObject("Lamp").AddComponent<Lamp>();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"launch", "There is no command \"launch\""},
      {"frames", "Usage: frames N"},
      {"frames -2", "whole number"},
      {"frames 1.5", "whole number"},
      {"frames ten", "must be a number"},
      {"wait 1e9", "from 0 to 86400"},
      {"dump Nowhere", "There is no object \"Nowhere\""},
      {"call Lamp Explode", "has a method \"Explode\""},
      {"call Lamp Dim 1", "refused the call: wrong arguments"},
      {"call Lamp Dim 99999999999 [0,0,0]", "does not fit in 32 bits"},
      {"dump \"Lamp", "not closed"},
      {"call Lamp Dim [1, 2", "not closed"},
  };
  for (const auto& [line, message] : cases) {
    nlohmann::json answer = Run(line);
    EXPECT_EQ(answer["ok"], false) << line;
    EXPECT_NE(answer["error"].get<std::string>().find(message), std::string::npos) << line << ": " << answer["error"];
  }
  EXPECT_FALSE(console.Execute("   ").has_value());
  EXPECT_FALSE(console.Execute("# a comment").has_value());
}

TEST_F(ConsoleFixture, ScriptsStopAtQuitAndAnswerEveryLine) {
  std::istringstream in("frames 1\n\nbogus\nquit\nframes 5\n");
  std::ostringstream out;
  EXPECT_FALSE(console.Run(in, out));
  std::istringstream lines(out.str());
  std::vector<nlohmann::json> answers;
  for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1]["ok"], false);
  EXPECT_EQ(answers[2]["cmd"], "quit");
  EXPECT_EQ(world.time().frameCount, 1u);
}

TEST_F(ConsoleFixture, StoreCommandsReadAndWriteSettings) {
  SettingsStore store;
  RegisterStoreCommands(console, store);
  EXPECT_EQ(Run("store get antiFlash int 1")["result"]["value"], 1);
  EXPECT_EQ(Run("store set pGun string M4")["ok"], true);
  EXPECT_EQ(store.GetString("pGun"), "M4");
  EXPECT_EQ(Run("store set Sensitivity float 2.5")["ok"], true);
  EXPECT_EQ(Run("store get Sensitivity float")["result"]["value"], 2.5);
  EXPECT_EQ(Run("store get pGun int 7")["result"]["value"], 7);  // written as text
  EXPECT_EQ(Run("store set noF int 2.5")["ok"], false);
  EXPECT_EQ(Run("store set noF int 3000000000")["ok"], false);
  EXPECT_EQ(Run("store delete pGun")["ok"], true);
  EXPECT_FALSE(store.HasKey("pGun"));
}

}  // namespace
}  // namespace bl::test
