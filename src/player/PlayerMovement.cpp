// Locomotion, stance, jumping, looking, peeking and footsteps of the owning client, and the
// third-person animation parameters every copy sets.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "core/Tags.h"
#include "effects/ImpactSelector.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/MathUtil.h"
#include "platform/input/Input.h"
#include "platform/kits/FloatingJoystick.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/Terrain.h"
#include "player/Gun.h"
#include "player/Player.h"

namespace bl {

namespace {
constexpr float kStandingHeight = 1.8f;
// Half of 1.8 is 0.9, so with the centre at 0.8 the capsule ends 0.1 below the body's origin.
// Changing one of the two values alone moves the soles and lifts or sinks the player.
constexpr float kStandingCenter = 0.8f;
constexpr float kStandingEye = 1.6f;
constexpr float kCrouchedEye = 1.3f;
constexpr float kLongFall = 3.5f;  // fallingTimer after 0.35 s in the air
constexpr float kFootstepVolume = 0.2f;
}  // namespace

// A player without a controller counts as airborne, so StatusFirstHalf reports NotGrounded for it.
bool Player::grounded() const { return characterController && characterController->isGrounded(); }

// ---- keys and buttons ----

void Player::KeyMap() {
  // The tests react to the press, not to a held key, so a toggle flips once per press. Unlike the
  // mobile handlers this method tests neither isAlive nor IsMine, so that is up to its caller.
  // canCrouch and canPeek are false while their sequences run, which keeps a second press from
  // starting a rival sequence on the same pivots.
  Input& in = Input::Of(world());
  if (in.GetKeyDown(KeyCode::Space)) RequestJump();
  if (in.GetKeyDown(KeyCode::C) && canCrouch) ToggleCrouch();
  if (in.GetMouseButtonDown(1)) ToggleAim();
  if (in.GetMouseButtonDown(0)) FirePressed();
  if (in.GetKeyDown(KeyCode::Q) && canPeek) PeekLeft();
  if (in.GetKeyDown(KeyCode::E) && canPeek) PeekRight();
  ReloadKeys();
  // The slot index is the digit minus one: key 3 calls ChangeWeapon(2).
  constexpr KeyCode kSlots[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4, KeyCode::Alpha5};
  for (int32_t i = 0; i < 5; ++i)
    if (in.GetKeyDown(kSlots[i])) ChangeWeapon(i);
  if (in.GetKeyDown(KeyCode::G)) ChemLightDrop();
  // F is the interaction key (HandleInteraction); it shouts when nothing is in view.
}

void Player::JumpMobile() { RequestJump(); }

// The mobile handlers do not pass through KeyMap, so they repeat its canCrouch or canPeek test and
// add the checks for life and ownership.
void Player::CrouchMobile() {
  if (isAlive && IsMine() && canCrouch) ToggleCrouch();
}

void Player::PeekLeftMobile() {
  if (isAlive && IsMine() && canPeek) PeekLeft();
}

void Player::PeekRightMobile() {
  if (isAlive && IsMine() && canPeek) PeekRight();
}

// Flips the run state whatever its name says, so a second call ends the run. Locomotion still
// treats the player as walking unless there is forward input, stamina, and no shot, peek or aim.
void Player::RunningTrue() { running = !running; }

// ---- locomotion ----

void Player::Locomotion() {
  // Turns this frame's input into one Move: input, gait, leg animation, speed ramp, direction
  // along the ground, then the vertical part. StatusFirstHalf depends on the isWalking computed
  // here and on the velocity this Move leaves behind.
  if (!characterController) return;
  World& w = world();
  const float dt = w.time().deltaTime;
  Input& in = Input::Of(w);
  horizontal = in.GetAxis("Horizontal");
  vertical = in.GetAxis("Vertical");
  // A deflected stick replaces both axes; at rest it leaves the axis values alone, so keyboard and
  // stick can be used side by side.
  if (moveStick)
    if (glm::vec2 stick = moveStick->Direction(); stick != glm::vec2(0.f)) {
      horizontal = stick.x;
      vertical = stick.y;
    }
  // Running changes the status, the poses and the animations, not the speed cap.
  isWalking = shooting || peekingRight || peekingLeft || aiming || vertical <= 0.f || !running || stamina <= 0.f;

  // The first-person legs are hidden while crouched. SetActive is called only when the state
  // really changes.
  if (legs) {
    if (isCrouching && legs->activeSelf()) legs->SetActive(false);
    if (!isCrouching && !legs->activeSelf()) legs->SetActive(true);
  }
  // Read once before Move, so the animation, the moving flag, the jump and the fall all work from
  // the same answer in this frame.
  const bool onGround = grounded();
  if (legsAnim) {
    if (onGround) {
      legsAnim->SetBool("kick", false);
      legsAnim->SetBool("jump", false);
      // This test is looser than isWalking: a player who aims while running forward keeps the run
      // animation on the legs although the status is Walking.
      if (running && vertical > 0.f) {
        legsAnim->SetBool("run", true);
        legsAnim->SetFloat("hInput", horizontal);
        legsAnim->SetFloat("vInput", vertical);
      } else if (isWalking && !isCrouching) {
        legsAnim->SetBool("walk", true);
        legsAnim->SetBool("run", false);
        legsAnim->SetFloat("hInput", horizontal);
        legsAnim->SetFloat("vInput", vertical);
      }
    } else {
      legsAnim->SetBool("jump", true);
    }
  }

  if (horizontal != 0.f || vertical != 0.f)
    currentSpeed += speedGain * dt;
  else if (currentSpeed > 0.f)
    currentSpeed -= 10.f * dt;  // may end a little below zero
  // Crouching, peeking and reloading lower speed, and this cap takes effect in the same frame
  // without braking. The decay above matters only for the next start: with no input the direction
  // is zero, so the body stops sideways at once, and a quick restart begins from whatever speed is
  // left.
  if (currentSpeed >= speed) currentSpeed = speed;

  // Airborne never counts as moving, which keeps footsteps silent during a jump.
  moving = glm::length(characterController->velocity()) > 0.f && onGround;

  inputVector = {horizontal, vertical};
  // Stops diagonal keys from being faster: (1, 1) becomes about (0.71, 0.71). Shorter vectors keep
  // their length, which matters in the air, where a half-deflected stick gives half the speed.
  if (glm::dot(inputVector, inputVector) > 1.f) inputVector = glm::normalize(inputVector);
  Transform& body = gameObject().transform();
  glm::vec3 desired = body.forward() * inputVector.y + body.right() * inputVector.x;

  // On ground the direction follows the surface and keeps full length, so any deflection
  // moves at the full ramped speed. The cast starts at the capsule's centre: the body's origin
  // is just above the soles, where the sphere already overlaps the floor and a sweep does not
  // report what it starts in.
  auto& physics = PhysicsWorld::Of(w);
  // The sweep is half the capsule's height long. Standing, that is 0.9 down from a centre at 0.8,
  // so the sphere's centre ends 0.1 below the origin and ground just under the soles is still
  // found. Without a hit the flat direction is used as it is.
  if (auto hit = physics.SphereCast(body.TransformPoint(characterController->center), characterController->radius,
                                    {0.f, -1.f, 0.f},
                                    characterController->height / 2.f,
                                    static_cast<LayerMask>(groundMask))) {
    glm::vec3 n = hit->normal;
    // Removes the part of the direction that points into or out of the surface. With no input, or
    // straight into the normal, nothing is left, and the length test then avoids normalising a
    // zero vector.
    glm::vec3 projected = desired - n * glm::dot(desired, n);
    desired = glm::length(projected) > 1e-6f ? glm::normalize(projected) : glm::vec3(0.f);
  }
  // Only x and z are taken from the projected direction; y belongs to the jump and gravity code
  // below. On a 45 degree slope walked straight up, the horizontal part is therefore about 0.71 of
  // currentSpeed.
  moveDirection.x = desired.x * currentSpeed;
  moveDirection.z = desired.z * currentSpeed;

  if (onGround) {
    // Replaces the fall speed gathered in the air with a steady downward push, which keeps the
    // controller in contact with the floor on the way downhill.
    moveDirection.y = -stickToGroundForce;
    // RequestJump only sets this flag, and it is used up here. It stays set while airborne, so a
    // request accepted in mid-air takes effect on the first grounded frame. The jump speed must be
    // written after the downward push, which would otherwise cancel it.
    if (jumpButtonPressed) {
      jumpButtonPressed = false;
      moveDirection.y = jumpSpeed;
    }
  } else {
    // Counts ten per second. It is not cleared on touching ground here, because StatusReactions
    // still has to read how long the fall was; WeaponSway and HeadBob use it for their tilt.
    fallingTimer += 10.f * dt;
    // Gravity is an acceleration: this dt makes it a change of velocity, and the dt in Move turns
    // velocity into distance.
    moveDirection += physics.gravity() * gravityMultiplier * dt;
  }
  characterController->Move(moveDirection * dt);
}

void Player::StatusFirstHalf() {
  // The order of the tests sets the priority: air first, then standing still, crouching, walking
  // and running. So a crouched player who does not move is NotMoving, not Crouching.
  const bool onGround = grounded();
  if (onGround) {
    glm::vec3 vel = characterController ? characterController->velocity() : glm::vec3(0.f);
    // Compares the squared speed, so the threshold is about 0.32 units per second, not 0.1.
    if (glm::dot(vel, vel) < 0.1f)
      movementStatus = PlayerMoveStatus::NotMoving;
    else if (isCrouching)
      movementStatus = PlayerMoveStatus::Crouching;
    else if (isWalking)
      movementStatus = PlayerMoveStatus::Walking;
    else
      movementStatus = PlayerMoveStatus::Running;
  } else {
    movementStatus = PlayerMoveStatus::NotGrounded;
  }
  previouslyGrounded = onGround;
}

void Player::StatusReactions() {
  // Works on changes only: movementStatus is the new state, currentStatus the one last handled. It
  // has to run after StatusFirstHalf, and after input that may start a reload, to see the
  // Reloading status that StartReloading sets.
  if (movementStatus == currentStatus) return;
  if (currentStatus == PlayerMoveStatus::Running) {
    // The flag has to be raised before StopRun: RunSequence watches it to end itself, and
    // otherwise both sequences would write the run pivot.
    runInterrupted = true;
    StopRun();
  }
  if (currentStatus == PlayerMoveStatus::NotGrounded) {
    // The length of the fall is read before the timer is cleared. A fall of 0.3 s gives 3.0 and no
    // dip, one of 0.5 s gives 5.0 and starts it.
    if (fallingTimer > kLongFall) StartSequence(LandingSequence());
    fallingTimer = 0.f;
  }
  // While reloading the run pose is held back. The status still becomes Running here, so no later
  // change would start the pose; ReloadFalse does that when the reload ends.
  if (movementStatus == PlayerMoveStatus::Running && !reloading) Run();
  currentStatus = movementStatus;
}

// ---- jump, landing, crouch ----

void Player::RequestJump() {
  // Crouching blocks the jump, and isJumping blocks a second request before the first is over.
  if (isJumping || isCrouching) return;
  isJumping = true;
  jumpButtonPressed = true;
  // Nothing refuses a jump for lack of stamina: with 10 left the value becomes -5, and Locomotion
  // then treats the player as walking until it is above zero.
  stamina -= 15.f;
  if (aiming) LeaveAim();
}

Sequence Player::LandingSequence() {
  // Dips the view by 0.6 and the weapon by 0.03, then brings both back. Each half lasts
  // fallDuration, so the whole takes twice that.
  for (int half = 0; half < 2; ++half) {
    glm::vec3 from = half == 0 ? glm::vec3(0.f) : glm::vec3(0.f, -0.6f, 0.f);
    glm::vec3 to = half == 0 ? glm::vec3(0.f, -0.6f, 0.f) : glm::vec3(0.f);
    glm::vec3 gunFrom = half == 0 ? glm::vec3(0.f) : glm::vec3(0.f, -0.03f, 0.f);
    glm::vec3 gunTo = half == 0 ? glm::vec3(0.f, -0.03f, 0.f) : glm::vec3(0.f);
    for (float elapsed = 0.f; elapsed <= fallDuration; elapsed += world().time().deltaTime) {
      // A zero duration gives a fraction of 1 at once instead of a division by zero; each half
      // still takes at least one frame.
      float f = fallDuration > 0.f ? std::clamp(elapsed / fallDuration, 0.f, 1.f) : 1.f;
      if (fallPivot) fallPivot->transform().SetLocalPosition(glm::mix(from, to, f));
      // The gun is looked up again each frame because the weapon may change during the dip.
      if (Gun* gun = CurrentGun(); gun && gun->weaponPivot)
        gun->weaponPivot->transform().SetLocalPosition(glm::mix(gunFrom, gunTo, f));
      co_await nextFrame();
    }
  }
  // The loop can end short of its target: with a duration of 0.1 and frames of 0.03 the last
  // fraction is 0.9. The exact rest position is therefore set here.
  if (fallPivot) fallPivot->transform().SetLocalPosition(glm::vec3(0.f));
  if (Gun* gun = CurrentGun(); gun && gun->weaponPivot) gun->weaponPivot->transform().SetLocalPosition(glm::vec3(0.f));
  isJumping = false;
}

void Player::ToggleCrouch() {
  // Callers test canCrouch first. The capsule and the speed change at once, while the eye height
  // glides in EyeHeightSequence.
  if (isCrouching) {
    speed = walkSpeed;
    if (characterController) {
      characterController->height = kStandingHeight;
      characterController->center = {0.f, kStandingCenter, 0.f};
    }
    StartSequence(EyeHeightSequence(kCrouchedEye, kStandingEye));
  } else {
    speed = crouchSpeed;
    if (characterController) {
      // Height and centre change as a pair to keep the soles in place. Matching the standing
      // capsule means crouchCenter is half of crouchHeight minus 0.1, for example 0.5 for a height
      // of 1.2.
      characterController->height = crouchHeight;
      characterController->center = {0.f, crouchCenter, 0.f};
    }
    StartSequence(EyeHeightSequence(kStandingEye, kCrouchedEye));
  }
  isCrouching = !isCrouching;
}

Sequence Player::EyeHeightSequence(float from, float to) {
  // Closed until the glide ends, because two of these sequences would pull viewRoot to different
  // heights.
  canCrouch = false;
  for (float elapsed = 0.f; elapsed <= crouchDuration; elapsed += world().time().deltaTime) {
    float f = crouchDuration > 0.f ? std::clamp(elapsed / crouchDuration, 0.f, 1.f) : 1.f;
    if (viewRoot) viewRoot->transform().SetLocalPosition({0.f, from + (to - from) * f, 0.f});
    co_await nextFrame();
  }
  if (viewRoot) viewRoot->transform().SetLocalPosition({0.f, to, 0.f});
  canCrouch = true;
}

// ---- look ----

void Player::Look() {
  Input& in = Input::Of(world());
  // The raw axis values are kept for WeaponSway, which scales them with the gun's own amounts;
  // only the copies are scaled by sensitivity.
  x = swayX = in.GetAxis("Mouse Y");
  y = swayY = in.GetAxis("Mouse X");
  float s = (aiming ? aimSensitivity : sensitivity) * world().time().deltaTime * sensitivityMultiplier;
  x *= s;
  y *= s;
  // Pitch is accumulated in a member and clamped there, because angles read back from a transform
  // wrap at 360. The two limits differ, so looking up and down can have different ranges.
  xRotation = std::clamp(xRotation - x, -xClampNegative, xClamp);
  if (viewRoot) viewRoot->transform().SetLocalEulerAngles({xRotation, 0.f, 0.f});
  Transform& body = gameObject().transform();
  // Yaw turns the whole body and pitch only viewRoot, so body.forward(), which Locomotion steers
  // by, stays level when the player looks up or down.
  body.SetRotation(body.rotation() * glm::angleAxis(glm::radians(y), glm::vec3(0.f, 1.f, 0.f)));
}

void Player::UnderDoorCameraLook() {
  World& w = world();
  Input& in = Input::Of(w);
  const float dt = w.time().deltaTime;
  // The first finger to land on the right half of the screen is claimed until it lifts; -1 means
  // none. Other fingers are ignored meanwhile, and the claimed one may slide across the middle.
  for (const Touch& t : in.touches()) {
    switch (t.phase) {
      case TouchPhase::Began:
        if (t.position.x > halfScreenWidth && rightFingerId == -1) {
          rightFingerId = t.fingerId;
          lastMousePosition = currentMousePosition;
          lookInput = {0.f, 0.f};
        }
        break;
      case TouchPhase::Moved:
        if (t.fingerId == rightFingerId) {
          currentMousePosition = {t.position.x, t.position.y, 0.f};
          swayX = t.deltaPosition.y;
          swayY = t.deltaPosition.x;
          lookInput = t.deltaPosition * sensitivity * dt * sensitivityMultiplier;
        }
        break;
      case TouchPhase::Stationary:
        // A resting finger has to clear the input, or the last drag would go on turning the
        // camera.
        if (t.fingerId == rightFingerId) lookInput = {0.f, 0.f};
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        if (t.fingerId == rightFingerId) {
          // lookInput may keep its last value here, since the sum below leaves it out while no
          // finger is claimed.
          rightFingerId = -1;
          swayX = swayY = 0.f;
          lastMousePosition = currentMousePosition;
        }
        break;
    }
  }
  // The mouse turns it too, scaled once as the normal look is.
  const float mouse = in.GetAxis("Mouse X") * sensitivity * dt * sensitivityMultiplier;
  if (rightFingerId == -1 && mouse == 0.f) return;
  // The touch delta is scaled twice on purpose: the under-door camera turns slowly.
  udcY = (rightFingerId == -1 ? 0.f : lookInput.x * sensitivity * dt * sensitivityMultiplier) + mouse;
  if (viewRoot) viewRoot->transform().SetLocalEulerAngles({xRotation, 0.f, 0.f});
  // The sum itself is clamped, so dragging on past the limit stores nothing and turning back
  // responds at once.
  udcYRotation = std::clamp(udcYRotation + udcY, -yClamp, yClamp);
  if (GameManager* gm = manager(); gm && gm->udcCameraObject)
    gm->udcCameraObject->transform().SetLocalEulerAngles({0.f, udcYRotation, 0.f});
}

// ---- peek ----

void Player::PeekLeft() {
  // Peeking left while already left returns to the centre. Otherwise the start pose depends on the
  // side: with a peekAngle of 15 the roll runs from 0 to 15 from the centre, and from -15 to 15
  // when the player was peeking right.
  if (peekingLeft) {
    speed = walkSpeed;
    peekSequence_ = StartSequence(CentreSequence(true));
    return;
  }
  speed = peekSpeed;
  // From the right it goes straight across.
  float a0 = peekingRight ? -peekAngle : 0.f;
  float c0 = peekingRight ? -cameraPeekAngle : 0.f;
  peekSequence_ = StartSequence(PeekSequence(true, a0, c0));
}

void Player::PeekRight() {
  if (peekingRight) {
    speed = walkSpeed;
    peekSequence_ = StartSequence(CentreSequence(false));
    return;
  }
  speed = peekSpeed;
  float a0 = peekingLeft ? peekAngle : 0.f;
  float c0 = peekingLeft ? cameraPeekAngle : 0.f;
  peekSequence_ = StartSequence(PeekSequence(false, a0, c0));
}

void Player::ReturnPeekToCentre() {
  // Unlike the peek keys this does not wait for canPeek, so it may interrupt a peek under way. The
  // old sequence must be stopped first, or both would write the same pivots. CentreSequence then
  // sets canPeek again, which the stopped one no longer can.
  if (peekingLeft) {
    speed = walkSpeed;
    StopSequence(peekSequence_);
    peekSequence_ = StartSequence(CentreSequence(true));
  } else if (peekingRight) {
    speed = walkSpeed;
    StopSequence(peekSequence_);
    peekSequence_ = StartSequence(CentreSequence(false));
  }
}

void Player::ApplyPeek(float roll, float cameraRoll, float offset) {
  // The one place that poses the peek, so body roll, camera roll and sideways shift stay in step.
  // A pivot that is not set is skipped.
  finalRotation = {0.f, 0.f, roll};
  cFinalRotation = {0.f, 0.f, cameraRoll};
  if (peekPivot) peekPivot->transform().SetLocalEulerAngles(finalRotation);
  if (cameraPeekPivot) cameraPeekPivot->transform().SetLocalEulerAngles(cFinalRotation);
  if (cameraRoot) cameraRoot->transform().SetLocalPosition({offset, 0.f, 0.f});
}

Sequence Player::PeekSequence(bool left, float a0, float c0) {
  // Left rolls towards +peekAngle and moves the camera to -peekDistance; right is the mirror.
  const float sign = left ? 1.f : -1.f;
  // The flags change at the start of the movement, so isWalking and the sway limits treat the
  // player as peeking from the first frame.
  peekingLeft = left;
  peekingRight = !left;
  canPeek = false;
  // A start roll of 0 stands for the centre. Otherwise the camera starts at the other side's
  // offset: going left with a peekDistance of 0.2, from +0.2 to -0.2.
  const float x0 = a0 == 0.f ? 0.f : sign * peekDistance;
  const float angle = sign * peekAngle, cameraAngle = sign * cameraPeekAngle, offset = -sign * peekDistance;
  float roll = a0, cameraRoll = c0;
  for (float elapsed = 0.f; elapsed <= peekDuration; elapsed += world().time().deltaTime) {
    float k = peekCurve.Evaluate(peekDuration > 0.f ? elapsed / peekDuration : 1.f);
    // Clamped so that a curve that overshoots cannot push the pose past its end.
    float kc = std::clamp(k, 0.f, 1.f);
    roll = a0 + (angle - a0) * kc;
    cameraRoll = c0 + (cameraAngle - c0) * kc;
    ApplyPeek(roll, cameraRoll, x0 + (offset - x0) * kc);
    co_await nextFrame();
  }
  canPeek = true;
  ApplyPeek(roll, cameraRoll, offset);
}

Sequence Player::CentreSequence(bool left) {
  const float sign = left ? 1.f : -1.f;
  // The parameter names the side being left, because the flags that told it are cleared here. The
  // same curve as in PeekSequence then scales the full pose of that side down to zero.
  peekingLeft = peekingRight = false;
  canPeek = false;
  const float a0 = sign * peekAngle, c0 = sign * cameraPeekAngle, x0 = -sign * peekDistance;
  for (float elapsed = 0.f; elapsed <= peekDuration; elapsed += world().time().deltaTime) {
    float k = std::clamp(peekCurve.Evaluate(peekDuration > 0.f ? elapsed / peekDuration : 1.f), 0.f, 1.f);
    ApplyPeek(a0 * (1.f - k), c0 * (1.f - k), x0 * (1.f - k));
    co_await nextFrame();
  }
  ApplyPeek(0.f, 0.f, 0.f);
  canPeek = true;
}

// ---- the third-person body ----

void Player::AimPointOfBody() {
  if (!rigTarget) return;
  Camera* cam = mainCam ? mainCam.get() : Camera::Main(world());
  if (!cam) return;
  // Aims the body at whatever lies under the middle of the screen. When the ray meets nothing
  // within 1000 units, as towards the sky, the last point hit is used so the pose does not jump.
  Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0.f});
  if (auto hit = PhysicsWorld::Of(world()).Raycast(ray.origin, ray.direction, 1000.f,
                                                     static_cast<LayerMask>(shootableMask))) {
    rigTarget->transform().SetPosition(hit->point);
    lastRigTargetPosition = hit->point;
  } else {
    rigTarget->transform().SetPosition(lastRigTargetPosition);
  }
}

