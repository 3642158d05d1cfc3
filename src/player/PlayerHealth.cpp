// Damage, death, the blood overlay and the bleeding vignette.
#include <algorithm>
#include <limits>
#include <string>

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"
#include "platform/kits/CameraShaker.h"
#include "platform/physics/CharacterController.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "player/Player.h"

namespace bl {

// The owner's client decides its character's wounds and death; the copies on the other clients
// die when the owner reports it, so every client agrees on who is alive.
void Player::TakeDamage(int32_t damage) {
  if (!isAlive || !IsMine()) return;
  if (damage < 0) {  // health never rises; only the console can ask for this
    log::Warn("Player on \"{}\": TakeDamage needs 0 or more points, not {}; nothing happens.", gameObject().path(),
              damage);
    return;
  }
  const glm::vec3 body = gameObject().transform().position();
  if (cameraShaker) cameraShaker->AddShake(damageShakeParams, body);
  if (heavyVest) damage = static_cast<int32_t>(heavyVestDamagePercentage / 100.f * static_cast<float>(damage));
  health = static_cast<int32_t>(std::max<int64_t>(int64_t{health} - damage, std::numeric_limits<int32_t>::min()));
  // The killing hit may leave a negative number; the next frame's clamp does not rewrite it.
  if (healthText) healthText->text = std::to_string(health);
  SyncHealthRPC();
  if (bloodEffect) bloodEffect->color.a = 1.f;
  StartSequence(BloodFade());
  if (health > 0) {
    // A wound that gets through bleeds until the syringe stops it.
    if (damage > 0 && !bleeding) {
      bleeding = true;
      StartSequence(VignetteRise());
    }
    return;
  }

  Die();
  SyncPlayerCountRPC();
}

void Player::Die() {
  isAlive = false;
  if (characterController) characterController->SetEnabled(false);
  if (playerTpsAnim) {
    playerTpsAnim->SetLayerWeight(1, 0.f);
    playerTpsAnim->SetBool("dead", true);
  }
  if (GameManager* gm = manager()) gm->CountLivingPlayers();
}

void Player::DeathPresentation() {
  if (playerTpsAnim) playerTpsAnim->SetBool("dead", true);
  doOnce = false;
  if (legs) legs->SetActive(false);
  if (characterController) characterController->SetEnabled(false);
  if (currentWeapon) currentWeapon->SetActive(false);
  if (deathPanel && !gameOverPanelActive) deathPanel->SetActive(true);
}

Sequence Player::BloodFade() {
  // Every hit runs its own fade; the latest write of the frame wins.
  for (float elapsed = 0.f; elapsed <= bloodEffectTime; elapsed += world().time().deltaTime) {
    float k = bloodEffectCurve.Evaluate(bloodEffectTime > 0.f ? elapsed / bloodEffectTime : 1.f);
    if (bloodEffect) bloodEffect->color.a = math::Lerp(1.f, 0.f, k);
    co_await nextFrame();
  }
  if (bloodEffect) bloodEffect->color.a = 0.f;
}

void Player::SyncPlayerCountRPC() {
  GameManager* gm = manager();
  if (gm) rpc::Send<BL_CALL(Player, SyncPlayerCountNetwork)>(view(), gm->noOfPlayers);
}

// The owner reports its character's death with its own count. Each client counts for itself
// instead: a count sent before a departure or another death arrived would undo them.
void Player::SyncPlayerCountNetwork(int32_t) {
  if (isAlive && !IsMine()) Die();
}

void Player::SyncHealthRPC() { rpc::Send<BL_CALL(Player, SyncHealthNetwork)>(view(), health); }

// Only the owner's copy takes hits; the others show what it reports.
void Player::SyncHealthNetwork(int32_t value) {
  if (!IsMine()) health = value;
}

void Player::ShakeCameraOnBulletPassBy() {
  if (cameraShaker) cameraShaker->AddShake(bulletShakeParams, gameObject().transform().position());
}

void Player::StopBleeding() {
  bleeding = false;
  StartSequence(VignetteReturn());
}

void Player::DeActivateGasPostEffects() {
  if (GameManager* gm = manager()) gm->DisableGasPostEffects();
}

Sequence Player::VignetteRise() {
  constexpr float kDuration = 10.f;
  if (!postProcessVolume) co_return;
  Ref<PostProcessVolume> volume = postProcessVolume;
  for (float elapsed = 0.f; elapsed <= kDuration && bleeding; elapsed += world().time().deltaTime) {
    if (!volume) co_return;
    volume->vignetteIntensity = math::Lerp(0.3f, 0.7f, elapsed / kDuration);
    co_await nextFrame();
  }
}

Sequence Player::VignetteReturn() {
  constexpr float kDuration = 0.6f;
  if (!postProcessVolume) co_return;
  Ref<PostProcessVolume> volume = postProcessVolume;
  const float a = volume->vignetteIntensity;
  for (float elapsed = 0.f; elapsed <= kDuration; elapsed += world().time().deltaTime) {
    if (!volume) co_return;
    volume->vignetteIntensity = math::Lerp(a, 0.f, elapsed / kDuration);
    co_await nextFrame();
  }
  if (volume) volume->vignetteIntensity = 0.f;
}

}  // namespace bl
