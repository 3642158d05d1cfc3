/*
 * Checks the on-screen controls and two small game helpers by acting as the player: touches go
 * into Input under a finger id, the World is stepped, and then the control is read. The controls
 * take up new input during a step, so a read before it still shows the old state. The same
 * controls can be driven by calls instead of fingers. Weapon and Clock are components that note
 * when a method registered by name is called on them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/kits/FloatingJoystick.h"
#include "platform/kits/FrameRateLimiter.h"
#include "platform/kits/PauseControl.h"
#include "platform/kits/TouchButton.h"
#include "platform/render/QualitySettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiRect.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;

// Gives each test its own World and Input with a 1000 by 500 screen, so touch positions can be
// read as pixels on it.
struct TouchTest : ::testing::Test {
  World world;
  Input& input = Input::Of(world);
  TouchTest() { input.SetScreenSize({1000, 500}); }
  // A control on the left half of the screen.
  template <class T>
  T& LeftHalf(const char* name) {
    // With anchor and pivot both at {0, 0} the rect starts in the screen's corner and covers 0 to
    // 500 both ways. A touch at x = 700 is therefore outside it.
    SceneObject& o = world.CreateObject(name);
    auto& rect = o.AddComponent<UiRect>();
    rect.anchor = rect.pivot = {0, 0};
    rect.size = {500, 500};
    return o.AddComponent<T>();
  }
};

TEST_F(TouchTest, JoystickFollowsItsFingerWithADeadZone) {
  auto& stick = LeftHalf<FloatingJoystick>("Stick");
  stick.radius = 100.f;
  stick.deadZone = 0.2f;
  input.BeginTouch(3, {200, 150});  // the base appears here
  world.Step();
  EXPECT_TRUE(stick.IsHeld());
  EXPECT_EQ(stick.BasePosition(), glm::vec2(200, 150));
  struct Case {
    glm::vec2 finger;
    glm::vec2 out;
  };
  // Offsets are divided by the radius of 100. 15 px gives 0.15, inside the dead zone, so 0. 50 px
  // gives 0.5, not stretched to make up for the dead zone. (60, 80) is 100 long and gives (0.6,
  // 0.8). 600 px is cut to length 1. The last two fingers lie outside the control's rect, yet
  // still hold the stick.
  for (Case c : {Case{{215, 150}, {0, 0}}, Case{{250, 150}, {0.5f, 0}}, Case{{260, 230}, {0.6f, 0.8f}},
                 Case{{170, 110}, {-0.3f, -0.4f}}, Case{{800, 150}, {1, 0}}, Case{{200, -150}, {0, -1}}}) {
    input.MoveTouch(3, c.finger);
    world.Step();
    EXPECT_NEAR(stick.Horizontal(), c.out.x, 1e-5f) << c.finger.x << "," << c.finger.y;
    EXPECT_NEAR(stick.Vertical(), c.out.y, 1e-5f) << c.finger.x << "," << c.finger.y;
  }
  input.EndTouch(3);
  world.Step();
  EXPECT_EQ(stick.Direction(), glm::vec2(0.f));
  EXPECT_FALSE(stick.IsHeld());
}

// What counts is where a finger lands: one that begins outside and slides in later must not take
// the stick.
TEST_F(TouchTest, JoystickIgnoresFingersLandingElsewhere) {
  auto& stick = LeftHalf<FloatingJoystick>("Stick");
  input.BeginTouch(1, {700, 100});  // right half
  world.Step();
  input.MoveTouch(1, {300, 100});   // sliding in does not take the stick
  world.Step();
  EXPECT_FALSE(stick.IsHeld());
  EXPECT_EQ(stick.Direction(), glm::vec2(0.f));
}

TEST_F(TouchTest, TheConsoleDrivesTheJoystickFromTheNextFrame) {
  auto& stick = LeftHalf<FloatingJoystick>("Stick");
  stick.deadZone = 0.2f;
  // 3 is beyond the stick's range and comes out as 1, as a finger pulled past the radius would.
  const Value args[] = {0.f, 3.f};
  ASSERT_EQ(stick.gameObject().SendMethod("Drive", args, static_cast<MethodKinds>(MethodKind::Button)), 1);
  // Drive stores its input for the next step, so nothing has moved yet.
  EXPECT_EQ(stick.Direction(), glm::vec2(0.f));
  world.Step();
  EXPECT_EQ(stick.Direction(), glm::vec2(0, 1));
  stick.Drive(0.1f, 0.1f);  // inside the dead zone
  world.Step();
  EXPECT_EQ(stick.Direction(), glm::vec2(0.f));
  stick.ReleaseDrive();
  world.Step();
  EXPECT_FALSE(stick.IsHeld());
}

// Notes the frame number of each call, so a test sees both how often and in which frame a method
// ran.
class Weapon : public Component {
  BL_COMPONENT(Weapon, Component)
 public:
  // Registering the methods by name lets TouchButton reach them through the strings in onPress and
  // onRelease.
  static void DeclareMethods(MethodRegistrar<Weapon>& m) {
    m.Button("Fire", &Weapon::Fire);
    m.Button("CeaseFire", &Weapon::CeaseFire);
  }
  void Fire() { shots.push_back(world().time().frameCount); }
  void CeaseFire() { stops.push_back(world().time().frameCount); }
  std::vector<uint64_t> shots;
  std::vector<uint64_t> stops;
};

TEST_F(TouchTest, TouchButtonPressesOnceWhileAnyOfItsFingersHolds) {
  auto& fire = LeftHalf<TouchButton>("Fire");
  auto& weapon = world.CreateObject("Player").AddComponent<Weapon>();
  // The calls go to another object here. The console test below leaves target unset and the Weapon
  // on the button's own object gets them.
  fire.target = weapon.gameObject();
  fire.onPress = "Fire";
  fire.onRelease = "CeaseFire";
  input.BeginTouch(1, {100, 100});
  world.Step();
  EXPECT_TRUE(fire.Pressed());
  EXPECT_TRUE(fire.Held());
  input.BeginTouch(2, {120, 100});  // a second finger on a held button
  world.Step();
  // Pressed marks the frame in which the button goes down; a finger joining later does not fire
  // again.
  EXPECT_FALSE(fire.Pressed());
  EXPECT_TRUE(fire.Held());
  input.EndTouch(1);
  world.Step();
  EXPECT_TRUE(fire.Held());  // the second finger holds on
  EXPECT_FALSE(fire.Released());
  input.EndTouch(2);
  world.Step();
  EXPECT_FALSE(fire.Held());
  EXPECT_TRUE(fire.Released());
  input.BeginTouch(3, {900, 100});  // off the button
  world.Step();
  EXPECT_FALSE(fire.Pressed());
  // Frames count from 1: finger 1 lands in frame 1, finger 2 in frame 2, finger 1 lifts in frame 3
  // and finger 2 in frame 4. The touch beside the button adds nothing.
  EXPECT_THAT(weapon.shots, ElementsAre(1u));
  EXPECT_THAT(weapon.stops, ElementsAre(4u));  // when the last finger lifted
}

TEST_F(TouchTest, AConsoleTapReadsPressedHeldAndReleasedInOneFrame) {
  auto& fire = LeftHalf<TouchButton>("Fire");
  auto& weapon = fire.gameObject().AddComponent<Weapon>();
  fire.onPress = "Fire";
  fire.onRelease = "CeaseFire";
  // Both calls come before the step, so the tap starts and ends between two frames. It must still
  // be seen for one whole frame, or quick taps would be lost.
  fire.Press();
  fire.Release();
  world.Step();
  EXPECT_TRUE(fire.Pressed());
  EXPECT_TRUE(fire.Held());
  EXPECT_TRUE(fire.Released());
  world.Step();
  EXPECT_FALSE(fire.Held());
  EXPECT_FALSE(fire.Released());
  EXPECT_THAT(weapon.shots, ElementsAre(1u));
  EXPECT_THAT(weapon.stops, ElementsAre(1u));  // the release follows the press in the same frame
}

// Its method is registered as a delayed call, which Invoke can start by name after some game time.
class Clock : public Component {
  BL_COMPONENT(Clock, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Clock>& m) { m.DelayedCall("Ring", &Clock::Ring); }
  void Ring() { rang = true; }
  bool rang = false;
};

TEST(PauseControl, StopsGameTimeAndShowsItsPanelFromAButton) {
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  SceneObject& panel = world.CreateObject("PausePanel");
  panel.SetActive(false);
  SceneObject& hud = world.CreateObject("Hud");
  auto& pause = hud.AddComponent<PauseControl>();
  pause.panel = panel;
  auto& button = world.CreateObject("PauseButton").AddComponent<Button>();
  UiCall call;
  call.target = hud;
  call.method = "Pause";
  button.onClick = {call};
  auto& clock = world.CreateObject("Clock").AddComponent<Clock>();
  // Due at 0.15 s with steps of 0.1 s: the first step reaches 0.1 and does not ring it. The ten
  // paused steps would add a whole second if they counted. The one step after Resume reaches 0.2
  // and rings it.
  clock.Invoke("Ring", 0.15f);
  world.Step();

  // The click reaches PauseControl through the target and method name in the UiCall, and its
  // effect shows at once, without a step.
  ASSERT_EQ(button.Click(), 1);
  EXPECT_TRUE(pause.IsPaused());
  EXPECT_EQ(world.time().timeScale, 0.f);
  EXPECT_TRUE(panel.activeSelf());
  for (int i = 0; i < 10; ++i) world.Step();
  EXPECT_FALSE(clock.rang);

  ASSERT_EQ(hud.SendMethod("Resume", {}, static_cast<MethodKinds>(MethodKind::Button)), 1);
  EXPECT_EQ(world.time().timeScale, 1.f);
  EXPECT_FALSE(panel.activeSelf());
  world.Step();
  EXPECT_TRUE(clock.rang);
}

TEST(FrameRateLimiter, WritesTheTargetIntoTheQualitySettings) {
  World world;
  auto& limiter = world.CreateObject("Limiter").AddComponent<FrameRateLimiter>();
  // The value before the limiter is told anything.
  EXPECT_EQ(QualitySettings::Of(world).targetFrameRate(), 60);
  limiter.SetTargetFrameRate(30);
  EXPECT_EQ(QualitySettings::Of(world).targetFrameRate(), 30);
  limiter.SetTargetFrameRate(0);  // refused
  // A refused value leaves both the component's field and the settings as they were.
  EXPECT_EQ(limiter.targetFrameRate, 30);
  EXPECT_EQ(QualitySettings::Of(world).targetFrameRate(), 30);
}

}  // namespace
}  // namespace bl::test
