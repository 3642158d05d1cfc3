// The owning client's procedural motion of the first-person rig: the weapon's sway against the
// look, the walk and the air, weapon and head bob with the gait, the run pose and its return,
// and the wall raise. None of it is streamed: a remote copy shows only the third-person body.
#include <cmath>

#include "platform/engine/MathUtil.h"
#include "player/Gun.h"
#include "player/Player.h"
#include "player/TimedPose.h"

namespace bl {

namespace {

// Limits x and y to either side of zero and leaves z as it is.
glm::vec3 ClampXY(glm::vec3 v, float cx, float cy) {
  v.x = math::Clamp(v.x, -cx, cx);
  v.y = math::Clamp(v.y, -cy, cy);
  return v;
}

// A fall tilts the view and the weapon, growing with the time in the air.
glm::vec3 AirTilt(bool airborne, float fallingTimer, float dt, float clamp) {
  // Falling for 0.1 s gives a timer of 1, and with a dt of 0.016 that makes -16 degrees before the
  // limit. On the ground the result is zero, so the damping in the callers brings the tilt back.
  const float x = (airborne ? -fallingTimer : 0.f) * dt * 1000.f;
  return {math::Clamp(x, -clamp, clamp), 0.f, 0.f};
}

// Angles read back in [0, 360); a small negative angle is taken as one.
float Signed(float degrees) { return degrees >= 90.f ? degrees - 360.f : degrees; }

}  // namespace

// ---- sway and bob, each frame ----

void Player::WeaponSway() {
  // Adds up three separate motions: against the look, against the walk and from the fall. Each has
  // a target that is itself damped towards zero and a second value that follows it, which gives
  // both a soft start and a soft return.
  Gun* gun = CurrentGun();
  if (!gun || !currentWeapon) return;
  Gun& g = *gun;
  const float dt = world().time().deltaTime;
  // Peeking takes precedence over aiming in choosing the limits.
  const bool peeking = peekingLeft || peekingRight;
  const float lookX = peeking ? g.peekSwayClampX : aiming ? g.aimSwayClampX : g.swayClampX;
  const float lookY = peeking ? g.peekSwayClampY : aiming ? g.aimSwayClampY : g.swayClampY;
  const float moveX = peeking ? g.peekMovementSwayClampX : aiming ? g.aimMovementSwayClampX : g.movementSwayClampX;
  const float moveZ = peeking ? g.peekMovementSwayClampZ : aiming ? g.aimMovementSwayClampZ : g.movementSwayClampZ;

  // The axes cross: sideways mouse movement turns the weapon about y, vertical movement about x.
  g.targetWeaponRotation.y = g.swayAmount * swayY * dt;
  g.targetWeaponRotation.x = -g.swayAmount * swayX * dt;
  // Limited before the damping, so a fast flick cannot throw the weapon further than a moderate
  // one.
  g.targetWeaponRotation = ClampXY(g.targetWeaponRotation, lookX, lookY);
  // x and y of the target are written afresh on each call; what carries over from frame to frame
  // is the damping velocity, which is why it is a field of the gun.
  g.targetWeaponRotation =
      math::SmoothDamp(g.targetWeaponRotation, glm::vec3(0.f), g.targetWeaponRotationVelocity, g.swayResetSmooth, dt);
  g.newWeaponRotation =
      math::SmoothDamp(g.newWeaponRotation, g.targetWeaponRotation, g.newWeaponRotationVelocity, g.swaySmooth, dt);

  // Strafing rolls the weapon and walking forward or back pitches it, both against the movement.
  // The input is a level and not a distance per frame, so no dt is applied.
  g.targetWeaponMoveRotation.z = math::Clamp(-g.movementSwayAmount * horizontal, -moveZ, moveZ);
  g.targetWeaponMoveRotation.x = math::Clamp(-g.movementSwayAmount * vertical, -moveX, moveX);
  g.targetWeaponMoveRotation = math::SmoothDamp(g.targetWeaponMoveRotation, glm::vec3(0.f),
                                                g.targetWeaponMoveRotationVelocity, g.swayResetSmooth, dt);
  g.newWeaponMoveRotation = math::SmoothDamp(g.newWeaponMoveRotation, g.targetWeaponMoveRotation,
                                             g.newWeaponMoveRotationVelocity, g.swaySmooth, dt);

  g.targetWeaponJumpRotation =
      AirTilt(movementStatus == PlayerMoveStatus::NotGrounded, fallingTimer, dt, g.jumpSwayClampX);
  g.targetWeaponJumpRotation = math::SmoothDamp(g.targetWeaponJumpRotation, glm::vec3(0.f),
                                                g.targetWeaponJumpRotationVelocity, g.jumpSwayResetSmooth, dt);
  g.newWeaponJumpRotation = math::SmoothDamp(g.newWeaponJumpRotation, g.targetWeaponJumpRotation,
                                             g.newWeaponJumpRotationVelocity, g.jumpSwaySmooth, dt);

  // Summed only here, so each part keeps its own limit and one at its limit does not cut the
  // others.
  currentWeapon->transform().SetLocalEulerAngles(g.newWeaponRotation + g.newWeaponMoveRotation +
                                                 g.newWeaponJumpRotation);
}

void Player::WeaponBob() {
  Gun* gun = CurrentGun();
  if (!gun || !bobPivot) return;
  const Gun& g = *gun;
  const float dt = world().time().deltaTime;
  // The gait sets pace and size afresh on each call, so the scaling for peeking further down does
  // not build up over frames.
  switch (movementStatus) {
    case PlayerMoveStatus::Walking:
      bobMultiplier = g.walkBobSpeed;
      bobIntensity = g.walkIntensity;
      break;
    case PlayerMoveStatus::Crouching:
      bobMultiplier = g.crouchBobSpeed;
      bobIntensity = g.crouchIntensity;
      break;
    case PlayerMoveStatus::Running:
    // This status is replaced the next time StatusFirstHalf runs, so the run values do not last
    // for the whole reload.
    case PlayerMoveStatus::Reloading:
      bobMultiplier = g.runBobSpeed;
      bobIntensity = g.runIntensity;
      break;
    default:
      bobMultiplier = g.idleBobSpeed;
      bobIntensity = g.idleintensity;
      break;
  }
  if (peekingLeft || peekingRight)
    bobIntensity *= 0.25f;
  else if (aiming)
    bobIntensity = movementStatus == PlayerMoveStatus::NotMoving ? 0.f : aimBobIntensity;
  // The vertical clock runs at twice the pace of the sideways one: a multiplier of 10 and a dt of
  // 0.02 add 0.02 here and 0.04 below. With curves of equal length that is two dips per swing, one
  // for each foot.
  currentTimeX += bobMultiplier / 10.f * dt;
  currentTimeY += dt * (bobMultiplier * 2.f / 10.f);
  xPos = g.bobX.EvaluateLooped(currentTimeX) * bobIntensity;
  yPos = g.bobY.EvaluateLooped(currentTimeY) * bobIntensity * 2.f;
  Transform& t = bobPivot->transform();
  // Damped from where the pivot is now, so a change of gait or weapon blends in instead of
  // jumping.
  t.SetLocalPosition(math::SmoothDamp(t.localPosition(), glm::vec3(xPos, yPos, 0.f), bobVelocity, g.bobSmooth, dt));
}

void Player::HeadBob() {
  // Same scheme as WeaponBob, but with the player's own curves and speeds, so the camera's bob
  // does not depend on the gun. Aiming and peeking do not reduce it.
  if (!cameraHolder) return;
  const float dt = world().time().deltaTime;
  switch (movementStatus) {
    case PlayerMoveStatus::Crouching:
      headbobMultiplier = crouchHeadBobSpeed;
      headbobIntensity = crouchHeadBobIntensity;
      break;
    case PlayerMoveStatus::Walking:
      headbobMultiplier = walkHeadBobSpeed;
      headbobIntensity = walkHeadBobIntensity;
      break;
    case PlayerMoveStatus::Running:
    case PlayerMoveStatus::Reloading:
      headbobMultiplier = runHeadBobSpeed;
      headbobIntensity = runHeadBobIntensity;
      break;
    default:
      headbobMultiplier = idleHeadBobSpeed;
      headbobIntensity = idleHeadBobintensity;
      break;
  }
  hCurrentTimeX += headbobMultiplier / 10.f * dt;
  hCurrentTimeY += dt * (headbobMultiplier * 2.f / 10.f);
  hXPos = headBobX.EvaluateLooped(hCurrentTimeX) * headbobIntensity;
  hYPos = headBobY.EvaluateLooped(hCurrentTimeY) * headbobIntensity * 2.f;
  Transform& t = cameraHolder->transform();
  t.SetLocalPosition(
      math::SmoothDamp(t.localPosition(), glm::vec3(hXPos, hYPos, 0.f), headbobVelocity, headBobSmooth, dt));
  // Runs on even when standing, so the roll picks up at whatever phase the timer has reached.
  headBobTimer += dt * headBobZIntensity;

  targetHeadJumpRotation =
      AirTilt(movementStatus == PlayerMoveStatus::NotGrounded, fallingTimer, dt, headJumpSwayClamp);
  targetHeadJumpRotation = math::SmoothDamp(targetHeadJumpRotation, glm::vec3(0.f), targetHeadJumpRotationVelocity,
                                            headJumpSwayReset, dt);
  newHeadJumpRotation = math::SmoothDamp(newHeadJumpRotation, targetHeadJumpRotation, newHeadJumpRotationVelocity,
                                         headJumpSwaySmooth, dt);
  // The roll below replaces this rotation instead of adding to it. Its sine divided by 3 stays
  // within a third of a degree to each side.
  t.SetLocalEulerAngles(newHeadJumpRotation);
  // Walking rolls the view gently from side to side.
  if ((horizontal != 0.f || vertical != 0.f) && !aiming)
    t.SetLocalEulerAngles({0.f, 0.f, std::sin(headBobTimer) / 3.f});
}

// ---- the run pose ----

void Player::Run() {
  // The owner's check sits here so that callers, such as StatusReactions and ReloadFalse, need not
  // make it.
  if (IsMine()) StartSequence(RunSequence());
}

void Player::StopRun() {
  // RunSequence ends only when runInterrupted is set, so the caller sets that before this return
  // movement starts.
  if (IsMine()) StartSequence(RunReturnSequence());
}

Sequence Player::RunSequence() {
  // Own references keep the sequence on the gun it began with, even if another weapon becomes
  // current. The syringe has no run pose.
  Ref<Gun> gun = currentGun;
  Ref<SceneObject> pivot = runPivot;
  if (!gun || !pivot || (syringe && currentWeapon.get() == syringe.get())) co_return;
  // Cleared at the start, since the end of the previous run left it set.
  runInterrupted = false;
  runPositionOffset = glm::vec3(0.f);
  // The lambda holds this by reference and reads runPositionOffset as a member. Changing both
  // after the entry phase is what makes the next phase start from the entry pose.
  glm::vec3 startRotation(0.f);
  // One phase: from the start pose to the gun's, eased by the run curves, while not interrupted.
  auto phase = [&](float elapsed, float duration, glm::vec3 position, glm::vec3 rotation) {
    const float f = Fraction(elapsed, duration);
    runRotationOffset = math::Lerp(startRotation, rotation, math::Clamp01(runRotationCurve.Evaluate(f)));
    SetPose(pivot.get(), math::Lerp(runPositionOffset, position, math::Clamp01(runPositionCurve.Evaluate(f))),
            runRotationOffset);
  };
  if (gun->hasEntryRunOffset) {
    for (float elapsed = 0.f; elapsed <= gun->entryRunAnimDuration && !runInterrupted && gun;
         elapsed += world().time().deltaTime) {
      phase(elapsed, gun->entryRunAnimDuration, gun->runEntryPositionOffset, gun->runEntryRotationOffset);
      co_await nextFrame();
    }
    // Tells an interruption from a normal end. Without it the entry pose would be set over the
    // movement RunReturnSequence is making.
    if (runInterrupted || !gun) co_return;
    runPositionOffset = gun->runEntryPositionOffset;
    runRotationOffset = startRotation = gun->runEntryRotationOffset;
    SetPose(pivot.get(), runPositionOffset, runRotationOffset);
  }
  // Holds the pose reached so far for timeBetweenRun before the main phase. The interrupt is
  // watched here too, so a short run never reaches the second pose.
  for (float elapsed = 0.f; gun && elapsed <= gun->timeBetweenRun && !runInterrupted;
       elapsed += world().time().deltaTime)
    co_await nextFrame();
  for (float elapsed = 0.f; gun && elapsed <= gun->runAnimDuration && !runInterrupted;
       elapsed += world().time().deltaTime) {
    phase(elapsed, gun->runAnimDuration, gun->runPositionOffset, gun->runRotationOffset);
    co_await nextFrame();
  }
  if (runInterrupted || !gun) co_return;
  // Sets the exact final pose, as the last frame of the loop may fall a little short of it.
  runRotationOffset = gun->runRotationOffset;
  SetPose(pivot.get(), gun->runPositionOffset, runRotationOffset);
  runPositionOffset = glm::vec3(0.f);
}

Sequence Player::RunReturnSequence() {
  Ref<SceneObject> pivot = runPivot;
  Gun* gun = CurrentGun();
  if (!pivot) co_return;
  // Without a gun the duration is zero, and the pivot is back at rest after a single step.
  const float duration = gun ? gun->runBackAnimDuration : 0.f;
  // Starts from the pose the pivot really has, not from the gun's run offsets, because the run may
  // have been broken off halfway.
  const glm::vec3 euler = pivot->transform().localEulerAngles();
  // An angle of 350 is taken as -10, so the blend to zero turns back 10 degrees instead of almost
  // a full circle. 45 stays 45.
  rX = Signed(euler.x);
  rY = Signed(euler.y);
  rZ = Signed(euler.z);
  const glm::vec3 from = pivot->transform().localPosition();
  for (float elapsed = 0.f; elapsed <= duration && pivot; elapsed += world().time().deltaTime) {
    const float f = Fraction(elapsed, duration);
    runRotationOffset = math::Lerp(glm::vec3(rX, rY, rZ), glm::vec3(0.f), f);
    SetPose(pivot.get(), math::Lerp(from, glm::vec3(0.f), f), runRotationOffset);
    co_await nextFrame();
  }
  SetPose(pivot.get(), glm::vec3(0.f), glm::vec3(0.f));
}

// ---- the wall raise ----

void Player::WeaponUpDetected() {
  if (!IsMine()) return;
  // Set at once when the raise begins. WeaponDownDetected does not touch the flag itself but hands
  // its address to the sequence.
  isWallDetected = true;
  // Aiming is given up before the raise starts, so the weapon does not leave for the wall pose
  // while still in the aim state.
  if (aiming) LeaveAim();
  StartSequence(PivotRaiseSequence(weaponUpDownPivot, 0.f, weaponUpDetectedDuration, weaponUpPositionDetected,
                                   weaponUpRotationDetected, true));
}

void Player::WeaponDownDetected() {
  if (!IsMine()) return;
  // Uses the same pivot, duration and pose as the raise; only the direction flag differs, so the
  // two movements stay matched when the values are tuned.
  StartSequence(PivotRaiseSequence(weaponUpDownPivot, 0.f, weaponUpDetectedDuration, weaponUpPositionDetected,
                                   weaponUpRotationDetected, false, &isWallDetected));
}

}  // namespace bl
