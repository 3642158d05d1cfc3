/*
 * Tests of when an animator moves from one state to another, run on small JSON controllers in a
 * simulated world. Each test builds a rig from controller text, sets parameters or calls Play,
 * advances whole frames and reads back state, time, blend or trigger. The expected numbers rest on
 * frames of 0.1 s, so nine frames bring a 1 s clip to 0.9. A state entered by a transition still
 * stands at time 0 when that frame ends and starts to advance in the next one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "AnimTestSupport.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

// A two-state machine "a" -> "b" whose one transition has the given conditions.
std::string TwoStates(const std::string& conditions, const std::string& extra = "") {
  // Doubled braces come out of fmt::format as single ones, so just the two bare {} are filled in,
  // and the braces inside the conditions argument need no doubling. Text passed as extra lands
  // right after the conditions, inside the transition object, and has to begin with a comma.
  return fmt::format(R"({{
    "parameters": [{{"name": "b", "type": "bool"}}, {{"name": "f", "type": "float"}},
                   {{"name": "i", "type": "int"}}, {{"name": "t", "type": "trigger"}}],
    "layers": [{{"name": "Base", "defaultState": "a", "states": [
      {{"name": "a", "clip": {{"name": "A", "length": 1, "loop": true}},
       "transitions": [{{"to": "b", "conditions": {} {}}}]}},
      {{"name": "b", "clip": {{"name": "B", "length": 1, "loop": true}}}}]}}]}})",
                     conditions, extra);
}

// One row of the table: set prepares the parameters before the single frame runs, and moves tells
// whether the machine must then be in b. The text in what becomes the test's name, so rows must
// still differ once punctuation is replaced.
struct ConditionCase {
  const char* what;
  const char* conditions;
  std::function<void(Animator&)> set;
  bool moves;
};

// The greater and less rows come in pairs, one value that passes and one exactly on the threshold,
// to hold the comparison strict: against 0.5, 0.51 is greater and 0.5 is not. Rows whose set does
// nothing rely on a bool starting false and a trigger starting unset.
const ConditionCase kConditionCases[] = {
    {"bool true, set", R"([{"parameter": "b", "mode": "true"}])", [](Animator& a) { a.SetBool("b", true); }, true},
    {"bool true, clear", R"([{"parameter": "b", "mode": "true"}])", [](Animator&) {}, false},
    {"bool false, clear", R"([{"parameter": "b", "mode": "false"}])", [](Animator&) {}, true},
    {"bool false, set", R"([{"parameter": "b", "mode": "false"}])", [](Animator& a) { a.SetBool("b", true); }, false},
    {"float greater, above", R"([{"parameter": "f", "mode": "greater", "threshold": 0.5}])",
     [](Animator& a) { a.SetFloat("f", 0.51f); }, true},
    {"float greater, equal", R"([{"parameter": "f", "mode": "greater", "threshold": 0.5}])",
     [](Animator& a) { a.SetFloat("f", 0.5f); }, false},
    {"float less, below", R"([{"parameter": "f", "mode": "less", "threshold": -0.5}])",
     [](Animator& a) { a.SetFloat("f", -0.6f); }, true},
    {"float less, equal", R"([{"parameter": "f", "mode": "less", "threshold": 0.5}])",
     [](Animator& a) { a.SetFloat("f", 0.5f); }, false},
    {"int equals, equal", R"([{"parameter": "i", "mode": "equals", "threshold": 2}])",
     [](Animator& a) { a.SetInteger("i", 2); }, true},
    {"int equals, other", R"([{"parameter": "i", "mode": "equals", "threshold": 2}])",
     [](Animator& a) { a.SetInteger("i", 3); }, false},
    {"int notEquals, other", R"([{"parameter": "i", "mode": "notEquals", "threshold": 2}])",
     [](Animator& a) { a.SetInteger("i", 3); }, true},
    {"int notEquals, equal", R"([{"parameter": "i", "mode": "notEquals", "threshold": 2}])",
     [](Animator& a) { a.SetInteger("i", 2); }, false},
    {"int greater, above", R"([{"parameter": "i", "mode": "greater", "threshold": 2}])",
     [](Animator& a) { a.SetInteger("i", 3); }, true},
    {"int greater, equal", R"([{"parameter": "i", "mode": "greater", "threshold": 2}])",
     [](Animator& a) { a.SetInteger("i", 2); }, false},
    {"int less, below", R"([{"parameter": "i", "mode": "less", "threshold": -2}])",
     [](Animator& a) { a.SetInteger("i", -3); }, true},
    {"int less, equal", R"([{"parameter": "i", "mode": "less", "threshold": 2}])",
     [](Animator& a) { a.SetInteger("i", 2); }, false},
    {"trigger, set", R"([{"parameter": "t", "mode": "trigger"}])", [](Animator& a) { a.SetTrigger("t"); }, true},
    {"trigger, unset", R"([{"parameter": "t", "mode": "trigger"}])", [](Animator&) {}, false},
    {"trigger, set then reset", R"([{"parameter": "t", "mode": "trigger"}])",
     [](Animator& a) {
       a.SetTrigger("t");
       a.ResetTrigger("t");
     },
     false},
    {"all conditions hold", R"([{"parameter": "b", "mode": "true"}, {"parameter": "i", "mode": "equals", "threshold": 1}])",
     [](Animator& a) {
       // Both conditions must hold. The next row leaves i at its default of 0, which fails "equals
       // 1" and keeps the machine in a although the bool is true.
       a.SetBool("b", true);
       a.SetInteger("i", 1);
     },
     true},
    {"one of two conditions fails", R"([{"parameter": "b", "mode": "true"}, {"parameter": "i", "mode": "equals", "threshold": 1}])",
     [](Animator& a) { a.SetBool("b", true); }, false},
};

class ConditionKinds : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionKinds, DecidesTheTransition) {
  AnimWorld w;
  auto rig = w.Make(TwoStates(GetParam().conditions));
  GetParam().set(rig.animator);
  w.Frames(1);
  EXPECT_EQ(StateOf(rig.animator), GetParam().moves ? "b" : "a");
}

// The lambda builds each test's name, in which GoogleTest accepts just letters, digits and
// underscores: "bool true, set" becomes bool_true__set.
INSTANTIATE_TEST_SUITE_P(EveryKind, ConditionKinds, ::testing::ValuesIn(kConditionCases), [](const auto& info) {
  std::string name;
  // isalnum is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast.
  for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// Plays the part of game code that sets a trigger from its own Update. target is dereferenced
// there, so it must be assigned before the first frame.
class Presser : public Component {
  BL_COMPONENT(Presser, Component)
 public:
  Animator* target = nullptr;

 protected:
  void Update() override { target->SetTrigger("t"); }
};

TEST(AnimatorTransition, ParametersSetInUpdateCountInTheSameFrame) {
  AnimWorld w;
  auto rig = w.Make(TwoStates(R"([{"parameter": "t", "mode": "trigger"}])"));
  rig.object.AddComponent<Presser>().target = &rig.animator;
  w.Frames(1);  // every Update runs before the animator's LateUpdate
  EXPECT_EQ(StateOf(rig.animator), "b");
}

// The trigger stands before the bool in a -> b, so a machine that cleared triggers while still
// testing conditions would lose it when the bool fails. b -> c asks for the trigger alone and
// would soon fire if a -> b left it set.
const char* const kTriggerChain = R"({
  "parameters": [{"name": "go", "type": "trigger"}, {"name": "ready", "type": "bool"}],
  "layers": [{"name": "Base", "defaultState": "a", "states": [
    {"name": "a", "clip": {"name": "A", "length": 1, "loop": true},
     "transitions": [{"to": "b", "conditions": [{"parameter": "go", "mode": "trigger"},
                                                  {"parameter": "ready", "mode": "true"}]}]},
    {"name": "b", "clip": {"name": "B", "length": 1, "loop": true},
     "transitions": [{"to": "c", "conditions": [{"parameter": "go", "mode": "trigger"}]}]},
    {"name": "c", "clip": {"name": "C", "length": 1, "loop": true}}]}]})";

TEST(AnimatorTrigger, StaysSetUntilATransitionUsesItThenIsConsumed) {
  AnimWorld w;
  auto rig = w.Make(kTriggerChain);
  Animator& a = rig.animator;
  a.SetTrigger("go");
  w.Frames(3);  // "ready" is false: the transition fails and must not eat the trigger
  EXPECT_EQ(StateOf(a), "a");
  EXPECT_TRUE(a.GetTrigger("go"));

  a.SetBool("ready", true);
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "b");
  EXPECT_FALSE(a.GetTrigger("go"));
  w.Frames(3);  // b -> c needs the trigger again
  EXPECT_EQ(StateOf(a), "b");
  a.SetTrigger("go");
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "c");
  EXPECT_FALSE(a.GetTrigger("go"));
}

// Both layers hold the same machine and wait for the same trigger, so layer order alone decides.
// Layer 0 takes its transition and clears the trigger; layer 1 then finds it unset within the same
// frame.
TEST(AnimatorTrigger, OneLayerConsumesItBeforeTheNextSeesIt) {
  AnimWorld w;
  auto rig = w.Make(R"({
    "parameters": [{"name": "go", "type": "trigger"}],
    "layers": [
      {"name": "Base", "defaultState": "a", "states": [
        {"name": "a", "clip": {"name": "A", "length": 1}, "transitions": [{"to": "b", "conditions": [{"parameter": "go", "mode": "trigger"}]}]},
        {"name": "b", "clip": {"name": "B", "length": 1}}]},
      {"name": "Top", "defaultState": "a", "states": [
        {"name": "a", "clip": {"name": "A", "length": 1}, "transitions": [{"to": "b", "conditions": [{"parameter": "go", "mode": "trigger"}]}]},
        {"name": "b", "clip": {"name": "B", "length": 1}}]}]})");
  rig.animator.SetTrigger("go");
  w.Frames(1);
  EXPECT_EQ(StateOf(rig.animator, 0), "b");
  EXPECT_EQ(StateOf(rig.animator, 1), "a");
}

// Three states in a ring, each left by an exit time counted in clip lengths: once lasts 0.5 s, so
// 1.0 falls at 0.5 s, while late lasts 1 s, so 2.5 falls in its third pass.
const char* const kExitTimes = R"({
  "parameters": [{"name": "go", "type": "bool"}],
  "layers": [{"name": "Base", "defaultState": "once", "states": [
    {"name": "once", "clip": {"name": "Once", "length": 0.5},
     "transitions": [{"to": "loop", "exitTime": 1.0}]},
    {"name": "loop", "clip": {"name": "Loop", "length": 1, "loop": true},
     "transitions": [{"to": "late", "exitTime": 0.9, "conditions": [{"parameter": "go", "mode": "true"}]}]},
    {"name": "late", "clip": {"name": "Late", "length": 1, "loop": true},
     "transitions": [{"to": "once", "exitTime": 2.5, "conditions": [{"parameter": "go", "mode": "true"}]}]}]}]})";

TEST(AnimatorExitTime, WaitsForTheClipToReachIt) {
  AnimWorld w;
  auto rig = w.Make(kExitTimes);
  // Four frames make 0.4 s, and 0.4 / 0.5 gives a normalized time of 0.8, short of the exit time
  // 1.0.
  w.Frames(4);
  EXPECT_EQ(StateOf(rig.animator), "once");
  EXPECT_NEAR(rig.animator.GetCurrentState(0).normalizedTime, 0.8f, 1e-5f);
  w.Frames(1);  // 0.5 s: exactly the end, reached in spite of float frame times
  EXPECT_EQ(StateOf(rig.animator), "loop");
  EXPECT_FLOAT_EQ(rig.animator.GetCurrentState(0).normalizedTime, 0.f);
}

TEST(AnimatorExitTime, BelowOneComesRoundEveryLoopWhenTheConditionIsLate) {
  AnimWorld w;
  auto rig = w.Make(kExitTimes);
  Animator& a = rig.animator;
  ASSERT_TRUE(a.Play("loop", 0, 0.f));
  w.Frames(9);  // 0.9 passes without "go"
  EXPECT_EQ(StateOf(a), "loop");
  // go turns true when 0.9 has already been passed. If the exit time meant "0.9 or later", the
  // next frame would leave; instead the machine waits for 0.9 of the second pass, which is 1.9.
  a.SetBool("go", true);
  w.Frames(9);  // 1.8: not yet
  EXPECT_EQ(StateOf(a), "loop");
  w.Frames(1);  // 1.9
  EXPECT_EQ(StateOf(a), "late");
}

TEST(AnimatorExitTime, FromOneOnIsTestedOnlyOnce) {
  AnimWorld w;
  auto rig = w.Make(kExitTimes);
  Animator& a = rig.animator;
  a.Play("late", 0, 0.f);
  a.SetBool("go", true);
  w.Frames(24);
  EXPECT_EQ(StateOf(a), "late");
  w.Frames(1);  // 2.5
  EXPECT_EQ(StateOf(a), "once");

  a.Play("late", 0, 0.f);
  a.SetBool("go", false);
  w.Frames(26);  // past 2.5 without the condition
  a.SetBool("go", true);
  // Twenty frames lead from 2.6 to 4.6. A test repeated in each pass would fire at 3.5, so staying
  // in late shows that the one moment has gone by.
  w.Frames(20);  // 3.5 and 4.5 come and go
  EXPECT_EQ(StateOf(a), "late");
}

// idle can also react to hit, so its own transition competes with any -> flinch for one trigger.
// flinch carries the self flag and dead does not. The 0.3 s duration on idle -> walk serves the
// crossfade test.
const char* const kAnyState = R"({
  "parameters": [{"name": "hit", "type": "trigger"}, {"name": "dead", "type": "bool"}, {"name": "walk", "type": "bool"}],
  "layers": [{"name": "Base", "defaultState": "idle", "states": [
    {"name": "idle", "clip": {"name": "Idle", "length": 1, "loop": true},
     "transitions": [{"to": "walk", "conditions": [{"parameter": "walk", "mode": "true"}], "duration": 0.3},
                     {"to": "walk", "conditions": [{"parameter": "hit", "mode": "trigger"}]}]},
    {"name": "walk", "clip": {"name": "Walk", "length": 1, "loop": true}},
    {"name": "flinch", "clip": {"name": "Flinch", "length": 1, "loop": true}},
    {"name": "dead", "clip": {"name": "Dead", "length": 1, "loop": true}}],
   "anyStateTransitions": [
     {"to": "flinch", "conditions": [{"parameter": "hit", "mode": "trigger"}], "canTransitionToSelf": true},
     {"to": "dead", "conditions": [{"parameter": "dead", "mode": "true"}]}]}]})";

TEST(AnimatorAnyState, LeavesEveryStateAndComesBeforeTheStatesOwnTransitions) {
  AnimWorld w;
  auto rig = w.Make(kAnyState);
  Animator& a = rig.animator;
  a.SetTrigger("hit");  // idle -> walk and any -> flinch both match: any-state wins
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "flinch");
  EXPECT_FALSE(a.GetTrigger("hit"));
  // walk has no transitions of its own, so only the any-state list can lead from it to dead.
  a.Play("walk");
  a.SetBool("dead", true);
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "dead");
}

TEST(AnimatorAnyState, ReentersTheCurrentStateOnlyWhenAllowed) {
  AnimWorld w;
  auto rig = w.Make(kAnyState);
  Animator& a = rig.animator;
  // "dead" may not transition to itself: a held bool does not restart it every frame.
  a.SetBool("dead", true);
  w.Frames(5);
  EXPECT_EQ(StateOf(a), "dead");
  // The first frame enters dead at 0 and the other four add 0.1 each, giving 0.4. A restart in
  // each frame would leave it at 0.
  EXPECT_NEAR(a.GetCurrentState(0).normalizedTime, 0.4f, 1e-5f);

  // "flinch" may: a second hit restarts it.
  a.SetBool("dead", false);
  // dead is cleared beforehand, or its any-state transition would take the machine out of flinch
  // in the next frame.
  a.Play("flinch");
  w.Frames(3);
  a.SetTrigger("hit");
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "flinch");
  EXPECT_FLOAT_EQ(a.GetCurrentState(0).normalizedTime, 0.f);
}

TEST(AnimatorCrossfade, TargetPlaysAtOnceAndTheBlendIsReportedForItsDuration) {
  AnimWorld w;
  auto rig = w.Make(kAnyState);
  Animator& a = rig.animator;
  EXPECT_FALSE(a.IsInTransition(0));
  a.SetBool("walk", true);
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "walk");
  EXPECT_TRUE(a.IsInTransition(0));
  AnimatorTransitionInfo t = a.GetTransitionInfo(0);
  EXPECT_EQ(t.from, "idle");
  EXPECT_EQ(t.to, "walk");
  EXPECT_FLOAT_EQ(t.duration, 0.3f);
  EXPECT_FLOAT_EQ(t.normalizedTime, 0.f);
  w.Frames(1);
  // One frame into the blend is 0.1 / 0.3, a third. The clip of walk has advanced by 0.1 as well,
  // so the target does not wait for the blend to end.
  EXPECT_NEAR(a.GetTransitionInfo(0).normalizedTime, 1.f / 3.f, 1e-5f);
  EXPECT_NEAR(a.GetCurrentState(0).normalizedTime, 0.1f, 1e-5f);
  // Two more frames bring the blend to its full 0.3 s, which ends it and empties the transition
  // info.
  w.Frames(2);
  EXPECT_FALSE(a.IsInTransition(0));
  EXPECT_EQ(a.GetTransitionInfo(0).from, "");
}

TEST(AnimatorCrossfade, OnlyAnyStateTransitionsCutIn) {
  const char* chain = R"({
    "parameters": [{"name": "go", "type": "bool"}, {"name": "hit", "type": "trigger"}],
    "layers": [{"name": "Base", "defaultState": "a", "states": [
      {"name": "a", "clip": {"name": "A", "length": 1, "loop": true},
       "transitions": [{"to": "b", "conditions": [{"parameter": "go", "mode": "true"}], "duration": 0.5}]},
      {"name": "b", "clip": {"name": "B", "length": 1, "loop": true},
       "transitions": [{"to": "c", "conditions": [{"parameter": "go", "mode": "true"}]}]},
      {"name": "c", "clip": {"name": "C", "length": 1, "loop": true}},
      {"name": "hurt", "clip": {"name": "Hurt", "length": 1, "loop": true}}],
     "anyStateTransitions": [{"to": "hurt", "conditions": [{"parameter": "hit", "mode": "trigger"}]}]}]})";
  AnimWorld w;
  auto rig = w.Make(chain);
  Animator& a = rig.animator;
  a.SetBool("go", true);
  w.Frames(5);  // a -> b, then b's own transition waits for the 0.5 s blend
  EXPECT_EQ(StateOf(a), "b");
  // The blend stood at 0 after the first frame, so it is at 0.4 s after five and 0.5 s after six.
  // In that sixth frame it ends and b -> c is taken at once.
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "c");

  // go is still true, so the next frame starts the 0.5 s blend from a to b again.
  a.Play("a");
  w.Frames(1);
  ASSERT_TRUE(a.IsInTransition(0));
  a.SetTrigger("hit");
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "hurt");
  // The transition to hurt has no duration, so it drops the running blend and starts none.
  EXPECT_FALSE(a.IsInTransition(0));
}

TEST(AnimatorPlay, JumpsToAStateByNameAndTime) {
  AnimWorld w;
  auto rig = w.Make(kAnyState);
  Animator& a = rig.animator;
  // With -1 the state is found without naming a layer. Play takes effect at once: the state info
  // is right before a frame has run.
  EXPECT_TRUE(a.Play("walk", -1, 0.25f));
  AnimatorStateInfo s = a.GetCurrentState(0);
  EXPECT_EQ(s.name, "walk");
  EXPECT_EQ(s.clip, "Walk");
  EXPECT_FLOAT_EQ(s.normalizedTime, 0.25f);
  EXPECT_FLOAT_EQ(s.length, 1.f);
  EXPECT_TRUE(s.loop);

  // The capture starts after the successful call, so both warnings belong to the refusals: an
  // unknown state, and layer 3 of a controller with one layer. Neither disturbs the state that is
  // playing.
  LogCapture log;
  EXPECT_FALSE(a.Play("swim"));
  EXPECT_FALSE(a.Play("walk", 3));
  EXPECT_EQ(StateOf(a), "walk");
  EXPECT_EQ(log.Warnings().size(), 2u);
}

TEST(AnimatorTime, TimeScaleZeroHoldsEverything) {
  AnimWorld w;
  auto rig = w.Make(TwoStates(R"([{"parameter": "t", "mode": "trigger"}])"));
  Animator& a = rig.animator;
  w.Frames(2);
  w.world.time().timeScale = 0.f;
  // Set while time stands still: the transition must neither fire nor use up the trigger, which
  // then works in the first frame after time runs again.
  a.SetTrigger("t");
  w.Frames(10);
  EXPECT_EQ(StateOf(a), "a");
  EXPECT_NEAR(a.GetCurrentState(0).normalizedTime, 0.2f, 1e-5f);
  EXPECT_TRUE(a.GetTrigger("t"));
  w.world.time().timeScale = 1.f;
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "b");
}

}  // namespace
}  // namespace bl::test
