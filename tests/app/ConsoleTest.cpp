/*
 * Feeds command lines to a console bound to a small world and checks the JSON that comes back:
 * "ok" with a result, or "ok" false with an error text. Small components serve as targets; the
 * buttons and remote calls they declare are what "call" runs, while "rpcs" lists the remote calls
 * alone. The fixture gives each test a fresh world and console, but component classes go into a
 * global registry. Store commands work only after they have been registered with the console.
 */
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
  // The two parameter types decide what "call" accepts: a number and a bracketed vector. With the
  // vector left out, the call is refused for wrong arguments.
  void Dim(float to, glm::vec3 colour) {
    level = to;
    tint = colour;
  }
  // The names given here become the keys under "fields" in a dump. The tint is not visited, so a
  // dump does not show it.
  void Visit(FieldVisitor& v) override {
    v("on", on);
    v("level", level);
  }
  // Off and at full level from the start, so the true and 0.25 that the dump test expects can only
  // come from its calls.
  bool on = false;
  float level = 1;
  glm::vec3 tint{1};
};

// A lamp of its own kind: its Dim hides the base's, and it adds a call of its own.
class Sconce : public Lamp {
  BL_COMPONENT(Sconce, Lamp)
 public:
  static void DeclareMethods(MethodRegistrar<Sconce>& m) {
    // The registered name is what the console sees, not the C++ one: DimTo is listed as
    // "Dim(int)".
    m.RemoteCall("Dim", &Sconce::DimTo);
    m.RemoteCall("FlickerNetwork", &Sconce::FlickerNetwork);
  }
  // The cast comes before the division, so step 3 gives 0.3 and not the 0 of integer division.
  void DimTo(int32_t step) { level = static_cast<float>(step) / 10; }
  // Only the signature matters here; it is listed as "FlickerNetwork(rotation, vector)".
  void FlickerNetwork(glm::quat, glm::vec3) {}
};

// Buttons only: nothing the network can reach.
class WallSwitch : public Component {
  BL_COMPONENT(WallSwitch, Component)
 public:
  static void DeclareMethods(MethodRegistrar<WallSwitch>& m) { m.Button("Flip", &WallSwitch::Flip); }
  void Flip() {}
};

// The world is declared before the console because the console is built from it, and members are
// destroyed in reverse order.
struct ConsoleFixture : ::testing::Test {
  World world;
  Console console{world};
  // Dereferences the optional answer, so it must not be given a blank or comment line, for which
  // Execute returns nothing.
  nlohmann::json Run(std::string_view line) { return *console.Execute(line); }
};

TEST_F(ConsoleFixture, DrivesTheWorld) {
  SceneObject& room = world.CreateObject("Room");
  world.CreateObject("Lamp", &room).AddComponent<Lamp>();

  EXPECT_EQ(Run("frames 3")["result"]["frame"], 3);
  // Half a second is 30 frames at 60 a second, on top of the 3 already run: 33.
  EXPECT_EQ(Run("wait 0.5")["result"]["frame"], 33);
  EXPECT_EQ(Run("call \"Room/Lamp\" Toggle")["result"]["ran"], 1);
  EXPECT_EQ(Run("call Room/Lamp Dim 0.25 [1, 0.5, 0]")["ok"], true);
  nlohmann::json dump = Run("dump Room/Lamp")["result"];
  EXPECT_EQ(dump["components"][0]["fields"]["on"], true);
  EXPECT_EQ(dump["components"][0]["fields"]["level"], 0.25);
  EXPECT_EQ(Run("objects")["result"], nlohmann::json::array({"Room", "Room/Lamp"}));
  EXPECT_EQ(Run("timescale 0")["result"]["timeScale"], 0.0);
}

TEST_F(ConsoleFixture, RpcsListsTheRemoteCallReceiversOfEachClass) {
  // As the game registers its classes at start.
  ComponentRegistry& registry = ComponentRegistry::Global();
  registry.Register<Lamp>();
  registry.Register<Sconce>();
  registry.Register<WallSwitch>();
  EXPECT_EQ(Run("rpcs Lamp")["result"], nlohmann::json({{"Lamp", {"Dim(float, vector)"}}}));
  // The class's own Dim hides its base's; buttons are never listed.
  EXPECT_EQ(Run("rpcs Sconce")["result"],
            nlohmann::json({{"Sconce", {"Dim(int)", "FlickerNetwork(rotation, vector)"}}}));
  EXPECT_EQ(Run("rpcs WallSwitch")["result"], nlohmann::json({{"WallSwitch", nlohmann::json::array()}}));
  // Looked up class by class, not compared whole, since the global registry may hold other classes
  // too.
  nlohmann::json all = Run("rpcs")["result"];
  EXPECT_EQ(all["Lamp"], nlohmann::json({"Dim(float, vector)"}));
  EXPECT_EQ(all["Sconce"].size(), 2u);
  EXPECT_FALSE(all.contains("WallSwitch"));  // a class with none is left out of the whole list
  nlohmann::json unknown = Run("rpcs Chandelier");
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_EQ(unknown["error"], "There is no component class \"Chandelier\".");
  EXPECT_EQ(Run("rpcs Lamp Sconce")["ok"], false);
}

TEST_F(ConsoleFixture, BadLinesGetAnErrorAndNothingBreaks) {
  world.CreateObject("Lamp").AddComponent<Lamp>();
  // Each line is paired with a fragment of its error. Near misses have their own wording: 1.5 is a
  // number but not a whole one, while "ten" is no number at all.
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
  // Blank lines and comments give no answer at all, which is different from an error.
  EXPECT_FALSE(console.Execute("   ").has_value());
  EXPECT_FALSE(console.Execute("# a comment").has_value());
}

TEST_F(ConsoleFixture, ScriptsStopAtQuitAndAnswerEveryLine) {
  // Five lines give three answers: the blank one is skipped, "bogus" is answered with an error
  // without ending the script, and nothing after "quit" runs. The frame count therefore stays at
  // 1, not 6.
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
  // The key has not been written yet, so the last argument comes back as the default.
  EXPECT_EQ(Run("store get antiFlash int 1")["result"]["value"], 1);
  EXPECT_EQ(Run("store set pGun string M4")["ok"], true);
  EXPECT_EQ(store.GetString("pGun"), "M4");
  EXPECT_EQ(Run("store set Sensitivity float 2.5")["ok"], true);
  EXPECT_EQ(Run("store get Sensitivity float")["result"]["value"], 2.5);
  // A value stored under another type counts as absent: the default 7 is returned, not an error.
  EXPECT_EQ(Run("store get pGun int 7")["result"]["value"], 7);  // written as text
  EXPECT_EQ(Run("store set noF int 2.5")["ok"], false);
  // Whole, but above 2147483647, the largest 32-bit int.
  EXPECT_EQ(Run("store set noF int 3000000000")["ok"], false);
  EXPECT_EQ(Run("store delete pGun")["ok"], true);
  EXPECT_FALSE(store.HasKey("pGun"));
}

}  // namespace
}  // namespace bl::test
