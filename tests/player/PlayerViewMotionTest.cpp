// The owner's first-person view motion: the weapon's sway, weapon and head bob, the run pose
// and the wall raise; and a copy of another member's character, which runs none of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/engine/MathUtil.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "player/PlayerRig.h"
#include "player/UpdateRootPR.h"
#include "player/WeaponDetetction.h"

namespace bl::test {
namespace {

// One period over a unit of phase.
Curve Sine() {
  // The slope of sin(2*pi*t) where it crosses zero is 2*pi, so these tangents make five keys
  // follow a sine. The last key has the value and slope of the first, so one period joins the next
  // without a step or a kink.
  const float s = 2.f * glm::pi<float>();
  return Curve{{0.f, 0.f, s, s}, {0.25f, 1.f, 0.f, 0.f}, {0.5f, 0.f, -s, -s}, {0.75f, -1.f, 0.f, 0.f}, {1.f, 0.f, s, s}};
}

// Bob and head bob while walking; every other gait stands still.
void WalkingBob(Player& p, Gun& g) {
  // The weapon's size of 0.01 and the head's of 0.005 are what the peak thresholds in the bob
  // tests are measured against. Change them and those thresholds have to move with them.
  g.walkBobSpeed = 10.f;
  g.walkIntensity = 0.01f;
  g.bobX = g.bobY = Sine();
  g.bobSmooth = 0.05f;
  p.walkHeadBobSpeed = 10.f;
  p.walkHeadBobIntensity = 0.005f;
  p.headBobX = p.headBobY = Sine();
  p.headBobSmooth = 0.05f;
  p.headBobZIntensity = 8.f;
}

// Euler angles read back in 0 to 360, so a small turn the other way looks huge: 354 becomes -6,
// while 6 stays 6. Without this a minimum or maximum taken over a swing would be meaningless.
float Signed(float degrees) { return degrees > 180.f ? degrees - 360.f : degrees; }

// The largest |local y| the object reaches over that much time.
float PeakHeight(PlayerRig& rig, SceneObject& o, float seconds) {
  // This steps the rig itself, so the caller's clock moves on by the measured time, rounded up to
  // whole frames. The sign is dropped: a dip counts as much as a rise.
  float peak = 0.f;
  const int frames = static_cast<int>(std::ceil(seconds / rig.world.time().fixedDeltaTime));
  for (int i = 0; i < frames; ++i) {
    rig.Step();
    peak = std::max(peak, std::abs(o.transform().localPosition().y));
  }
  return peak;
}

// The trigger volume in front of the weapon, as the character's template has it.
void AddWeaponDetection(Character& c) {
  // The volume hangs below the peek pivot and reaches from 0.3 to 0.7 along the pivot's z axis
  // (centre 0.5, half depth 0.2). The walls in the tests are placed to overlap that stretch.
  SceneObject& o = c.body->world().CreateObject("WeaponDetection", c.player->peekPivot.get());
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.center = {0.f, 0.f, 0.5f};
  box.size = {0.1f, 0.1f, 0.4f};
  o.AddComponent<Rigidbody>().isKinematic = true;  // so that it feels walls that stand still
  o.AddComponent<WeaponDetetction>().player = c.player;
}

// Raising takes 0.2 seconds. The tests wait 0.3 for a finished move and 0.1 to catch one still
// under way, so a longer duration breaks both kinds of check.
void WallRaiseTuning(Player& p) {
  p.weaponUpDetectedDuration = 0.2f;
  p.weaponUpPositionDetected = {0.f, -0.03f, -0.06f};
  p.weaponUpRotationDetected = {-35.f, 0.f, 0.f};
}

// From the start of a run the pose goes through three phases: 0 to 0.1 s into the entry offset,
// held there until 0.2 s, then on to the run offset by 0.45 s. The way back takes 0.2 s. The waits
// in the run pose tests are picked from this timeline. The entry and run offsets differ, so a test
// can tell which phase it is in.
void RunPoseTuning(Player& p, Gun& g) {
  g.hasEntryRunOffset = true;
  g.runEntryPositionOffset = {0.02f, -0.02f, 0.f};
  g.runEntryRotationOffset = {0.f, 10.f, 0.f};
  g.runPositionOffset = {0.06f, -0.05f, -0.03f};
  g.runRotationOffset = {-8.f, 38.f, -12.f};
  g.entryRunAnimDuration = 0.1f;
  g.timeBetweenRun = 0.1f;
  g.runAnimDuration = 0.25f;
  g.runBackAnimDuration = 0.2f;
  p.runPositionCurve = p.runRotationCurve = Curve::Linear(0.f, 0.f, 1.f, 1.f);
}

// Compares rotations and not Euler triples, because different triples can describe the same
// rotation.
float AngleTo(const Transform& t, glm::vec3 euler) {
  return math::AngleBetween(t.localRotation(), math::QuaternionFromEuler(euler));
}

// ---- sway ----

struct SwayCase {
  const char* name;
  bool aim, peek;
  // Upper bounds in degrees: the first for the yaw that looking causes, the second for the roll
  // that strafing causes.
  float lookClamp, moveClamp;  // the clamps the state uses
};

class PlayerSway : public ::testing::TestWithParam<SwayCase> {};

// Each state has its own pair of clamps on the gun, so a weapon that kept the hip's 6 degrees
// while aiming would break the aimed bound of 2. The state is asserted before any input is given,
// so a refused aim or peek fails there and not as a wrong angle.
TEST_P(PlayerSway, TheWeaponSwaysWithinTheStatesClampsAndComesBackToRest) {
  const SwayCase& c = GetParam();
  PlayerRig rig;
  Player& p = rig.player();
  Gun& g = *rig.me.ak;
  g.swayAmount = 100.f;
  g.movementSwayAmount = 20.f;
  g.swaySmooth = 0.05f;
  g.swayResetSmooth = 0.05f;
  g.swayClampX = g.swayClampY = 6.f;
  g.movementSwayClampX = g.movementSwayClampZ = 5.f;
  g.aimSwayClampX = g.aimSwayClampY = 2.f;
  g.aimMovementSwayClampX = g.aimMovementSwayClampZ = 1.f;
  g.peekSwayClampX = g.peekSwayClampY = 3.f;
  g.peekMovementSwayClampX = g.peekMovementSwayClampZ = 2.f;
  rig.Step();
  if (c.aim) p.AimMobile();
  if (c.peek) rig.Tap("Q");
  rig.StepFor(0.3f);
  ASSERT_EQ(p.aiming, c.aim);
  ASSERT_EQ(p.peekingLeft, c.peek);

  Transform& weapon = rig.me.ak->gameObject().transform();
  rig.input.SetAxis("Mouse X", 20.f);
  rig.Axes(1.f, 0.f);
  // Both extremes start at rest and follow one direction only, yaw upward and roll downward. A
  // swing the wrong way leaves them at 0 and fails the lower limits below.
  float yaw = 0.f, roll = 0.f;
  for (int i = 0; i < 30; ++i) {
    rig.Step();
    yaw = std::max(yaw, Signed(weapon.localEulerAngles().y));
    roll = std::min(roll, Signed(weapon.localEulerAngles().z));
  }
  // For the hip case the yaw has to peak above 1.8 and at no more than 6 degrees, and the roll
  // between -1.5 and -5. The lower limits keep a weapon that hardly moves from passing.
  EXPECT_LE(yaw, c.lookClamp + 1e-3f) << "turning right swings the weapon right, up to the clamp";
  EXPECT_GT(yaw, 0.3f * c.lookClamp);
  EXPECT_GE(roll, -c.moveClamp - 1e-3f) << "strafing right rolls it left, up to the clamp";
  EXPECT_LT(roll, -0.3f * c.moveClamp);

  rig.input.SetAxis("Mouse X", 0.f);
  rig.Axes(0.f, 0.f);
  rig.StepFor(1.f);
  EXPECT_LT(math::AngleBetween(weapon.localRotation(), glm::quat(1.f, 0.f, 0.f, 0.f)), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(States, PlayerSway,
                         ::testing::Values(SwayCase{"hip", false, false, 6.f, 5.f},
                                           SwayCase{"aimed", true, false, 2.f, 1.f},
                                           SwayCase{"peeking", false, true, 3.f, 2.f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- bob ----

TEST(PlayerBob, WeaponAndHeadBobWhileWalkingAndComeToRestWhenThePlayerStops) {
  PlayerRig rig;
  Player& p = rig.player();
  WalkingBob(p, *rig.me.ak);
  rig.Axes(0.f, 1.f);
  rig.StepFor(0.5f);
  ASSERT_EQ(p.movementStatus, PlayerMoveStatus::Walking);
  // With a size of 0.01 the doubled height peaks near 0.02. The threshold of 0.015 lies above the
  // plain size, so a bob that lost its doubling fails.
  EXPECT_GT(PeakHeight(rig, *p.bobPivot, 1.f), 0.015f) << "the weapon's bob is twice its size in height";
  EXPECT_GT(std::abs(Signed(p.cameraHolder->transform().localEulerAngles().z)), 0.f) << "walking rolls the view";
  // The same reasoning as for the weapon: 0.007 is more than the head's own size of 0.005.
  EXPECT_GT(PeakHeight(rig, *p.cameraHolder, 1.f), 0.007f);
  rig.Axes(0.f, 0.f);
  rig.StepFor(1.f);
  EXPECT_NE(p.movementStatus, PlayerMoveStatus::Walking);
  EXPECT_LT(glm::length(p.bobPivot->transform().localPosition()), 1e-4f);
  EXPECT_LT(glm::length(p.cameraHolder->transform().localPosition()), 1e-4f);
  EXPECT_LT(math::AngleBetween(p.cameraHolder->transform().localRotation(), glm::quat(1.f, 0.f, 0.f, 0.f)), 1e-3f)
      << "standing still, the view stops rolling";
}

struct BobCase {
  const char* name;
  bool walk, aim, peek;
  // The aiming share of 0.4 follows from the settings in the test, 0.004 against 0.01. The peeking
  // share of 0.25 has no setting here; it comes from the player's own code.
  float share;  // of the walking bob's size
};

class PlayerBobSize : public ::testing::TestWithParam<BobCase> {};

TEST_P(PlayerBobSize, TheWeaponBobsAtItsShareOfTheWalkingSize) {
  const BobCase& c = GetParam();
  // A fresh rig for every measurement, so no smoothing, phase or aim carries over from the walking
  // reference to the case under test.
  auto peakOf = [](bool walk, bool aim, bool peek) {
    PlayerRig rig;
    Player& p = rig.player();
    WalkingBob(p, *rig.me.ak);
    rig.me.ak->idleBobSpeed = 10.f;
    rig.me.ak->idleintensity = 0.01f;  // standing still bobs too, but not while aiming
    p.aimBobIntensity = 0.004f;
    rig.Step();
    if (aim) p.AimMobile();
    if (peek) rig.Tap("Q");
    rig.Axes(0.f, walk ? 1.f : 0.f);
    rig.StepFor(1.f);
    // These are EXPECT and not ASSERT because the lambda returns a value, and a fatal assertion
    // can only be used in a function returning void.
    EXPECT_EQ(p.movementStatus, walk ? PlayerMoveStatus::Walking : PlayerMoveStatus::NotMoving);
    EXPECT_EQ(p.aiming, aim);
    EXPECT_EQ(p.peekingLeft, peek);
    // A speed of 10 advances the phase by 1 a second, so one second of measuring covers a full
    // period and is sure to contain a crest.
    return PeakHeight(rig, *p.bobPivot, 1.f);
  };
  // Dividing by this reference cancels the doubling of the height, which leaves the pure share.
  // The assertion after it also keeps the division away from zero.
  const float walking = peakOf(true, false, false);
  ASSERT_GT(walking, 0.01f);
  EXPECT_NEAR(peakOf(c.walk, c.aim, c.peek) / walking, c.share, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Gaits, PlayerBobSize,
                         ::testing::Values(BobCase{"WalkingWhilePeeking", true, false, true, 0.25f},
                                           BobCase{"StandingWhileAiming", false, true, false, 0.f},
                                           BobCase{"WalkingWhileAiming", true, true, false, 0.4f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bob's phase runs per second and its smoothing per second: a slow and a fast frame rate
// walk the same bob.
TEST(PlayerBob, ThirtyAndOneHundredTwentyFramesASecondBobAlike) {
  struct Walk {
    float weaponPeak, headPeak, phase, headPhase;
  };
  auto walk = [](float fps) {
    // The frame length is set in the configure hook, so it holds from the first frame, before
    // anything wakes.
    PlayerRig rig({}, [fps](PlayerRig& r) { r.world.time().fixedDeltaTime = 1.f / fps; });
    Player& p = rig.player();
    WalkingBob(p, *rig.me.ak);
    rig.Axes(0.f, 1.f);
    rig.StepFor(1.f);
    EXPECT_EQ(p.movementStatus, PlayerMoveStatus::Walking);
    Walk w{};
    for (float t = 0.f; t < 1.f; t += rig.world.time().fixedDeltaTime) {
      rig.Step();
      w.weaponPeak = std::max(w.weaponPeak, std::abs(p.bobPivot->transform().localPosition().y));
      w.headPeak = std::max(w.headPeak, std::abs(p.cameraHolder->transform().localPosition().y));
    }
    // The phase is read as a running total that goes past 1 without wrapping, which is why two
    // seconds of walking are expected to give 2.
    w.phase = p.currentTimeX;
    w.headPhase = p.hCurrentTimeX;
    return w;
  };
  const Walk slow = walk(30.f), fast = walk(120.f);
  ASSERT_GT(fast.weaponPeak, 0.01f);
  // At 30 frames a second the samples lie 12 degrees of the sine apart, so the highest one misses
  // the crest by at most 6 degrees, about half a percent. Nearly all of the 10 percent is
  // therefore left for differences in smoothing.
  EXPECT_NEAR(slow.weaponPeak, fast.weaponPeak, 0.1f * fast.weaponPeak);
  EXPECT_NEAR(slow.headPeak, fast.headPeak, 0.1f * fast.headPeak);
  // Two seconds at a rate of 10 is a phase of 2; the start of the walk may differ by a frame.
  EXPECT_NEAR(slow.phase, fast.phase, 2.f / 30.f);
  EXPECT_NEAR(slow.headPhase, fast.headPhase, 2.f / 30.f);
  EXPECT_NEAR(fast.phase, 2.f, 0.1f);
}

// ---- the run pose ----

TEST(PlayerRunPose, TheWeaponDropsThroughTheEntryIntoTheRunPoseAtAnyFrameRateAndComesBack) {
  for (float fps : {30.f, 60.f, 120.f}) {
    SCOPED_TRACE(fps);
    PlayerRig rig({}, [fps](PlayerRig& r) { r.world.time().fixedDeltaTime = 1.f / fps; });
    Player& p = rig.player();
    Gun& g = *rig.me.ak;
    RunPoseTuning(p, g);
    Transform& pivot = p.runPivot->transform();
    // From a steady walk: the first frames of a start from standing may change status more
    // than once, and every change starts a pose or a return.
    rig.Axes(0.f, 1.f);
    rig.StepFor(0.5f);
    ASSERT_EQ(p.movementStatus, PlayerMoveStatus::Walking);
    p.RunningTrue();
    // StepFor rounds up to whole frames: at 30 frames a second 0.17 s becomes 6 frames, or 0.2 s,
    // right where the hold at the entry pose ends. A longer wait would run into the next phase at
    // that rate.
    rig.StepFor(0.17f);
    ASSERT_EQ(p.movementStatus, PlayerMoveStatus::Running);
    EXPECT_LT(glm::distance(pivot.localPosition(), g.runEntryPositionOffset), 1e-4f) << "held at the entry pose";
    EXPECT_LT(AngleTo(pivot, g.runEntryRotationOffset), 0.01f);
    rig.StepFor(0.6f);
    EXPECT_LT(glm::distance(pivot.localPosition(), g.runPositionOffset), 1e-4f) << "in the run pose";
    EXPECT_LT(AngleTo(pivot, g.runRotationOffset), 0.01f);
    // The call that started the run also ends it: RunningTrue acts as a switch.
    p.RunningTrue();
    rig.Step();
    EXPECT_NE(p.movementStatus, PlayerMoveStatus::Running);
    rig.StepFor(0.3f);
    EXPECT_LT(glm::length(pivot.localPosition()), 1e-5f) << "back at rest";
    EXPECT_LT(AngleTo(pivot, glm::vec3(0.f)), 0.01f);
  }
}

TEST(PlayerRunPose, LeavingTheRunHalfwayStopsThePoseWhereItIsAndReturnsIt) {
  PlayerRig rig;
  Player& p = rig.player();
  Gun& g = *rig.me.ak;
  RunPoseTuning(p, g);
  Transform& pivot = p.runPivot->transform();
  rig.Axes(0.f, 1.f);
  rig.StepFor(0.5f);
  p.RunningTrue();
  rig.StepFor(0.3f);  // in the run phase
  // At 0.3 s the pose has left the entry offset but is not due at the run offset until 0.45 s. The
  // two distance checks prove that the interruption really comes in the middle of a move.
  const glm::vec3 halfway = pivot.localPosition();
  EXPECT_GT(glm::distance(halfway, g.runEntryPositionOffset), 1e-3f);
  EXPECT_GT(glm::distance(halfway, g.runPositionOffset), 1e-3f);
  rig.Axes(0.f, 0.f);  // no longer pushing forward: the run ends
  rig.StepFor(0.3f);
  EXPECT_LT(glm::length(pivot.localPosition()), 1e-5f);
  EXPECT_TRUE(p.runInterrupted);
  // Long enough for the rest of the run phase to have played out, so a pose that was only paused
  // would show up here.
  rig.StepFor(0.5f);
  EXPECT_LT(glm::length(pivot.localPosition()), 1e-5f) << "the interrupted pose never resumes";
}

TEST(PlayerRunPose, WhileTheFireButtonIsHeldTheRunPoseCannotBuildUp) {
  PlayerRig rig;
  Player& p = rig.player();
  RunPoseTuning(p, *rig.me.ak);
  rig.Step();
  rig.input.PressKey(KeyCode::Mouse0);
  rig.Step();
  ASSERT_TRUE(p.shooting);
  p.Run();
  // The furthest point over all frames is kept because a look at the end alone would miss a pose
  // that built up and was then reset.
  float furthest = 0.f;
  for (int i = 0; i < 40; ++i) {
    rig.Step();
    furthest = std::max(furthest, glm::length(p.runPivot->transform().localPosition()));
  }
  rig.input.ReleaseKey(KeyCode::Mouse0);
  // Fewer than 28 left of 30 means at least three shots, so the pose was held down by repeated
  // kicks and not by the first one alone.
  EXPECT_LT(rig.me.ak->RoundsInMagazine(), 28) << "the gun kept firing";
  // One frame of the entry at most before the shot's kick stops it.
  EXPECT_LT(furthest, 0.25f * glm::length(rig.me.ak->runEntryPositionOffset));
  EXPECT_LT(glm::length(p.runPivot->transform().localPosition()), 1e-6f);
}

TEST(PlayerRunPose, WithTheSyringeInHandTheRunPoseDoesNotStart) {
  PlayerRig rig;
  Player& p = rig.player();
  // The syringe gets the same nonzero offsets as the rifle. Otherwise a pose that did start would
  // move the pivot nowhere and the test would pass without proving anything.
  for (Gun* g : {rig.me.ak, rig.me.syringe}) RunPoseTuning(p, *g);
  p.bleeding = true;
  rig.Equip(4);
  ASSERT_EQ(p.currentWeapon.get(), p.syringe.get());
  p.Run();
  rig.StepFor(0.7f);
  EXPECT_LT(glm::length(p.runPivot->transform().localPosition()), 1e-6f);
}

// ---- the wall raise ----

TEST(PlayerWallRaise, AWallInFrontRaisesTheWeaponLeavesTheAimRefusesFireAndItLowersWhenTheWallIsGone) {
  PlayerRig rig;
  Player& p = rig.player();
  WallRaiseTuning(p);
  AddWeaponDetection(rig.me);
  rig.Step();
  p.AimMobile();
  rig.StepFor(0.2f);
  ASSERT_TRUE(p.aiming);
  Transform& pivot = p.weaponUpDownPivot->transform();
  // The wall appears only once the aim is confirmed, so the lost aim below can be put down to the
  // wall.
  SceneObject& wall = rig.BoxAhead("Wall", 0.4f, {2.f, 2.f, 0.2f});
  rig.StepFor(0.3f);
  EXPECT_TRUE(p.isWallDetected);
  EXPECT_FALSE(p.aiming);
  EXPECT_LT(glm::distance(pivot.localPosition(), p.weaponUpPositionDetected), 1e-5f);
  EXPECT_LT(AngleTo(pivot, p.weaponUpRotationDetected), 0.01f);
  const int32_t rounds = rig.me.ak->RoundsInMagazine();
  rig.Tap("Mouse0");
  rig.StepFor(0.2f);
  EXPECT_EQ(rig.me.ak->RoundsInMagazine(), rounds) << "no shot with the weapon up";

  // The wall is moved out of the volume and not destroyed, so the weapon comes down because the
  // overlap ended.
  wall.transform().SetPosition(wall.transform().position() + glm::vec3(0.f, 0.f, 50.f));
  // Half of the 0.2 s way down: the flag stays set until the weapon is back at rest, not just
  // until the wall is gone.
  rig.StepFor(0.1f);
  EXPECT_TRUE(p.isWallDetected) << "still coming down";
  rig.StepFor(0.2f);
  EXPECT_FALSE(p.isWallDetected);
  EXPECT_LT(glm::length(pivot.localPosition()), 1e-6f);
  // No wait follows, so the round has to leave within the tap's own frame. This shows that fire is
  // allowed again as soon as the flag clears.
  rig.Tap("Mouse0");
  EXPECT_EQ(rig.me.ak->RoundsInMagazine(), rounds - 1);
}

TEST(PlayerWallRaise, OneOfTwoWallsLeavingLowersTheWeaponThoughTheOtherIsStillThere) {
  PlayerRig rig;
  Player& p = rig.player();
  WallRaiseTuning(p);
  AddWeaponDetection(rig.me);
  rig.Step();
  // The near wall fills 0.35 to 0.45 ahead of the camera and the far one 0.5 to 0.6. They do not
  // touch, and the far one stays in place when the near one goes. The raise does not count walls:
  // the first one to leave lowers the weapon.
  SceneObject& near = rig.BoxAhead("Near", 0.35f, {2.f, 2.f, 0.1f});
  rig.BoxAhead("Far", 0.5f, {2.f, 2.f, 0.1f});
  rig.StepFor(0.3f);
  ASSERT_TRUE(p.isWallDetected);
  near.transform().SetPosition(near.transform().position() + glm::vec3(0.f, 0.f, 50.f));
  rig.StepFor(0.3f);
  EXPECT_FALSE(p.isWallDetected);
  EXPECT_LT(glm::length(p.weaponUpDownPivot->transform().localPosition()), 1e-6f);
}

// ---- another member's copy ----

TEST(PlayerViewMotionCopy, AnotherMembersCharacterNeverMovesItsView) {
  PlayerRig rig;
  Character other = rig.AddRemoteCharacter("Other", {5.f, 0.f, 0.f});
  // The owner and the copy get identical tuning, so a copy that stays still does so because it
  // belongs to another member and not because its settings are zero. The last check relies on this
  // too.
  for (Character* c : {&rig.me, &other}) {
    Gun& g = *c->ak;
    WalkingBob(*c->player, g);
    // Standing still bobs too, so that both copies would move without anyone walking.
    g.idleBobSpeed = 10.f;
    g.idleintensity = 0.01f;
    c->player->idleHeadBobSpeed = 10.f;
    c->player->idleHeadBobintensity = 0.01f;
    WallRaiseTuning(*c->player);
    RunPoseTuning(*c->player, g);
    AddWeaponDetection(*c);
  }
  rig.Step();
  // A wall in front of the copy's weapon.
  const Transform& eye = other.player->peekPivot->transform();
  SceneObject& wall = rig.world.CreateObject("WallBeforeTheCopy");
  // Centred 0.5 ahead of the pivot and 0.5 deep, the box spans 0.25 to 0.75 and so takes in the
  // whole depth of the detection volume.
  wall.transform().SetPosition(eye.position() + eye.forward() * 0.5f);
  wall.AddComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
  // A new pivot at rest and a nonzero raise offset, so that a WeaponUp that did run on the copy
  // would have something visible to move.
  other.player->kickPivot = rig.world.CreateObject("KickPivot", other.body);
  other.player->weaponUpPosition = {0.f, -0.1f, 0.f};
  // Both are called directly on the copy: the refusal has to come from the methods themselves, not
  // from the absence of input.
  other.player->Run();
  other.player->WeaponUp();
  rig.StepFor(1.f);
  const Player& copy = *other.player;
  EXPECT_LT(glm::length(copy.kickPivot->transform().localPosition()), 1e-6f);
  EXPECT_FALSE(copy.isWallDetected);
  EXPECT_LT(glm::length(copy.weaponUpDownPivot->transform().localPosition()), 1e-6f);
  EXPECT_LT(glm::length(copy.bobPivot->transform().localPosition()), 1e-6f);
  EXPECT_LT(glm::length(copy.cameraHolder->transform().localPosition()), 1e-6f);
  EXPECT_LT(glm::length(copy.runPivot->transform().localPosition()), 1e-6f);
  // The same tuning moves the owner's own view.
  EXPECT_GT(glm::length(rig.player().bobPivot->transform().localPosition()) +
                glm::length(rig.player().cameraHolder->transform().localPosition()),
            1e-4f);
}

// ---- the pinned pose ----

TEST(UpdateRootPR, ThePoseHoldsAfterEveryFramesUpdates) {
  World world;
  SceneObject& root = world.CreateObject("Root");
  auto& pin = world.CreateObject("Pin").AddComponent<UpdateRootPR>();
  pin.root = &root;
  pin.pos = {0.f, 0.1f, 0.2f};
  pin.rot = {0.f, 90.f, 0.f};
  world.Step();
  // The pose is disturbed between two steps, after it was pinned once. Only a pin that writes its
  // pose again each frame, and not just at the start, passes the checks below.
  root.transform().SetLocalPosition({3.f, 3.f, 3.f});
  root.transform().SetLocalEulerAngles({10.f, 0.f, 0.f});
  world.Step();
  EXPECT_LT(glm::distance(root.transform().localPosition(), pin.pos), 1e-6f);
  EXPECT_LT(AngleTo(root.transform(), pin.rot), 0.01f);
}

}  // namespace
}  // namespace bl::test
