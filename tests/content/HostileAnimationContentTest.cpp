// The plain hostile's animation controllers, played as the hostile drives them: which clip
// fires which of the hostile's methods, and when. The recorder stands in for the hostile, so
// the contract with the animation data is checked on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/anim/AnimationLibrary.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/World.h"
#include "support/PoseParts.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every event method the hostile's clips may name, each writing its own name down.
#define HOSTILE_EVENTS(X)                                                                                     \
  X(Shoot) X(ReloadCompletedTrue) X(FlashAnimFalse) X(AIPlayFootStepSound) X(RotateCharacterPostive)          \
  X(RotateCharacterNegative) X(RotateCharacter180) X(IsInCoverTrueRPC) X(IsInCoverFalseRPC) X(CanInteractTrueRPC) \
  X(PlaySurrenderBoolFalseRPC) X(PlayArrestedBoolFalseRPC)

class HostileEvents : public Component {
  BL_COMPONENT(HostileEvents, Component)
 public:
  static void DeclareMethods(MethodRegistrar<HostileEvents>& m) {
#define DECLARE(name) m.AnimationEvent(#name, &HostileEvents::name);
    HOSTILE_EVENTS(DECLARE)
#undef DECLARE
  }
#define RECORD(name) \
  void name() { heard.push_back(#name); }
  HOSTILE_EVENTS(RECORD)
#undef RECORD
  std::vector<std::string> Take() { return std::exchange(heard, {}); }
  int Count(std::string_view name) const { return static_cast<int>(std::count(heard.begin(), heard.end(), name)); }
  std::vector<std::string> heard;
};

// A tenth of a second a frame, as the hostile's clips are timed in tenths.
struct Hostile {
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  HostileEvents* events = nullptr;
  Animator* anim = nullptr;
  explicit Hostile(const char* controller) {
    auto& library = world.AddService<AnimationLibrary>(bl::GameDataDir());
    SceneObject& o = world.CreateObject("Hostile");
    // The body parts the clips pose (the template's are checked with the house's hostiles).
    if (auto c = library.Get(controller)) AddPoseParts(world, o, *c);
    events = &o.AddComponent<HostileEvents>();
    anim = &o.AddComponent<Animator>();
    anim->controller = controller;
    world.Step();
  }
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 10.f + 0.5f); ++i) world.Step();
  }
  std::string State(int layer = 0) { return std::string(anim->GetCurrentState(layer).name); }
  // What "AnimSetFalseNetwork" does, then one bool of the new state, as an entry sends them.
  void Enter(const char* flag) {
    for (const char* b : {"surrender", "turn", "idle", "shoot", "reload", "flashed", "sprint", "cover", "aim"})
      anim->SetBool(b, false);
    if (flag) anim->SetBool(flag, true);
  }
};

const char* const kControllers[] = {"Hostile", "HostileCoverLean", "HostileCoverTurn"};

TEST(HostileAnimation, EveryControllerLoadsWithEveryParameterTheHostileSets) {
  for (const char* name : kControllers) {
    SCOPED_TRACE(name);
    Hostile h(name);
    const AnimatorController* c = h.anim->runtimeController();
    ASSERT_TRUE(c) << "the controller does not load";
    auto typeOf = [&](const char* p) {
      const int i = c->FindParameter(p);
      return i < 0 ? std::optional<AnimatorParameterType>() : c->parameters()[static_cast<size_t>(i)].type;
    };
    for (const char* b : {"sprint", "shoot", "aim", "cover", "reload", "idle", "flashed", "surrender", "arrested",
                          "turn", "dead"})
      EXPECT_EQ(typeOf(b), AnimatorParameterType::Bool) << b;
    for (const char* f : {"hInput", "vInput"}) EXPECT_EQ(typeOf(f), AnimatorParameterType::Float) << f;
    ASSERT_EQ(h.anim->layerCount(), 2);
    EXPECT_FLOAT_EQ(h.anim->GetLayerWeight(1), 0.f) << "the firing layer waits for AnimLayer1Network";
  }
}

TEST(HostileAnimation, TheFiringClipShootsThreeRoundBurstsWhileShootHolds) {
  for (const char* name : kControllers) {
    SCOPED_TRACE(name);
    Hostile h(name);
    h.anim->SetLayerWeight(1, 1.f);
    h.anim->SetBool("shoot", true);
    h.Seconds(2.f);
    // Two whole loops of three rounds: 180 rounds a minute, in bursts a player can dodge.
    EXPECT_EQ(h.events->Count("Shoot"), 6);
    h.events->Take();
    h.anim->SetBool("shoot", false);
    h.Seconds(2.f);
    EXPECT_EQ(h.events->Count("Shoot"), 0);
    EXPECT_EQ(h.State(1), "hold");
  }
}

