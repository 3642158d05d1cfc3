// Personal gear and what the character carries besides guns: head gear, jacket and vest,
// the flashlight, night vision with its battery, grenades, the syringe and chem lights.
#include <glm/geometric.hpp>

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "core/StartUpInventory.h"
#include "core/ThrownObject.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/kits/CameraShaker.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "player/Gun.h"
#include "player/Player.h"

namespace bl {

namespace {
constexpr float kThrowRayLength = 500.f;
constexpr float kTouchThrowTime = 1.3f;       // a touch throw blocks the next one this long
constexpr float kThrowFlagsTime = 0.1f;       // the touch throw's animation flags then fall back
constexpr float kChemLightCooldown = 0.5f;
}  // namespace

// ---- gear at creation ----

void Player::ApplyGear() {
  const StartUpInventory* record = loadout();
  bool hasGasMask = record && record->gasMask;
  bool hasAntiFlash = record && record->antiFlash;
  auto show = [](Ref<SceneObject>& o, bool on) {
    if (o) o->SetActive(on);
  };
  show(gasMaskObject, hasGasMask);
  show(antiFlashObject, !hasGasMask && hasAntiFlash);
  show(nvgObject, !hasGasMask && !hasAntiFlash);
  bool jacket = record && record->combatJacket;
  show(combatJacket, jacket);
  show(fatigueJacket, !jacket);
  bool armour = record && record->heavyArmor;
  show(heavyVestObject, armour);
  show(lightvestObject, !armour);
  // Anti-flash wins when both are stored.
  antiFlash = hasAntiFlash;
  gasMask = !hasAntiFlash && hasGasMask;
  nvg = !hasAntiFlash && !hasGasMask;
  heavyVest = armour;
}

// ---- flashlight and night vision ----

void Player::ToggleFlashLight() {
  Gun* gun = CurrentGun();
  if (!isAlive || !IsMine() || !gun || !gun->flashLight || !gun->flashLight->activeSelf()) return;
  FlashLightRPC();
}

void Player::FlashLightRPC() { rpc::Send<BL_CALL(Player, FlashLightNetwork)>(view()); }

void Player::FlashLightNetwork() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  if (gun->spotLight) gun->spotLight->SetEnabled(!gun->lightActive);
  gun->lightActive = !gun->lightActive;
}

void Player::NightVision() {
  if (GameManager* gm = manager()) {
    if (!isNvActive && canActivateNV)
      gm->ActivateNVGPostEffects();
    else
      gm->DisableNVGPostEffects();
  }
  isNvActive = !isNvActive;
}

void Player::NightVisionBattery() {
  if (!isNvActive) return;
  nvBattery -= world().time().deltaTime * nvDepletion;
  if (nvImage) nvImage->SetFillAmount(nvBattery / 100.f);
  if (nvBattery <= 0.f) {
    NightVision();
    canActivateNV = false;  // the battery never recharges
  }
}

// ---- grenades ----

void Player::ThrowByKey() {
  Gun* gun = CurrentGun();
  if (!gun || isWallDetected || holster || gun->grenadeCount <= 0) return;
  gun->grenadeCount -= 1;
  if (flashtext) flashtext->text = std::to_string(gun->grenadeCount);
  if (gun->armsAnim) gun->armsAnim->SetTrigger("ready");
  if (playerTpsAnim) playerTpsAnim->SetTrigger("grenadeThrow");
}

void Player::ThrowByTouch() {
  Gun* gun = CurrentGun();
  if (!gun || isWallDetected || holster || gun->grenadeCount <= 0 || throwing) return;
  throwing = true;
  gun->grenadeCount -= 1;
  if (flashtext) flashtext->text = std::to_string(gun->grenadeCount);
  SetArmsAndWeapon("throw", true);
  if (playerTpsAnim) playerTpsAnim->SetBool("grenadeThrow", true);
  Invoke("ThrowFlagsFalse", kThrowFlagsTime);
  Invoke("ThrowingFalse", kTouchThrowTime);
}

