/*
 * Input is fed by hand and read back as a game would see it, frame by frame. Key, axis and touch
 * events are collected as they arrive and take effect when the world steps, so readings stay the
 * same throughout a frame. Key edges run as a table of cases, and the rest covers names, axes,
 * touch phases and refused events. Each World has its own Input, obtained with Input::Of().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::HasSubstr;

struct InputTest : ::testing::Test {
  World world;
  Input& input = Input::Of(world);
};

// Each frame: the key events that arrive before it ('P' press, 'R' release), then what the
// game reads during it: held, down, up.
struct KeyFrame {
  const char* events;
  bool held, down, up;
};
struct KeyCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<KeyFrame> frames;
};

class KeyEdges : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyEdges, FollowTheFrames) {
  int frame = 0;
  for (const KeyFrame& f : GetParam().frames) {
    // All events of the row go in before the one Step() that follows, so "PR" is a press and
    // release that no frame separates.
    for (const char* e = f.events; *e; ++e) *e == 'P' ? input.PressKey(KeyCode::W) : input.ReleaseKey(KeyCode::W);
    world.Step();
    ++frame;
    EXPECT_EQ(input.GetKey(KeyCode::W), f.held) << "frame " << frame;
    EXPECT_EQ(input.GetKeyDown(KeyCode::W), f.down) << "frame " << frame;
    EXPECT_EQ(input.GetKeyUp(KeyCode::W), f.up) << "frame " << frame;
  }
}

// A key tapped between frames reads as held for one frame although it is already up, so code that
// polls just GetKey() does not miss it. "RP" on a held key gives up and down together, and "PRPR"
// still gives one edge of each.
INSTANTIATE_TEST_SUITE_P(
    Input, KeyEdges,
    ::testing::Values(
        KeyCase{"PressHoldRelease", {{"P", true, true, false}, {"", true, false, false}, {"R", false, false, true}, {"", false, false, false}}},
        KeyCase{"TapBetweenTwoFramesIsSeenOnce", {{"PR", true, true, true}, {"", false, false, false}}},
        KeyCase{"RepeatedPressWhileHeldIsNoNewDown", {{"P", true, true, false}, {"P", true, false, false}}},
        KeyCase{"ReleaseWhileUpIsNothing", {{"R", false, false, false}}},
        KeyCase{"ReleaseAndPressAgainBetweenFrames", {{"P", true, true, false}, {"RP", true, true, true}, {"", true, false, false}}},
        KeyCase{"TwoTapsBetweenFramesAreOneEdgeEach", {{"PRPR", true, true, true}, {"", false, false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A press made while a frame runs shows in the next frame, never halfway through this one.
class Presser : public Component {
  BL_COMPONENT(Presser, Component)
 public:
  std::vector<bool> seenBefore, seenAfter;

 protected:
  // Reads the key on both sides of its own press in frame 1. The two readings must agree, and the
  // press shows as down in frame 2 and no longer in frame 3, though the key is not released.
  void Update() override {
    Input& in = Input::Of(world());
    seenBefore.push_back(in.GetKeyDown("Space"));
    if (world().time().frameCount == 1) in.PressKey("Space");
    seenAfter.push_back(in.GetKeyDown("Space"));
  }
};

TEST_F(InputTest, EventsDuringAFrameWaitForTheNext) {
  auto& presser = world.CreateObject("P").AddComponent<Presser>();
  world.Step();
  world.Step();
  world.Step();
  EXPECT_EQ(presser.seenBefore, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(presser.seenAfter, presser.seenBefore);
}

TEST_F(InputTest, KeysByNameIgnoreCaseAndMouseButtonsAreKeys) {
  EXPECT_TRUE(input.PressKey("leftshift"));
  EXPECT_TRUE(input.PressKey("Mouse1"));
  world.Step();
  EXPECT_TRUE(input.GetKey("LeftShift"));
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_FALSE(input.GetMouseButton(0));
  // A button number that does not exist reads as not pressed.
  EXPECT_FALSE(input.GetMouseButton(7));
}

TEST_F(InputTest, UnknownNamesReadZeroWithOneWarningEach) {
  LogCapture log;
  EXPECT_FALSE(input.SetAxis("Sideways", 1.f));
  EXPECT_FALSE(input.PressKey("Hyper"));
  ASSERT_EQ(log.Warnings().size(), 2u);
  EXPECT_THAT(log.Warnings()[0], HasSubstr("\"Mouse X\""));  // says which axes there are

  world.Step();
  EXPECT_EQ(input.GetAxis("Sideways"), 0.f);
  EXPECT_EQ(input.GetAxis("Sideways"), 0.f);
  EXPECT_FALSE(input.GetKey("Hyper"));
  EXPECT_FALSE(input.GetKeyDown("Hyper"));
  const auto warnings = log.Warnings();
  // Two warnings came from the refused events above. The four reads add two more, one for each
  // unknown name: the second "Sideways" read is silent, and GetKey() and GetKeyDown() share the
  // warning for "Hyper".
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_THAT(warnings[2], HasSubstr("no axis \"Sideways\""));
  EXPECT_THAT(warnings[3], HasSubstr("no key \"Hyper\""));
}

TEST_F(InputTest, AxesHoldTheirValueFromTheNextFrame) {
  ASSERT_TRUE(input.SetAxis("Mouse X", -2.5f));
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.f);
  world.Step();
  EXPECT_EQ(input.GetAxis("Mouse X"), -2.5f);
  world.Step();
  // An axis is not reset between frames; it holds -2.5 until another value is set. NaN is refused,
  // as it would spread through whatever is computed from the axis.
  EXPECT_EQ(input.GetAxis("Mouse X"), -2.5f);
  EXPECT_FALSE(input.SetAxis("Vertical", std::numeric_limits<float>::quiet_NaN()));
}

// Keeps the order of touches(), so a test can compare phases by index.
std::vector<TouchPhase> Phases(const Input& in) {
  std::vector<TouchPhase> out;
  for (const Touch& t : in.touches()) out.push_back(t.phase);
  return out;
}

TEST_F(InputTest, TouchGoesThroughItsPhases) {
  using P = TouchPhase;
  ASSERT_TRUE(input.BeginTouch(4, {100, 100}));
  world.Step();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 4);
  EXPECT_EQ(input.GetTouch(0).phase, P::Began);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, glm::vec2(0.f));

  input.MoveTouch(4, {110, 95});
  world.Step();
  EXPECT_EQ(input.GetTouch(0).phase, P::Moved);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, glm::vec2(10, -5));

  world.Step();
  EXPECT_EQ(input.GetTouch(0).phase, P::Stationary);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, glm::vec2(0.f));

  input.MoveTouch(4, {120, 95});
  input.EndTouch(4);
  // The move and the end arrive in the same frame. The touch reports Ended, but still with the
  // last move applied: from (110, 95) to (120, 95) is a delta of (10, 0). It stays readable for
  // this one frame and is gone in the next.
  world.Step();
  EXPECT_EQ(input.GetTouch(0).phase, P::Ended);
  EXPECT_EQ(input.GetTouch(0).position, glm::vec2(120, 95));
  EXPECT_EQ(input.GetTouch(0).deltaPosition, glm::vec2(10, 0));

  world.Step();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(InputTest, ShortTouchesAreNeverLost) {
  using P = TouchPhase;
  input.BeginTouch(1, {10, 10});
  input.EndTouch(1);
  input.BeginTouch(2, {20, 20});
  input.CancelTouch(2);
  input.BeginTouch(1, {30, 30});  // the same finger again, before a frame saw the first
  world.Step();
  // Began and Ended cannot share a frame, so the end of a short touch is held back to the next
  // step. Finger 1 is listed twice meanwhile, at index 0 for its first touch and at 2 for the new
  // one, so a finger id alone does not identify a touch here.
  EXPECT_EQ(Phases(input), (std::vector<P>{P::Began, P::Began, P::Began}));
  world.Step();
  EXPECT_EQ(Phases(input), (std::vector<P>{P::Ended, P::Canceled, P::Stationary}));
  EXPECT_EQ(input.GetTouch(2).position, glm::vec2(30, 30));
  world.Step();
  EXPECT_EQ(Phases(input), (std::vector<P>{P::Stationary}));
}

TEST_F(InputTest, BadTouchEventsAreRefused) {
  LogCapture log;
  input.BeginTouch(1, {0, 0});
  // The finger is already down, and finger 2 below was never put down. Each refusal returns false
  // with a warning and leaves the existing touch alone.
  EXPECT_FALSE(input.BeginTouch(1, {5, 5}));
  EXPECT_FALSE(input.MoveTouch(2, {5, 5}));
  EXPECT_FALSE(input.EndTouch(2));
  EXPECT_EQ(log.Warnings().size(), 3u);
  world.Step();
  EXPECT_EQ(input.touchCount(), 1);
  // An index past the end gives a touch with finger id -1 instead of reading out of bounds.
  EXPECT_EQ(input.GetTouch(5).fingerId, -1);
}

TEST_F(InputTest, EachWorldHasItsOwn) {
  World other;
  Input::Of(other).PressKey(KeyCode::Escape);
  other.Step();
  world.Step();
  EXPECT_TRUE(Input::Of(other).GetKeyDown(KeyCode::Escape));
  EXPECT_FALSE(input.GetKeyDown(KeyCode::Escape));
  // Repeated calls for one world return the same object, so a reference kept by the fixture stays
  // current.
  EXPECT_EQ(&Input::Of(world), &input);
}

}  // namespace
}  // namespace bl::test
