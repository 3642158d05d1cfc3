// The door kick's view motion and the arrest animation of the owning client.
#include "platform/anim/Animator.h"
#include "platform/kits/CameraShaker.h"
#include "player/Gun.h"
#include "player/Player.h"
#include "player/TimedPose.h"

namespace bl {

namespace {
// The kicked view holds level this long before it comes back, and so does the raised weapon.
constexpr float kKickHold = 0.55f;
constexpr float kShakeDelay = 0.1f;
// The cuffing: the weapon comes back out after 2 s, the player moves again after 2.7 s.
constexpr float kArrestDraw = 2.f;
constexpr float kArrestEnd = 2.7f;
}  // namespace

void Player::KickDoorCam() {
  if (IsMine()) StartSequence(KickCameraSequence());
}

void Player::WeaponUp() {
  if (IsMine())
    StartSequence(PivotRaiseSequence(kickPivot, 0.f, weaponUpDuration, weaponUpPosition, weaponUpRotation, true));
}

Sequence Player::KickCameraSequence() {
  Transform* view = viewRoot ? &viewRoot->transform() : nullptr;
  const glm::quat saved = view ? view->localRotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
  cameraRotation = saved;
  // The angles as read back (0 to 360), so a view pitched up levels out the long way round.
  const glm::vec3 euler = view ? view->localEulerAngles() : glm::vec3(0.f);
  for (float elapsed = 0.f; elapsed <= camDuration; elapsed += world().time().deltaTime) {
    if (view) view->SetLocalEulerAngles(euler * (1.f - Fraction(elapsed, camDuration)));
    co_await nextFrame();
  }
  if (view) view->SetLocalEulerAngles(glm::vec3(0.f));
  Invoke("StartShake", kShakeDelay);
  StartSequence(CameraReturnSequence());
  StartSequence(
      PivotRaiseSequence(kickPivot, kKickHold, weaponUpDuration, weaponUpPosition, weaponUpRotation, false));
}

Sequence Player::CameraReturnSequence() {
  co_await seconds(kKickHold);
  Transform* view = viewRoot ? &viewRoot->transform() : nullptr;
  const glm::vec3 euler = math::EulerAngles(cameraRotation);
  for (float elapsed = 0.f; elapsed <= camDuration; elapsed += world().time().deltaTime) {
    if (view) view->SetLocalEulerAngles(euler * Fraction(elapsed, camDuration));
    co_await nextFrame();
  }
  kicking = false;
}

Sequence Player::PivotRaiseSequence(Ref<SceneObject> pivot, float wait, float duration, glm::vec3 position,
                                    glm::vec3 rotation, bool raise, bool* clearAtRest) {
  if (wait > 0.f) co_await seconds(wait);
  for (float elapsed = 0.f; elapsed <= duration; elapsed += world().time().deltaTime) {
    const float f = raise ? Fraction(elapsed, duration) : 1.f - Fraction(elapsed, duration);
    SetPose(pivot.get(), position * f, rotation * f);
    co_await nextFrame();
  }
  if (raise) {
    SetPose(pivot.get(), position, rotation);
  } else {
    SetPose(pivot.get(), glm::vec3(0.f), glm::vec3(0.f));
    if (clearAtRest) *clearAtRest = false;
  }
}

void Player::StartShake() {
  if (cameraShaker) cameraShaker->AddShake(kickShake, gameObject().transform().position());
}

void Player::KickFalse() { kicking = false; }

void Player::StartPlayerArrestAnimation() {
  HolsterWeapon();
  Invoke("UnHolsterWeapon", kArrestDraw);
  Invoke("ArrestFalse", kArrestEnd);
}

// The body's cuffing clip has no event of its own to end it, and while `arresting` holds the
// body is kept cuffing each frame: the end of the arrest gives the body back.
void Player::ArrestFalse() {
  arresting = false;
  CuffFalse();
}

void Player::CuffFalse() {
  if (!playerTpsAnim) return;
  playerTpsAnim->SetBool("cuff", false);
  playerTpsAnim->SetLayerWeight(1, 1.f);
}

}  // namespace bl