void Player::ThrowFlagsFalse() {
  SetArmsAndWeapon("throw", false);
  if (playerTpsAnim) playerTpsAnim->SetBool("grenadeThrow", false);
}

void Player::ThrowingFalse() { throwing = false; }

void Player::ThrowGrenade() {
  Gun* gun = CurrentGun();
  if (!IsMine() || !gun || !gun->point) return;
  auto* service = net::NetworkService::Of(world());
  if (gun->grenade.empty() || !service) {
    log::Debug("Player \"{}\": the grenade entry \"{}\" has nothing to throw.", gameObject().path(), gun->gunName);
    return;
  }
  Transform* camera = worldCamera ? &worldCamera->gameObject().transform() : nullptr;
  const glm::vec3 from = gun->point->transform().position();
  const glm::quat facing = camera ? camera->rotation() : gameObject().transform().rotation();
  SceneObject* thrown = service->Instantiate(gun->grenade, from, facing);
  if (!thrown) return;
  // Towards what the view is on, or straight along the view into the open.
  glm::vec3 direction = facing * glm::vec3(0.f, 0.f, 1.f);
  if (camera)
    if (auto hit = PhysicsWorld::Of(world()).Raycast(camera->position(), camera->forward(), kThrowRayLength);
        hit && glm::distance(hit->point, from) > 1e-4f)
      direction = glm::normalize(hit->point - from);
  // Every copy gets the same push and flies on its own physics from there.
  const glm::vec3 impulse = direction * gun->throwForce + gameObject().transform().up() * gun->throwUpwardForce;
  if (auto* grenade = thrown->GetComponent<ThrownObject>()) grenade->LaunchRPC(impulse);
}

void Player::GrenadeSetTrue() {
  if (Gun* gun = CurrentGun(); gun && gun->currentGrenade) gun->currentGrenade->SetActive(true);
}

void Player::GrenadeSetFalse() {
  if (Gun* gun = CurrentGun(); gun && gun->currentGrenade) gun->currentGrenade->SetActive(false);
}

void Player::CheckGrenadeCount() {
  // The last grenade thrown, back to the weapon held before.
  if (Gun* gun = CurrentGun(); gun && gun->grenadeCount <= 0) ChangeWeapon(lastIndex);
}

// ---- the syringe ----

void Player::SyringrAnimFalse() { SetArmsAndWeapon("use", false); }

void Player::ChangeHeal() {
  SetArmsAndWeapon("use", false);
  ChangeWeapon(lastIndex);
}

// ---- chem lights ----

void Player::ChemLightDrop() {
  if (!canDropCamLight) return;
  auto* library = world().GetService<TemplateLibrary>();
  if (camLight.empty() || !library || !library->Has(camLight)) {
    log::Warn("Player \"{}\" has no chem-light template \"{}\" to drop.", gameObject().path(), camLight);
    return;
  }
  canDropCamLight = false;
  // A local light only, left where it fell for the rest of the level.
  SceneObject* light = library->Create(camLight);
  if (light) light->transform().SetPosition(gameObject().transform().position());
  Invoke("CanDropCamLightTrue", kChemLightCooldown);
}

void Player::CanDropCamLightTrue() { canDropCamLight = true; }

// ---- grenade effects ----

void Player::HitByGrenade(GrenadeType type, glm::vec3 source) {
  // Every client shakes its copy; only the owner's screen takes the effect.
  auto shake = [&](const BounceShakeParams& params) {
    if (cameraShaker) cameraShaker->AddShake(params, source);
  };
  if (type == GrenadeType::flash) {
    shake(grenadeShakeParams);
    if (antiFlash) return;
    shake(flashShake);
    if (IsMine()) PlayFlashEffect();
  } else {
    if (gasMask) return;
    shake(gasShake);
    if (IsMine()) PlayGasEffects();
  }
}

void Player::PlayFlashEffect() {
  if (GameManager* gm = manager()) gm->ActivateFlashPostEffects();
}

void Player::PlayGasEffects() {
  if (GameManager* gm = manager()) gm->ActivateGasPostEffects();
}

}  // namespace bl