void Player::ThirdPersonParameters() {
  if (!playerTpsAnim) return;
  // An arrested body shows only the cuffed pose: layer 1 is faded out and the other parameters
  // keep their last values.
  if (arresting) {
    playerTpsAnim->SetLayerWeight(1, 0.f);
    playerTpsAnim->SetBool("cuff", true);
    return;
  }
  const float k = world().time().deltaTime * hvMultiplier;
  // Closes a part of the gap to the input each frame: with dt 0.02 and a multiplier of 5 that is a
  // tenth, so 0 goes to 0.1, then 0.19 on the way to 1. The clamped factor keeps a long frame from
  // overshooting.
  h = std::clamp(h + (horizontal - h) * std::clamp(k, 0.f, 1.f), -1.f, 1.f);
  v = std::clamp(v + (vertical - v) * std::clamp(k, 0.f, 1.f), -1.f, 1.f);
  playerTpsAnim->SetFloat("hInput", h);
  playerTpsAnim->SetFloat("vInput", v);
  playerTpsAnim->SetBool("shoot", !canShoot);
  playerTpsAnim->SetBool("reload", reloading);
  playerTpsAnim->SetBool("kick", kicking);
  playerTpsAnim->SetBool("cuff", false);
}

// ---- footsteps ----

void Player::FootRay() {
  // The ray reaches half a unit below the collider's half height, so 1.4 for an extent of 0.9. The
  // hit is stored because FootstepClipsHere uses it again.
  float length = 0.5f;
  if (PlayerCollider) length += PlayerCollider->bounds().extents().y;
  terrainHit = PhysicsWorld::Of(world()).Raycast(gameObject().transform().position(), {0.f, -1.f, 0.f}, length);
  isOnTerrain = terrainHit && terrainHit->collider && terrainHit->gameObject().CompareTag(tags::kTerrain);
}

