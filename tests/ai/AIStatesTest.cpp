// The hostile's machine alone: the entry actions on the master's frame, the handlers'
// transitions in their order and the outcomes that stay.
#include <gtest/gtest.h>

#include "ai/HostileRig.h"
#include "platform/engine/MathUtil.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

// Leaves "dead" and "arrested" out, so a false result says nothing about those two. The names are
// wrapped in string_view because comparing two char pointers would compare addresses, not text.
bool AnyBoolSet(Animator& anim) {
  for (const char* name : kBools)
    if (std::string_view(name) != "dead" && std::string_view(name) != "arrested" && anim.GetBool(name)) return true;
  return false;
}

// Only aiState is set, so it differs from currentAIState, and that difference makes the master run
// the entry. The tests that set both fields to the same value start inside a state with its entry
// skipped.
TEST(HostileEntry, APlacedStartStateRunsItsEntryOnTheMastersFirstFrame) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) { a.aiState = AiState::startState; });
  ai.anim->SetBool("aim", true);
  ai.anim->SetBool("sprint", true);
  ai.anim->SetLayerWeight(1, 1.f);
  // The bools, the layer weight and the timers get values that the entry has to wipe. The timers
  // add up to 9 here and to 0 after one frame.
  ai.aimTimer = ai.coverTimer = ai.shootTimer = 3.f;
  rig.Step();
  EXPECT_EQ(ai.currentAIState, AiState::startState);
  EXPECT_FALSE(AnyBoolSet(*ai.anim));
  EXPECT_EQ(ai.anim->GetLayerWeight(1), 0.f);
  EXPECT_EQ(ai.aimTimer + ai.coverTimer + ai.shootTimer, 0.f);
}

// The aim bool and the layer weight are planted as markers. The start state's entry clears both in
// the test above, so finding them intact after five frames shows that no entry ran, while the
// sprint bool shows that the handler did.
TEST(HostileEntry, APlacedGoToCoverRunsNoEntryUntilItsStateChanges) {
  HostileRig rig;
  AI& ai = rig.Hostile();
  ai.anim->SetBool("aim", true);
  ai.anim->SetLayerWeight(1, 1.f);
  rig.Step(5);
  EXPECT_TRUE(ai.anim->GetBool("aim"));
  EXPECT_EQ(ai.anim->GetLayerWeight(1), 1.f);
  EXPECT_TRUE(ai.anim->GetBool("sprint")) << "the handler's own sprint";
}

// The hostile counts as having cover although no trigger has handed it a spot. A sighting
// therefore picks goToCover, and the agent gets no path because there is nowhere to send it.
TEST(HostileStates, AFirstSightBeforeAnyCoverSpotGoesToCoverWithoutADestination) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) { a.aiState = a.currentAIState = AiState::startState; });
  rig.Step();
  EXPECT_EQ(ai.aiState, AiState::startState) << "no one in sight yet";
  AddTarget(*rig.world, {0.f, 1.f, 6.f});
  rig.Step(2);
  EXPECT_EQ(ai.aiState, AiState::goToCover);
  EXPECT_EQ(ai.currentAIState, AiState::goToCover);
  EXPECT_FALSE(ai.agent->hasPath());
}

// The same sighting as in the test above, with hasCoverPosition switched off: that flag alone
// decides between goToCover and shoot.
TEST(HostileStates, WithoutCoverAFirstSightGoesStraightToShoot) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::startState;
    a.hasCoverPosition = false;
  });
  AddTarget(*rig.world, {0.f, 1.f, 6.f});
  rig.Step(2);
  EXPECT_EQ(ai.aiState, AiState::shoot);
  EXPECT_TRUE(ai.seenAlready);
}

// Both ways out of aim are open in the same frame: the limit of 0 would lead back to cover, the
// sighting to shoot. The sighting has to win, whatever the timer says.
TEST(HostileStates, InAimATimeLimitAndASightingInOneFrameEndInShoot) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::aim;
    a.TimeAfterLeaveAim = 0.f;  // reached on the first frame
  });
  AddTarget(*rig.world, {0.f, 1.f, 6.f});
  rig.Step();
  EXPECT_EQ(ai.aiState, AiState::shoot);
}

// Checked on both sides of the 0.5 second limit: at 0.4 it still aims, at about 0.55 it is back in
// cover. The long cover limit keeps it from leaving cover again before the check.
TEST(HostileStates, InAimTheTimeLimitAloneGoesBackToCover) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::aim;
    a.TimeAfterLeaveAim = 0.5f;
    a.TimeAfterLeaveCover = 100.f;
  });
  rig.StepFor(0.4f);
  EXPECT_EQ(ai.aiState, AiState::aim);
  rig.StepFor(0.15f);
  EXPECT_EQ(ai.aiState, AiState::cover);
}

