/*
 * Feeds command lines to a console bound to a game world and checks both the JSON answers and what
 * the commands change in the world itself. The fixture builds the world first, then a console over
 * it, then registers the world commands, so a test can call Run at once. An answer carries ok with
 * a result or an error text, and the tests compare those fields and look at the camera, input,
 * button target or scene manager behind them. Input is read only after a frames command has
 * stepped the world.
 */
#include <gtest/gtest.h>

#include "app/ClientWorld.h"
#include "app/Console.h"
#include "app/WorldCommands.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "support/GameWorld.h"

namespace bl::test {
namespace {

// Named apart from the game's own Door, which the game world registers too.
class ButtonDoor : public Component {
  BL_COMPONENT(ButtonDoor, Component)
 public:
  static void DeclareMethods(MethodRegistrar<ButtonDoor>& m) { m.Button("Open", &ButtonDoor::Open); }
  void Open() { ++opened; }
  int opened = 0;
};

struct GameConsole : ::testing::Test {
  // Declared before the console, which is built from it, so that the console is destroyed first.
  std::unique_ptr<World> world;
  std::unique_ptr<Console> console;
  void SetUp() override {
    world = MakeGameWorld();
    ASSERT_TRUE(world);
    console = std::make_unique<Console>(*world);
    RegisterWorldCommands(*console, *world);
  }
  nlohmann::json Run(std::string_view line) { return *console->Execute(line); }
};

TEST_F(GameConsole, LoadsTheMenuAndSetsFieldsAsSceneFilesDo) {
  ASSERT_EQ(Run("scene 0")["ok"], true) << Run("scene 0");
  EXPECT_EQ(Run("scene Menu")["result"]["scene"], "Menu");
  EXPECT_EQ(Run("set \"Main Camera\" Camera fieldOfView 75")["ok"], true);
  EXPECT_EQ(world->Find("Main Camera")->GetComponent<Camera>()->fieldOfView, 75.f);
  // Each pair is a line that must be refused and a part of the error it must give. 1e40 parses as
  // a double but exceeds a float's largest value, about 3.4e38, so it tests the range and not the
  // syntax.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"scene \"Moon Base\"", "There is no scene named \"Moon Base\""},
      {"scene 42", "no scene with build index 42"},
      {"set \"Main Camera\" Camera fieldOfView wide", "field \"fieldOfView\": expected a number within a float's range, got \"wide\""},
      {"set \"Main Camera\" Camera fieldOfView 1e40", "expected a number within a float's range, got 1e+40"},
      {"set \"Main Camera\" Light range 3", "has no Light component"},
      {"key press Hyperdrive", "There is no key \"Hyperdrive\""},
      {"axis Throttle 1", "There is no axis \"Throttle\""},
      {"touch end 3", "Touch 3 cannot end now"},
      {"click Nowhere", "Nowhere"},
      {"net join Alpha", "cannot join now"},
      {"net load Menu", "Only the master client of a room loads its level, and this client is not one (disconnected)."},
      {"net load 7", "There is no scene with build index 7"},
  };
  for (const auto& [line, message] : refusals) {
    nlohmann::json answer = Run(line);
    EXPECT_EQ(answer["ok"], false) << line;
    EXPECT_NE(answer["error"].get<std::string>().find(message), std::string::npos) << line << ": " << answer;
  }
}

TEST_F(GameConsole, KeysAxesAndTouchesReachTheNextFrame) {
  // The three inputs are given before a single frame, so they must arrive together. W reads as
  // down after that frame, and its release takes a second frame to read as up.
  Run("key press W");
  Run("axis Horizontal 0.5");
  Run("touch begin 1 100 200");
  Run("frames 1");
  Input& input = Input::Of(*world);
  EXPECT_TRUE(input.GetKeyDown("W"));
  EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
  ASSERT_EQ(input.touchCount(), 1);
  Run("key release W");
  Run("frames 1");
  EXPECT_TRUE(input.GetKeyUp("W"));
}

TEST_F(GameConsole, ClicksReachButtonMethodsByName) {
  ComponentRegistry::Global().Register<ButtonDoor>();
  SceneObject& door = world->CreateObject("Door");
  auto& d = door.AddComponent<ButtonDoor>();
  auto& button = world->CreateObject("OpenButton").AddComponent<Button>();
  UiCall call;
  call.target = door;
  // The click finds Open by the name that DeclareMethods gave it, so this string must match that
  // one.
  call.method = "Open";
  button.onClick.push_back(call);
  EXPECT_EQ(Run("click OpenButton")["ok"], true);
  EXPECT_EQ(d.opened, 1);
}

TEST_F(GameConsole, OfflineRoomThroughTheConsole) {
  EXPECT_EQ(Run("net offline")["result"]["state"], "connected");
  nlohmann::json joined = Run("net create OfflineRoom");
  EXPECT_EQ(joined["result"]["room"]["name"], "OfflineRoom");
  EXPECT_EQ(joined["result"]["room"]["master"], 1);
  // Offline the room is this client alone: the level load is a local one.
  EXPECT_EQ(Run("net load 1")["result"]["room"]["level"], "Training Range");
  EXPECT_EQ(SceneManager::Of(*world)->activeScene(), "Training Range");
}

}  // namespace
}  // namespace bl::test