void Player::ChooseFootstepClip() {
  // When there is nothing to pick, the previous clip stays.
  if (const std::string* clip = PickOne(FootstepClipsHere())) currentFootStepClip = *clip;
}

void Player::FootRayAndFootsteps() {
  // Cast even when no step follows, so the stored ground is up to date on each call.
  FootRay();
  if (!grounded() || !moving || !characterController) return;
  // Steps follow distance, not time: at 4 units per second and a modifier of 0.5 the sum grows by
  // 2 a second, a step about every half second.
  distanceCovered += glm::length(characterController->velocity()) * world().time().deltaTime * modifier;
  if (distanceCovered <= 1.f) return;
  // The clip must be chosen before the call is sent, since FootStepSoundNetwork does not choose
  // one on the owner's copy.
  ChooseFootstepClip();
  FootStepSoundRPC(kFootstepVolume);
  distanceCovered = 0.f;
}

const std::vector<std::string>& Player::FootstepClipsHere() {
  if (isOnTerrain && terrain) {
    // A terrain the loader found broken has no cells and reads nothing.
    if (!terrain->CellAt(gameObject().transform().position(), posX, posZ)) posX = posZ = -1;
    if (textureValues.size() < 7) textureValues.resize(7, 0.f);
    // A terrain with fewer layers reads nothing on the missing ones.
    for (int layer = 0; layer < 7; ++layer)
      textureValues[static_cast<size_t>(layer)] =
          layer < terrain->alphamapLayers ? terrain->GetAlphamapWeight(posX, posZ, layer) : 0.f;
    // The first layer with any weight decides, not the strongest: 0.05 on layer 0 beats 0.95 on
    // layer 2. Layers 5 and 6 have no sound of their own and fall through to concrete.
    if (textureValues[0] > 0.f) return leafFootStepClips;
    if (textureValues[1] > 0.f) return concreteFootStepClips;
    if (textureValues[2] > 0.f || textureValues[3] > 0.f) return grassFootStepClip;
    if (textureValues[4] > 0.f) return sandFootStepClip;
    return concreteFootStepClips;
  }
  // Off the terrain the object underfoot names its surface; without a selector or a hit, concrete
  // is the default.
  if (terrainHit && terrainHit->collider)
    if (auto* selector = terrainHit->gameObject().GetComponent<ImpactSelector>()) {
      switch (selector->Footstep()) {
        case ImpactSelector::FootstepSurface::Wood: return woodFootStepClips;
        case ImpactSelector::FootstepSurface::Metal: return metalFootStepClip;
        case ImpactSelector::FootstepSurface::Concrete: return concreteFootStepClips;
      }
    }
  return concreteFootStepClips;
}

// Only the volume travels, so copies may play different clips for the same step.
void Player::FootStepSoundRPC(float volume) { rpc::Send<BL_CALL(Player, FootStepSoundNetwork)>(view(), volume); }

void Player::FootStepSoundNetwork(float volume) {
  if (!footStepAudioSource) return;
  // Only the owner chooses its clip; a remote copy picks one for the ground under itself.
  if (!IsMine()) {
    FootRay();
    ChooseFootstepClip();
  }
  // Empty as long as no clip has been picked.
  if (currentFootStepClip.empty()) return;
  footStepAudioSource->PlayOneShot(currentFootStepClip, volume);
}

}  // namespace bl
