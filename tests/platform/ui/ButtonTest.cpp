/*
 * Checks what a click on a Button runs. Each test fills onClick with UiCalls, which name a method
 * and either a target object, a path to one, or neither, and then clicks through Button::Click or
 * by path through UiQuery. Door records what reached it, so order and receiver can be compared
 * afterwards. Click returns how many calls ran; calls that cannot be made are logged as warnings,
 * while UiQuery explains a refused click in its error text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/UiQuery.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Registers methods as button, remote and delayed calls, so a test can tell which of them a click
// reaches. Open and Select record the object's name as well, because two doors take part in one
// test.
class Door : public Component {
  BL_COMPONENT(Door, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Door>& m) {
    m.Button("Open", &Door::Open);
    m.Method("Select", static_cast<MethodKinds>(MethodKind::Button), &Door::Select);
    m.RemoteCall("Kick", &Door::Kick);
    m.DelayedCall("Close", &Door::Close);
  }
  void Open() { calls.push_back(gameObject().name() + ".Open"); }
  void Select(int32_t n) { calls.push_back(gameObject().name() + ".Select " + std::to_string(n)); }
  void Kick() { calls.push_back("Kick"); }
  void Close() { calls.push_back("Close"); }
  std::vector<std::string> calls;
};

UiCall Call(std::string method, SceneObject* target = nullptr) {
  UiCall c;
  c.method = std::move(method);
  c.target = target;
  return c;
}

// world comes first: the references below are made from it, and members are destroyed in reverse
// order.
struct ButtonTest : ::testing::Test {
  World world;
  SceneObject& canvas = world.CreateObject("Canvas");
  SceneObject& doorObject = world.CreateObject("Door");
  Door& door = doorObject.AddComponent<Door>();
  SceneObject& buttonObject = world.CreateObject("Open", &canvas);
  Button& button = buttonObject.AddComponent<Button>();
  UiQuery ui{world};
};

TEST_F(ButtonTest, ClickRunsButtonMethodsByNameInOrder) {
  Door& own = buttonObject.AddComponent<Door>();
  UiCall byPath = Call("Select");
  byPath.targetPath = "Door";
  byPath.argument = UiArgument::Int;
  byPath.intArgument = 2;
  button.onClick = {Call("Open", &doorObject), byPath, Call("Open")};
  EXPECT_EQ(button.Click(), 3);
  EXPECT_THAT(door.calls, ElementsAre("Door.Open", "Door.Select 2"));
  EXPECT_THAT(own.calls, ElementsAre("Open.Open"));  // no target: the button's own object
}

// Of the six calls only the fourth runs, and the other five give one warning each, in call order.
// A call that fails does not stop those after it.
TEST_F(ButtonTest, OnlyButtonMethodsWithTheRightArgumentsAreReached) {
  UiCall wrongArgument = Call("Select", &doorObject);
  wrongArgument.argument = UiArgument::Float;
  UiCall missingPath = Call("Open");
  missingPath.targetPath = "Nowhere";
  button.onClick = {Call("Kick", &doorObject), Call("Close", &doorObject), wrongArgument, Call("Open", &doorObject),
                    Call("Shout", &doorObject), missingPath};
  LogCapture log;
  EXPECT_EQ(button.Click(), 1);
  EXPECT_THAT(door.calls, ElementsAre("Door.Open"));
  const auto warnings = log.Warnings();
  ASSERT_EQ(warnings.size(), 5u);
  EXPECT_THAT(warnings[0], HasSubstr("\"Kick\" (not callable this way)"));
  EXPECT_THAT(warnings[2], HasSubstr("\"Select\" (wrong arguments)"));
  EXPECT_THAT(warnings[3], HasSubstr("\"Shout\" (no such method)"));
  EXPECT_THAT(warnings[4], HasSubstr("no object \"Nowhere\""));
}

TEST_F(ButtonTest, ABlockedButtonDoesNothing) {
  button.onClick = {Call("Open", &doorObject)};
  button.interactable = false;
  EXPECT_EQ(button.Click(), 0);
  button.interactable = true;
  // The door is not a child of the canvas, so it stays active and the button alone is blocked.
  canvas.SetActive(false);
  EXPECT_EQ(button.Click(), 0);
  EXPECT_TRUE(door.calls.empty());
}

TEST_F(ButtonTest, QueryClicksByPathAndSaysWhyNot) {
  button.onClick = {Call("Open", &doorObject)};
  UiResult r = ui.ClickButton("Canvas/Open");
  EXPECT_TRUE(r) << r.error;
  EXPECT_EQ(r.ran, 1);

  EXPECT_EQ(ui.ClickButton("Canvas/Close").error, "There is no object \"Canvas/Close\".");
  EXPECT_EQ(ui.ClickButton("Door").error, "\"Door\" has no button.");
  button.interactable = false;
  EXPECT_EQ(ui.ClickButton("Canvas/Open").error, "The button \"Canvas/Open\" is not interactable.");
  // The button is still not interactable here, so this also fixes which reason is given first.
  canvas.SetActive(false);
  EXPECT_THAT(ui.ClickButton("Canvas/Open").error, HasSubstr("is not shown"));
  EXPECT_EQ(door.calls.size(), 1u);
}

class Closer : public Component {
  BL_COMPONENT(Closer, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Closer>& m) { m.Button("CloseMenu", &Closer::CloseMenu); }
  // Destroys the object this component is on, so nothing here may touch a member after the call.
  void CloseMenu() { world().DestroyImmediate(gameObject()); }
};

// The button is a child of the canvas and goes with it in the first call. Click counts that call
// and gives up the rest, though the door is still there to be opened.
TEST_F(ButtonTest, AClickThatDestroysItsButtonStopsThere) {
  canvas.AddComponent<Closer>();
  button.onClick = {Call("CloseMenu", &canvas), Call("Open", &doorObject)};
  EXPECT_EQ(button.Click(), 1);
  EXPECT_TRUE(door.calls.empty());
  EXPECT_EQ(world.FindAny("Canvas"), nullptr);
}

}  // namespace
}  // namespace bl::test