// In cover with no one in sight: up to 5 bullets it reloads, above 5 it counts toward aim.
TEST(HostileStates, InCoverTheBulletsLeftChooseBetweenReloadAndAim) {
  // The pair 5 and 6 pins the boundary. With the cover limit at 0 the count toward aim is over in
  // the first frame, so 6 bullets give aim at once, while 5 give reload although the same limit
  // has been reached.
  struct Case {
    float bullets;
    AiState after;
  };
  for (const Case c : {Case{0.f, AiState::reload}, Case{1.f, AiState::reload}, Case{5.f, AiState::reload},
                       Case{6.f, AiState::aim}, Case{30.f, AiState::aim}}) {
    SCOPED_TRACE(c.bullets);
    HostileRig rig;
    AI& ai = rig.Hostile([&](AI& a) {
      a.aiState = a.currentAIState = AiState::cover;
      a.noOfBullets = c.bullets;
      a.TimeAfterLeaveCover = 0.f;
    });
    rig.Step();
    EXPECT_EQ(ai.aiState, c.after);
  }
}

// Ten frames with a player in plain view change nothing until IsInCoverTrueRPC, called by hand
// here, marks the hostile as in cover. The 100 second limit rules out the timer as the cause of
// any change.
TEST(HostileStates, InCoverASightingCountsOnlyOnceTheCoverClipHasItInCover) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::cover;
    a.TimeAfterLeaveCover = 100.f;
  });
  AddTarget(*rig.world, {0.f, 1.f, 6.f});
  rig.Step(10);
  EXPECT_EQ(ai.aiState, AiState::cover);
  EXPECT_FALSE(ai.seenInCover);
  ai.IsInCoverTrueRPC();
  rig.Step();
  EXPECT_EQ(ai.aiState, AiState::shoot);
  EXPECT_TRUE(ai.seenInCover);
}

// The switch to reload does not end the handler early: lastTraget is still filled in during the
// same frame, so aiming at the target went on after the state had changed.
TEST(HostileStates, AnEmptyMagazineInShootStillAimsAndAnimatesInThatFrame) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::shoot;
    a.hasCoverPosition = false;
    a.noOfBullets = 0.f;
  });
  SceneObject& target = AddTarget(*rig.world, {0.f, 1.f, 6.f});
  rig.Step();
  EXPECT_EQ(ai.aiState, AiState::reload);
  EXPECT_EQ(ai.lastTraget.get(), &target);
  // The entry of reload ran after the handler, so its clearing undid the handler's calls.
  EXPECT_TRUE(ai.anim->GetBool("reload"));
}

// ReloadCompletedTrue refills the magazine from currentBullets and raises reloadCompleted. The
// next frame uses up that flag and clears the bools, but with neither a target nor cover there is
// no state to go to.
TEST(HostileStates, AReloadEndedWithNoOneInSightAndNoCoverStaysInReload) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::reload;
    a.hasCoverPosition = false;
    a.seenAlready = true;
    a.noOfBullets = 0.f;
  });
  // Set by hand because both state fields start at reload, so no entry runs to set it. Without it
  // the later check that the bools are cleared would prove less.
  ai.anim->SetBool("reload", true);
  ai.ReloadCompletedTrue();
  EXPECT_EQ(ai.noOfBullets, ai.currentBullets);
  rig.Step();
  EXPECT_EQ(ai.aiState, AiState::reload);
  EXPECT_FALSE(ai.reloadCompleted);
  EXPECT_FALSE(AnyBoolSet(*ai.anim));
  // A player coming into sight only makes it turn.
  AddTarget(*rig.world, {3.f, 1.f, 3.f});
  // Taken before stepping, so the turn can be measured. The state stays reload throughout, which
  // shows that turning toward a player does not depend on leaving it.
  const glm::quat before = ai.transform().rotation();
  rig.Step(30);
  EXPECT_EQ(ai.aiState, AiState::reload);
  EXPECT_GT(math::AngleBetween(before, ai.transform().rotation()), 10.f);
}

// The handler acts only while this copy is still reloading. Otherwise a late call would refill the
// 3 bullets left in the middle of a fight and leave reloadCompleted raised for the next reload.
TEST(HostileStates, AReloadEndHeardAfterTheReloadIsOverIsIgnored) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::shoot;
    a.noOfBullets = 3.f;
  });
  ai.ReloadCompletedTrueNetwork();  // a slower client's clip ended after this one moved on
  EXPECT_FALSE(ai.reloadCompleted);
  EXPECT_EQ(ai.noOfBullets, 3.f);
}

