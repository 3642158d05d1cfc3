/*
 * Plays clips that carry timed events and compares what an EventLog on the same object heard with
 * what the elapsed time should have fired. Frame lengths are chosen so that event times fall
 * inside a frame, on its end or on the loop point. Take() empties the log, so each check sees only
 * the events since the one before. Other tests cover who receives an event, the warning when
 * nobody can, and handlers that change the animator while it is still firing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One looping state whose clip carries the given events, and a non-looping one.
std::string WithEvents(const std::string& events, double length = 1.0, bool loop = true) {
  // Doubled braces are literal ones for fmt. The three single pairs take the length, the loop flag
  // and the events array, in that order.
  return fmt::format(R"({{"parameters": [{{"name": "go", "type": "trigger"}}],
    "layers": [{{"name": "Base", "defaultState": "a", "states": [
      {{"name": "a", "clip": {{"name": "A", "length": {}, "loop": {}, "events": {}}},
       "transitions": [{{"to": "b", "conditions": [{{"parameter": "go", "mode": "trigger"}}], "duration": 0.5}}]}},
      {{"name": "b", "clip": {{"name": "B", "length": 1, "loop": true}}}}]}}]}})",
                     length, loop ? "true" : "false", events);
}

TEST(AnimatorEvents, FireInTheFrameThatReachesTheirTime) {
  AnimWorld w;
  auto rig = w.Make(WithEvents(R"([{"time": 0.25, "method": "MarkInt", "int": 1},
                                  {"time": 0.3, "method": "MarkInt", "int": 2}])"));
  // Two frames reach 0.2 s, short of both events. The third covers 0.2 to 0.3 s and so delivers
  // both, the one at 0.25 s late by half a frame.
  w.Frames(2);
  EXPECT_THAT(rig.events.Take(), IsEmpty());
  w.Frames(1);  // three float frames of 0.1 s reach 0.3
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 1", "MarkInt 2"));
  w.Frames(1);
  EXPECT_THAT(rig.events.Take(), IsEmpty());
}

TEST(AnimatorEvents, FireOncePerLoopWithTheLoopPointOnce) {
  AnimWorld w;
  auto rig = w.Make(WithEvents(R"([{"time": 0, "method": "MarkInt", "int": 0},
                                  {"time": 0.5, "method": "MarkInt", "int": 5},
                                  {"time": 1, "method": "MarkInt", "int": 10}])"));
  // 0.25 has an exact binary form, so four of these frames sum to exactly 1 and land on the loop
  // point without rounding.
  w.Frames(1, 0.25f);
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 0"));  // the entry time counts on the first frame
  w.Frames(3, 0.25f);  // up to the loop point exactly: the end of loop one, then the start of loop two
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 5", "MarkInt 10", "MarkInt 0"));
  // The event at time 0 already fired with the frame that ended on the loop point, so this loop
  // must not begin with it again.
  w.Frames(4, 0.25f);
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 5", "MarkInt 10", "MarkInt 0"));
}

TEST(AnimatorEvents, ALongFrameFiresEveryLoopInTimeOrder) {
  AnimWorld w;
  // The later event is listed first on purpose: firing follows time, not the order in the JSON.
  auto rig = w.Make(WithEvents(R"([{"time": 0.7, "method": "MarkInt", "int": 2},
                                  {"time": 0.2, "method": "MarkInt", "int": 1}])"));
  // 2.6 s of a 1 s clip is two whole loops, each giving 1 and 2, plus 0.6 s of a third, which
  // passes 0.2 but not 0.7.
  w.Frames(1, 2.6f);
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 1", "MarkInt 2", "MarkInt 1", "MarkInt 2", "MarkInt 1"));
  // Normalized time keeps counting whole loops: 2.6 here, not 0.6.
  EXPECT_NEAR(rig.animator.GetCurrentState(0).normalizedTime, 2.6f, 1e-5f);
  w.Frames(1, 0.1f);
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 2"));
}

TEST(AnimatorEvents, AClipThatDoesNotLoopFiresItsEventsOnce) {
  AnimWorld w;
  // The event sits on the very end of the clip, where a clip that stops could miss it or fire it
  // again on each later frame.
  auto rig = w.Make(WithEvents(R"([{"time": 0.5, "method": "Mark"}])", 0.5, false));
  w.Frames(20);
  EXPECT_THAT(rig.events.Take(), ElementsAre("Mark"));
  EXPECT_NEAR(rig.animator.GetCurrentState(0).normalizedTime, 4.f, 1e-4f);  // time runs on; the pose holds
}

TEST(AnimatorEvents, CarryTheirArgument) {
  AnimWorld w;
  // All four share one time, so they must arrive in the order they are listed.
  auto rig = w.Make(WithEvents(R"([{"time": 0.1, "method": "MarkInt", "int": -7},
                                  {"time": 0.1, "method": "MarkFloat", "float": 0.5},
                                  {"time": 0.1, "method": "MarkText", "string": "door_creak"},
                                  {"time": 0.1, "method": "Mark"}])"));
  w.Frames(1);
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt -7", "MarkFloat 0.5", "MarkText door_creak", "Mark"));
}

TEST(AnimatorEvents, ReachEveryComponentOfTheObjectThatDeclaresTheMethodAsAnEvent) {
  AnimWorld w;
  auto rig = w.Make(WithEvents(R"([{"time": 0.1, "method": "Mark"}, {"time": 0.1, "method": "Pressed"}])"));
  // Added after the animator has started, so receivers cannot be a list fixed at start.
  EventLog& second = rig.object.AddComponent<EventLog>();
  EventLog& elsewhere = w.world.CreateObject("Other").AddComponent<EventLog>();
  LogCapture log;
  w.Frames(1);
  // "Pressed" is a button, not an animation event: nobody runs it.
  EXPECT_THAT(rig.events.Take(), ElementsAre("Mark"));
  EXPECT_THAT(second.Take(), ElementsAre("Mark"));
  EXPECT_THAT(elsewhere.Take(), IsEmpty());
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_THAT(log.Warnings()[0], HasSubstr("no component has an animation-event method \"Pressed\" for clip \"A\""));
}

TEST(AnimatorEvents, WarnOncePerMethodWithoutAReceiver) {
  AnimWorld w;
  auto rig = w.Make(WithEvents(R"([{"time": 0.1, "method": "Nobody"}, {"time": 0.2, "method": "Mark", "int": 1}])"));
  LogCapture log;
  // 2.5 s passes both events three times, at 0.1, 1.1 and 2.1 s and at 0.2, 1.2 and 2.2 s, yet
  // each is reported once.
  w.Frames(25);
  EXPECT_THAT(rig.events.Take(), IsEmpty());  // Mark() takes no argument: refused, not guessed
  EXPECT_THAT(log.Warnings(),
              ElementsAre(HasSubstr("no component has an animation-event method \"Nobody\" for clip \"A\""),
                          HasSubstr("no component takes the animation event \"Mark\" of clip \"A\" with one int argument")));
}

TEST(AnimatorEvents, FireOnALayerOfWeightZero) {
  AnimWorld w;
  // Only the layer of weight 0 carries an event, so a "Mark" can come from nowhere else.
  auto rig = w.Make(R"({"layers": [
    {"name": "Base", "defaultState": "a", "states": [{"name": "a", "clip": {"name": "A", "length": 1, "loop": true}}]},
    {"name": "Top", "weight": 0, "defaultState": "a", "states": [
      {"name": "a", "clip": {"name": "A", "length": 1, "loop": true, "events": [{"time": 0.5, "method": "Mark"}]}}]}]})");
  EXPECT_FLOAT_EQ(rig.animator.GetLayerWeight(1), 0.f);
  w.Frames(5);
  EXPECT_THAT(rig.events.Take(), ElementsAre("Mark"));
}

TEST(AnimatorEvents, TheStateLeftFiresNoMore) {
  AnimWorld w;
  auto rig = w.Make(WithEvents(R"([{"time": 0.5, "method": "Mark"}])"));
  w.Frames(2);
  // Set at 0.2 s and used by the next frame. The 0.5 s fade then runs from 0.3 to 0.8 s, so the
  // event time of the state left falls inside it.
  rig.animator.SetTrigger("go");
  w.Frames(10);  // "a" is left at 0.3 s, while fading out: its event at 0.5 never comes
  EXPECT_EQ(StateOf(rig.animator), "b");
  EXPECT_THAT(rig.events.Take(), IsEmpty());
}

TEST(AnimatorEvents, AHandlerMayReplayOrReplaceTheAnimatorMidFrame) {
  AnimWorld w;
  auto rig = w.Make(WithEvents(R"([{"time": 0.2, "method": "MarkInt", "int": 1},
                                  {"time": 0.3, "method": "MarkInt", "int": 2}])"));
  Animator& a = rig.animator;
  // Play from the first event: the second, in the same long frame, belongs to the old playback.
  rig.events.onEvent = [&](const std::string& what) {
    if (what == "MarkInt 1") a.Play("b");
  };
  // This frame covers both events. The handler calls Play during the first, so the second must be
  // dropped although its time has been reached.
  w.Frames(1, 0.5f);
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 1"));
  EXPECT_EQ(StateOf(a), "b");

  a.Play("a");
  auto other = ParseController(R"({"layers": [{"name": "Base", "defaultState": "z",
    "states": [{"name": "z", "clip": {"name": "Z", "length": 1}}]}]})", "Other.json");
  // Replaces the controller while its own events are being fired, so the animator must not go on
  // reading the old one's states afterwards.
  rig.events.onEvent = [&](const std::string&) { a.SetController(other); };
  w.Frames(1, 0.5f);
  EXPECT_THAT(rig.events.Take(), ElementsAre("MarkInt 1"));
  EXPECT_EQ(StateOf(a), "z");
  // The rest of the 0.5 s frame is not spent on the new controller, which starts at zero.
  EXPECT_FLOAT_EQ(a.GetCurrentState(0).normalizedTime, 0.f);
}

}  // namespace
}  // namespace bl::test
