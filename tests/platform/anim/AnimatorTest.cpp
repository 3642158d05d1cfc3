/*
 * Drives an animator through its public calls and reads back parameters, layer weights, state
 * names and normalized time. Two controllers with partly matching parameters show what survives a
 * swap and what starts afresh. A swap can come from SetController, which acts at once, or from
 * writing the controller field, which the next frame picks up. Misuse leaves the animator as it
 * was and logs a warning, so those tests compare the captured text as well as the values.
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

// No state here has a transition, so a trigger that is set stays set and states change only
// through Play or a swap. Only "walk" reads "pace"; the other states run at their own speed.
const char* const kFirst = R"({
  "parameters": [{"name": "open", "type": "bool", "default": true}, {"name": "pace", "type": "float", "default": 1},
                 {"name": "ammo", "type": "int", "default": 30}, {"name": "fire", "type": "trigger"}],
  "layers": [
    {"name": "Base", "defaultState": "idle", "states": [
      {"name": "idle", "clip": {"name": "Idle", "length": 2, "loop": true}},
      {"name": "walk", "clip": {"name": "Walk", "length": 1, "loop": true}, "speed": 2, "speedParameter": "pace"}]},
    {"name": "Arms", "weight": 0.25, "defaultState": "down", "states": [
      {"name": "down", "clip": {"name": "Down", "length": 1, "loop": true}}]}]})";

// Shares "pace" (float) and "fire" (trigger) with kFirst; "open" is an int here.
const char* const kSecond = R"({
  "parameters": [{"name": "open", "type": "int", "default": 7}, {"name": "fire", "type": "trigger"},
                 {"name": "pace", "type": "float", "default": 9}, {"name": "crouch", "type": "bool", "default": true}],
  "layers": [
    {"name": "Base", "defaultState": "stand", "states": [
      {"name": "kneel", "clip": {"name": "Kneel", "length": 1}},
      {"name": "stand", "clip": {"name": "Stand", "length": 1, "loop": true}}]},
    {"name": "Arms", "weight": 0.75, "defaultState": "up", "states": [
      {"name": "up", "clip": {"name": "Up", "length": 1, "loop": true}}]}]})";

TEST(AnimatorParameters, StartAtTheirDefaultsAndKeepWhatIsSet) {
  AnimWorld w;
  Animator& a = w.Make(kFirst).animator;
  EXPECT_TRUE(a.GetBool("open"));
  EXPECT_FLOAT_EQ(a.GetFloat("pace"), 1.f);
  EXPECT_EQ(a.GetInteger("ammo"), 30);
  EXPECT_FALSE(a.GetTrigger("fire"));
  a.SetBool("open", false);
  a.SetFloat("pace", -2.5f);
  a.SetInteger("ammo", 29);
  a.SetTrigger("fire");
  w.Frames(3);
  EXPECT_FALSE(a.GetBool("open"));
  EXPECT_FLOAT_EQ(a.GetFloat("pace"), -2.5f);
  EXPECT_EQ(a.GetInteger("ammo"), 29);
  EXPECT_TRUE(a.GetTrigger("fire"));  // no transition used it
  // A bool write on a trigger sets and clears it.
  a.SetBool("fire", false);
  EXPECT_FALSE(a.GetTrigger("fire"));
  a.SetBool("fire", true);
  EXPECT_TRUE(a.GetTrigger("fire"));
}

TEST(AnimatorParameters, AnUnknownNameOrWrongTypeWarnsOncePerNameAndChangesNothing) {
  AnimWorld w;
  Animator& a = w.Make(kFirst, "Door1").animator;
  LogCapture log;
  // Twelve calls give three warnings. "opne" is misspelt for both SetBool and SetFloat, but the
  // warning is kept per name, so only the first caller, SetBool, is mentioned.
  for (int i = 0; i < 3; ++i) {
    a.SetBool("opne", true);
    a.SetFloat("opne", 1.f);
    a.SetFloat("open", 0.f);  // a bool
    a.SetTrigger("ammo");     // an int
  }
  EXPECT_FALSE(a.GetBool("opne"));
  // Still the default true: SetFloat with 0 was not turned into false.
  EXPECT_TRUE(a.GetBool("open"));
  EXPECT_EQ(a.GetInteger("ammo"), 30);
  EXPECT_THAT(log.Warnings(),
              ElementsAre("Animator on \"Door1\" (controller \"Test\") has no parameter \"opne\"; SetBool does nothing.",
                          "Animator on \"Door1\" (controller \"Test\"): \"open\" is a bool parameter, not a float; "
                          "SetFloat does nothing.",
                          "Animator on \"Door1\" (controller \"Test\"): \"ammo\" is an int parameter, not a trigger; "
                          "SetTrigger does nothing."));
}

TEST(AnimatorLayers, WeightsStartFromTheControllerAndStayInRange) {
  AnimWorld w;
  Animator& a = w.Make(kFirst).animator;
  ASSERT_EQ(a.layerCount(), 2);
  EXPECT_EQ(a.GetLayerIndex("Arms"), 1);
  EXPECT_EQ(a.GetLayerIndex("Legs"), -1);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(0), 1.f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 0.25f);
  a.SetLayerWeight(1, 0.6f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 0.6f);
  // Weights are clamped to 0 to 1, so 3 becomes 1 and -1 becomes 0.
  a.SetLayerWeight(1, 3.f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 1.f);
  a.SetLayerWeight(1, -1.f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 0.f);

  LogCapture log;
  // The base layer's weight is fixed at 1, and index 2 is one past the last layer. Both writes are
  // refused with a warning rather than clamped.
  a.SetLayerWeight(0, 0.f);
  a.SetLayerWeight(2, 0.5f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(0), 1.f);
  // Reading a layer that does not exist gives 0.
  EXPECT_FLOAT_EQ(a.GetLayerWeight(2), 0.f);
  EXPECT_THAT(log.Warnings(), ElementsAre(HasSubstr("layer 0 always plays at weight 1"),
                                          HasSubstr("has no layer 2 (it has 2 layers); SetLayerWeight does nothing.")));
}

TEST(AnimatorSwap, ReplacementRestartsInDefaultStatesAndKeepsMatchingParameters) {
  AnimWorld w;
  auto rig = w.Make(kFirst);
  Animator& a = rig.animator;
  w.library.Add("Second", ParseController(kSecond, "Second.json"));
  // Each value set from here on differs from both controllers' defaults where it can, so the
  // checks can tell a kept value from a reset one.
  a.SetFloat("pace", 3.f);
  a.SetTrigger("fire");
  a.SetBool("open", false);
  a.SetLayerWeight(1, 1.f);
  a.Play("walk");
  w.Frames(2);

  // The checks below run with no frame in between, so the swap must be complete when this returns.
  ASSERT_TRUE(a.SetController("Second"));
  EXPECT_EQ(a.controller, "Second");
  EXPECT_EQ(a.runtimeController()->name(), "Second");
  // Name and type both match, so 3 is kept over the new default of 9.
  EXPECT_FLOAT_EQ(a.GetFloat("pace"), 3.f);
  EXPECT_TRUE(a.GetTrigger("fire"));
  EXPECT_EQ(a.GetInteger("open"), 7);  // a bool before: the new default
  EXPECT_TRUE(a.GetBool("crouch"));
  // "stand" is listed second, so this is the named default state and not simply the first one.
  EXPECT_EQ(StateOf(a, 0), "stand");
  EXPECT_FLOAT_EQ(a.GetCurrentState(0).normalizedTime, 0.f);
  EXPECT_EQ(StateOf(a, 1), "up");
  // Weights are not carried over: the 1 set above gives way to the new controller's 0.75, even
  // though both have an "Arms" layer.
  EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 0.75f);

  // A controller that cannot be loaded changes nothing.
  LogCapture log;
  EXPECT_FALSE(a.SetController("Missing"));
  EXPECT_EQ(a.controller, "Second");
  EXPECT_EQ(StateOf(a, 0), "stand");
  EXPECT_FLOAT_EQ(a.GetFloat("pace"), 3.f);
  EXPECT_THAT(log.Warnings().back(), HasSubstr("keeps its controller: \"Missing\" cannot be loaded."));
}

TEST(AnimatorSwap, FollowsItsFieldAndCanBeCleared) {
  AnimWorld w;
  Animator& a = w.Make(kFirst).animator;
  w.library.Add("Second", ParseController(kSecond, "Second.json"));
  a.SetFloat("pace", 4.f);
  // Writing the field changes nothing by itself; the next frame sees the new name and swaps,
  // keeping matching parameters as SetController does.
  a.controller = "Second";  // as the console or a loader would set it
  w.Frames(1);
  EXPECT_EQ(a.runtimeController()->name(), "Second");
  EXPECT_FLOAT_EQ(a.GetFloat("pace"), 4.f);

  // The empty pointer is typed so that the overload taking a controller is chosen, not the one
  // taking a name.
  a.SetController(std::shared_ptr<const AnimatorController>());
  // The field is cleared too. A name left in it would disagree with the animator having no
  // controller.
  EXPECT_EQ(a.controller, "");
  EXPECT_EQ(a.layerCount(), 0);
  w.Frames(2);
  LogCapture log;
  a.SetBool("crouch", true);
  EXPECT_FALSE(a.GetBool("crouch"));
  EXPECT_THAT(log.Warnings(), ElementsAre(HasSubstr("has no controller; SetBool(\"crouch\") does nothing.")));
}

TEST(AnimatorSwap, FieldsSetBeforeAwakeAreUsed) {
  World world(WorldOptions{.fixedDeltaTime = 0.1f});
  auto& library = world.AddService<AnimationLibrary>("/nonexistent-data-folder");
  library.Add("First", ParseController(kFirst, "First.json"));
  Animator* a = nullptr;
  {
    // Awake is held back until the guard leaves its scope, so the component wakes with both fields
    // already filled in, as a loaded object would.
    World::AwakeGuard guard(world);
    a = &world.CreateObject("Loaded").AddComponent<Animator>();
    a->controller = "First";
    a->speed = 0.5f;
  }
  for (int i = 0; i < 4; ++i) world.Step();
  EXPECT_EQ(StateOf(*a), "idle");
  // Four frames of 0.1 s at half speed are 0.2 s of clip time, which is 0.1 of the 2 s clip.
  EXPECT_NEAR(a->GetCurrentState(0).normalizedTime, 0.4f * 0.5f / 2.f, 1e-6f);
}

TEST(AnimatorSpeed, PlaybackSpeedStateSpeedAndMultiplierCombine) {
  AnimWorld w;
  Animator& a = w.Make(kFirst).animator;
  a.speed = 2.f;
  w.Frames(5);  // idle: 1 s of clip time in a 2 s clip
  EXPECT_NEAR(a.GetCurrentState(0).normalizedTime, 0.5f, 1e-5f);
  // The same 1 s of clip time is a whole loop of this layer's 1 s clip.
  EXPECT_NEAR(a.GetCurrentState(1).normalizedTime, 1.f, 1e-5f);

  a.speed = 1.f;
  a.Play("walk");
  a.SetFloat("pace", 0.25f);  // state speed 2 × 0.25
  w.Frames(4);
  AnimatorStateInfo walk = a.GetCurrentState(0);
  EXPECT_FLOAT_EQ(walk.speed, 0.5f);
  // 0.4 s at 0.5 is 0.2 s of a 1 s clip, counted from zero because Play restarted the layer.
  EXPECT_NEAR(walk.normalizedTime, 0.2f, 1e-5f);

  a.SetFloat("pace", -1.f);  // no playing backwards: the state holds
  w.Frames(3);
  EXPECT_NEAR(a.GetCurrentState(0).normalizedTime, 0.2f, 1e-5f);
  // Only the layer in "walk" holds. This one ran on through both stretches: 1 + 0.4 + 0.3 = 1.7.
  EXPECT_NEAR(a.GetCurrentState(1).normalizedTime, 1.7f, 1e-5f);

  // Unlike the parameter, the animator's own speed stops all layers.
  a.speed = 0.f;
  w.Frames(3);
  EXPECT_NEAR(a.GetCurrentState(1).normalizedTime, 1.7f, 1e-5f);
}

TEST(AnimatorSpeed, AnInactiveObjectDoesNotPlay) {
  AnimWorld w;
  auto rig = w.Make(kFirst);
  w.Frames(2);
  rig.object.SetActive(false);
  w.Frames(5);
  rig.object.SetActive(true);
  // Only the two frames before the object was switched off count: 0.2 s of a 2 s clip. The five
  // inactive frames are not caught up later.
  EXPECT_NEAR(rig.animator.GetCurrentState(0).normalizedTime, 0.1f, 1e-5f);
}

TEST(AnimatorSwap, AnAnimatorWithoutAControllerIsQuiet) {
  World world;
  LogCapture log;
  // An empty controller field is a valid setup, not a failed load, so stepping must log nothing.
  Animator& a = world.CreateObject("Bare").AddComponent<Animator>();
  for (int i = 0; i < 3; ++i) world.Step();
  EXPECT_EQ(a.runtimeController(), nullptr);
  EXPECT_THAT(log.Warnings(), IsEmpty());
}

}  // namespace
}  // namespace bl::test