TEST(HostileStates, EveryStateEntryEndsWithTheCurrentStateEqualOnTheMaster) {
  for (AiState s : {AiState::goToCover, AiState::cover, AiState::aim, AiState::shoot, AiState::reload,
                    AiState::surrender, AiState::arrested, AiState::startState, AiState::idle, AiState::flashed}) {
    SCOPED_TRACE(static_cast<int>(s));
    HostileRig rig;
    AI& ai = rig.Hostile([](AI& a) { a.aiState = a.currentAIState = AiState::idle; });
    // The rig starts in idle, so for idle itself the current state has to be made different, or
    // there would be no change to enter.
    if (s == AiState::idle) ai.currentAIState = AiState::goToCover;
    ai.aiState = s;
    rig.Step();
    // Compared with aiState and not with s, because a handler can move the state on within the
    // same frame. The rule is that the two fields agree at the end of the master's frame, not that
    // the state stays put.
    EXPECT_EQ(ai.currentAIState, ai.aiState);
  }
}

// One frame covers the whole arrival: the handler sees the flag, switches to cover, and the entry
// disables the agent and sets the pose. Position and angles are local, so startPos and startRot
// are relative to the parent.
TEST(HostileStates, TheCoverEntryStopsTheAgentAndPlacesTheStartPose) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::goToCover;
    a.startPos = {1.f, 0.f, 2.f};
    a.startRot = {0.f, 90.f, 0.f};
  });
  ai.IsAtCoverTrueRPC();
  rig.Step();
  EXPECT_EQ(ai.aiState, AiState::cover);
  EXPECT_FALSE(ai.agent->enabled());
  EXPECT_TRUE(ai.anim->GetBool("cover"));
  EXPECT_NEAR(glm::distance(ai.transform().localPosition(), ai.startPos), 0.f, 1e-5f);
  EXPECT_NEAR(ai.transform().localEulerAngles().y, 90.f, 1e-3f);
}

// Outcomes stay, whichever calls come after.
TEST(HostileOutcomes, SurrenderGivesWayOnlyToArrestAndArrestToNothing) {
  // No frame is stepped in this test, so the checks read what each call does to aiState on the
  // spot. The stun call takes an argument and so cannot share the loop's member pointer type.
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) { a.aiState = a.currentAIState = AiState::surrender; });
  for (auto call : {&AI::ShootStateRPC, &AI::CoverStateRPC, &AI::ReloadStateRPC, &AI::IdleStateRPC}) (ai.*call)();
  ai.FlashedStateRPC(8);
  EXPECT_EQ(ai.aiState, AiState::surrender);
  ai.ArrestStateRPC();
  EXPECT_EQ(ai.aiState, AiState::arrested);
  ai.SurrenderStateRPC();
  ai.ShootStateRPC();
  EXPECT_EQ(ai.aiState, AiState::arrested);
}

TEST(HostileOutcomes, ADeadHostilesStateNoLongerChanges) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) { a.aiState = a.currentAIState = AiState::cover; });
  ai.TakeDamage(ai.health);
  ASSERT_FALSE(ai.isAlive);
  // Read after the death instead of assuming cover, since the hit itself may have changed the
  // state. What matters is that later calls leave it alone, even the surrender and arrest that
  // outrank others on a living hostile.
  const AiState at = ai.aiState;
  ai.SurrenderStateRPC();
  ai.ArrestStateRPC();
  ai.CoverStateRPC();
  EXPECT_EQ(ai.aiState, at);
}

TEST(HostileTrace, TheDebugTraceLogsEachStateChangeAndEntryOnlyWhenSwitchedOn) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    HostileRig rig;
    AI& ai = rig.Hostile([&](AI& a) {
      a.aiState = a.currentAIState = AiState::cover;
      // A cover limit of 0 forces exactly one change, to aim, in the first frame, and the long aim
      // limit prevents a second one. That is why two trace lines are expected: the change, then
      // its entry.
      a.TimeAfterLeaveCover = 0.f;
      a.TimeAfterLeaveAim = 1000.f;
      a.debugTrace = on;
    });
    LogCapture log;
    rig.Step();
    ASSERT_EQ(ai.aiState, AiState::aim);
    std::vector<std::string> trace;
    // Other warnings may be logged in the same frame, so only lines with the trace's prefix are
    // counted.
    for (const std::string& line : log.Warnings())
      if (line.starts_with("ai_debug")) trace.push_back(line);
    if (!on) {
      EXPECT_TRUE(trace.empty());
      continue;
    }
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find("cover -> aim (AimStateNetwork)"), std::string::npos) << trace[0];
    EXPECT_NE(trace[1].find("entry of aim"), std::string::npos) << trace[1];
  }
}

}  // namespace
}  // namespace bl::test