TEST(HostileAnimation, WalkingAndRunningStepAndStandingStillDoesNot) {
  Hostile h("Hostile");
  h.anim->SetBool("sprint", true);  // sprinting to a cover spot that is not there yet
  h.Seconds(2.f);
  EXPECT_EQ(h.events->Count("AIPlayFootStepSound"), 0);
  h.anim->SetFloat("vInput", 7.f);  // 1 m/s forward
  h.anim->SetBool("sprint", false);
  h.Seconds(2.f);
  EXPECT_EQ(h.State(), "walk");
  EXPECT_EQ(h.events->Count("AIPlayFootStepSound"), 4);
  h.events->Take();
  h.anim->SetBool("sprint", true);
  h.anim->SetFloat("hInput", -20.f);
  h.Seconds(1.3f);
  EXPECT_EQ(h.State(), "run");
  EXPECT_GE(h.events->Count("AIPlayFootStepSound"), 3);
}

TEST(HostileAnimation, TheReloadCompletesOnceAtItsEndAndWaitsForTheStateToMoveOn) {
  Hostile h("Hostile");
  h.Enter("reload");
  h.Seconds(2.f);
  EXPECT_THAT(h.events->heard, IsEmpty());
  h.Seconds(2.f);
  EXPECT_THAT(h.events->Take(), ElementsAre("ReloadCompletedTrue"));
  EXPECT_EQ(h.State(), "reload");
  h.Enter(nullptr);
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "idle");
  EXPECT_THAT(h.events->heard, IsEmpty());
}

TEST(HostileAnimation, TheSurrenderEndsByOfferingTheArrestAndTheArrestHoldsForGood) {
  for (const char* name : kControllers) {
    SCOPED_TRACE(name);
    Hostile h(name);
    h.anim->SetBool("shoot", true);
    h.Enter("surrender");
    h.Seconds(1.f);
    EXPECT_EQ(h.State(), "surrender");
    EXPECT_THAT(h.events->Take(), ElementsAre("PlaySurrenderBoolFalseRPC"));
    h.Seconds(1.f);
    EXPECT_THAT(h.events->Take(), ElementsAre("CanInteractTrueRPC"));
    h.Seconds(3.f);
    EXPECT_THAT(h.events->heard, IsEmpty()) << "the surrender does not loop";

    h.Enter(nullptr);
    h.anim->SetBool("arrested", true);
    h.Seconds(3.f);
    EXPECT_EQ(h.State(), "arrested");
    EXPECT_THAT(h.events->Take(), ElementsAre("PlayArrestedBoolFalseRPC"));
    h.anim->SetBool("dead", true);
    h.Seconds(1.f);
    EXPECT_EQ(h.State(), "dead") << "a cuffed hostile shot dead lies down";
  }
}

TEST(HostileAnimation, TheStunEndsItsOwnPoseAfterEightSeconds) {
  Hostile h("Hostile");
  h.Enter("flashed");
  h.Seconds(7.5f);
  EXPECT_EQ(h.State(), "flashed");
  EXPECT_THAT(h.events->heard, IsEmpty());
  h.Seconds(1.f);
  EXPECT_THAT(h.events->Take(), ElementsAre("FlashAnimFalse"));
}

// cover -> aim -> cover, as the entries send it: what each controller does with the poses.
std::vector<std::string> CoverRound(const char* controller) {
  Hostile h(controller);
  h.Enter("cover");
  h.Seconds(3.f);
  h.Enter("aim");
  h.Seconds(3.f);
  h.Enter("cover");
  h.Seconds(3.f);
  return h.events->heard;
}

TEST(HostileAnimation, CoverSpotsSettleTheHostileBeforeItCountsAsInCover) {
  EXPECT_THAT(CoverRound("Hostile"), ElementsAre("IsInCoverTrueRPC", "IsInCoverFalseRPC", "IsInCoverTrueRPC"));
  EXPECT_THAT(CoverRound("HostileCoverLean"),
              ElementsAre("IsInCoverTrueRPC", "IsInCoverFalseRPC", "RotateCharacterPostive", "RotateCharacterNegative",
                          "IsInCoverTrueRPC"));
  EXPECT_THAT(CoverRound("HostileCoverTurn"),
              ElementsAre("RotateCharacter180", "IsInCoverTrueRPC", "IsInCoverFalseRPC", "RotateCharacterPostive",
                          "RotateCharacter180", "IsInCoverTrueRPC"));
}

TEST(HostileAnimation, AHostileStillLeaningOutWhenItGoesToShootStaysOut) {
  Hostile h("HostileCoverLean");
  h.Enter("cover");
  h.Seconds(1.f);
  h.Enter("aim");
  h.Seconds(0.5f);
  h.Enter("idle");  // the shoot entry: idle true, no pose bool
  h.anim->SetLayerWeight(1, 1.f);
  h.anim->SetBool("shoot", true);
  h.events->Take();
  h.Seconds(2.f);
  EXPECT_EQ(h.events->Count("RotateCharacterNegative"), 0);
  EXPECT_EQ(h.events->Count("Shoot"), 6);
}

}  // namespace
}  // namespace bl::test
