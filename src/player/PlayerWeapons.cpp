// The inventory, weapon changes, aiming, firing, the shot's ray with its damage and effects,
// recoil, the shot sound every client plays and the warning shout.
#include <algorithm>

#include <glm/geometric.hpp>

#include "core/DamageFalloff.h"
#include "core/RemoteCalls.h"
#include "core/ShotReceivers.h"
#include "core/StartUpInventory.h"
#include "core/Tags.h"
#include "effects/ImpactSelector.h"
#include "effects/ObjectPooling.h"
#include "effects/PoolTags.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"
#include "platform/input/Input.h"
#include "platform/kits/CameraShaker.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SightSensor.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "player/BodyCollider.h"
#include "player/Gun.h"
#include "player/Item.h"
#include "player/Player.h"
#include "player/TimedPose.h"

namespace bl {

namespace {
// Null covers both an empty reference and an object without a Gun, so callers can test the result
// once before using the gun.
Gun* GunOf(const Ref<SceneObject>& o) { return o ? o->GetComponent<Gun>() : nullptr; }

// Bounds-checked lookup: a negative index or one past the end gives null instead of undefined
// behaviour. The pointer refers into the vector itself, so it must not be kept across a change to
// that list.
template <class T>
const T* At(const std::vector<T>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? &list[static_cast<size_t>(i)] : nullptr;
}
}  // namespace

// ---- the inventory at creation ----

void Player::BuildInventory() {
  // Slots are filled in a fixed order: primary, secondary, breaching shotgun, grenades, syringe.
  // The position in this list is what ChangeWeapon takes and what EnableTpsWeapon sends to other
  // clients, so the owner and its copies must build the same order or a received index selects a
  // different weapon.
  gunsInInventory.clear();
  const StartUpInventory* record = loadout();
  const std::string primary = record ? record->primaryItem : std::string();
  const std::string secondary = record ? record->secondaryItem : std::string();
  for (const auto& o : allWeapons)
    if (Gun* gun = GunOf(o); gun && gun->weapon && gun->weapon->itemName == primary) gunsInInventory.push_back(o);
  // The secondary is matched by the name of the weapon's scene object, whereas the primary above
  // is matched by itemName. Renaming that object therefore drops the gun from the inventory.
  for (const auto& o : allWeapons)
    if (Gun* gun = GunOf(o); gun && gun->weapon && gun->weapon->gameObject().name() == secondary)
      gunsInInventory.push_back(o);
  if (breachingShotgun) gunsInInventory.push_back(breachingShotgun);
  for (const auto& g : grenades)
    if (g) gunsInInventory.push_back(g);
  if (syringe) gunsInInventory.push_back(syringe);

  // Only the weapon in hand is out; every entry has its ammunition from the start.
  for (const auto& o : allWeapons)
    if (o) o->SetActive(false);
  // This list also holds the shotgun, grenades and syringe, which need not be in allWeapons, so it
  // gets its own pass to hide them. The pointer test is needed because an entry may lack a Gun.
  for (const auto& o : gunsInInventory) {
    if (Gun* gun = GunOf(o)) gun->SetUpAtLoad();
    o->SetActive(false);
  }
  currentIndex = lastIndex = 0;
  // Returning here avoids indexing an empty list below. Every later lookup goes through At, so an
  // empty inventory simply refuses all weapon changes.
  if (gunsInInventory.empty()) {
    log::Error("Player \"{}\" carries no weapon: none of its weapons matches the loadout.", gameObject().path());
    return;
  }
  currentWeapon = gunsInInventory[0];
  currentWeapon->SetActive(true);
  currentGun = GunOf(currentWeapon);
  if (currentGun && currentGun->tpsGun) currentGun->tpsGun->SetActive(true);
}

void Player::ShowWeaponPictures() {
  // Everything is hidden first, so calling this again after a loadout change leaves at most one
  // picture per list visible.
  for (auto* list : {&primaryWeaponImages, &secondaryWeaponImages})
    for (const auto& o : *list)
      if (o) o->SetActive(false);
  const StartUpInventory* record = loadout();
  if (!record) return;
  // The pictures are in catalogue order.
  if (auto* p = At(primaryWeaponImages, StartUpInventory::PrimaryGunIndex(record->primaryItem)); p && *p)
    (*p)->SetActive(true);
  if (auto* s = At(secondaryWeaponImages, StartUpInventory::SecondaryGunIndex(record->secondaryItem)); s && *s)
    (*s)->SetActive(true);
}

void Player::InventoryActive() {
  invActivated = !invActivated;
  if (inventoryHolder) inventoryHolder->SetActive(invActivated);
  if (playButtons) playButtons->SetActive(!invActivated);
}

// ---- weapon changes ----

void Player::ChangeWeapon(int32_t index) {
  // A change runs in three timed steps: this method starts the holster pose, SwitchWeapon swaps
  // the objects after holsterTime, and holsterFalse ends the change after the new gun's
  // equipDuration. The holster flag stays set throughout and blocks firing, aiming and a second
  // change.
  if (!isAlive) return;
  const Ref<SceneObject>* entry = At(gunsInInventory, index);
  Gun* target = entry ? GunOf(*entry) : nullptr;
  if (!target) return;  // beyond the inventory
  // A grenade slot needs at least one grenade left, and the syringe can be drawn only while the
  // player is bleeding. Other slots have no condition of their own.
  bool allowed = target->weaponType == WeaponType::grenade
                     ? target->grenadeCount > 0
                     : (entry->get() != syringe.get() || bleeding);
  if (!allowed || reloading || index == currentIndex || holster) return;
  // This must come before the swap, because the aim sequence takes its pose and duration from the
  // gun still in hand.
  if (aiming) LeaveAim();
  holster = true;
  reloading = false;
  // Leaving the syringe plays no holster pose and keeps lastIndex. Going from slot 0 to the
  // syringe stores 0, and going on from the syringe to slot 1 still reports 0 as the last slot.
  if (currentWeapon.get() != syringe.get()) {
    if (Gun* gun = CurrentGun()) StartSequence(HolsterSequence(*gun));
    lastIndex = currentIndex;
  }
  // From here until SwitchWeapon runs, currentIndex already names the new slot while currentWeapon
  // is still the old object.
  currentIndex = index;
  Invoke("SwitchWeapon", holsterTime);
}

void Player::SwitchWeapon() {
  if (!isAlive) return;  // died during the holster: nothing comes back into the hands
  // The slot is read again when the timer fires, since only the index was stored when the change
  // began.
  const Ref<SceneObject>* entry = At(gunsInInventory, currentIndex);
  if (!entry || !*entry) return;
  if (currentWeapon) currentWeapon->SetActive(false);
  currentWeapon = *entry;
  currentGun = GunOf(currentWeapon);
  Gun* gun = CurrentGun();
  if (!gun) return;
  if (fpCamera) fpCamera->fieldOfView = gun->gunFov;
  if (playerTpsAnim) {
    if (gun->weaponType == WeaponType::grenade) {
      // grenadestart works as a pulse: it is raised here and GrenadeStartFalse lowers it 0.15
      // seconds later.
      playerTpsAnim->SetBool("grenadeStop", false);
      playerTpsAnim->SetBool("grenadestart", true);
      Invoke("GrenadeStartFalse", 0.15f);
    } else {
      playerTpsAnim->SetBool("grenadeStop", true);
      if (gun->isPrimary || currentWeapon.get() == breachingShotgun.get()) {
        playerTpsAnim->SetBool("changeP", false);
        playerTpsAnim->SetBool("changeS", true);
      } else if (gun->isSecondary) {
        playerTpsAnim->SetBool("changeS", false);
        playerTpsAnim->SetBool("changeP", true);
      }
    }
  }
  // EnableTpsWeapon asks for the current gun, so it has to follow the assignment of currentWeapon
  // above.
  EnableTpsWeapon(currentIndex, lastIndex);
  currentWeapon->SetActive(true);
  SetArmsAndWeapon("equip", true);
  // The syringe in hand is used at once; its clip changes back when it is done.
  if (gun->weaponType == WeaponType::healing) SetArmsAndWeapon("use", true);
  StartSequence(DrawSequence(*gun));
  Invoke("UIMagSwitch", 0.2f);
  // The weapon becomes usable only when its draw time has passed, because this call is what clears
  // the holster flag.
  Invoke("holsterFalse", gun->equipDuration);
}

void Player::GrenadeStartFalse() {
  if (playerTpsAnim) playerTpsAnim->SetBool("grenadestart", false);
}

void Player::holsterFalse() {
  SetArmsAndWeapon("equip", false);
  holster = false;
}

// Puts the weapon away without choosing another. No SwitchWeapon is scheduled and currentIndex
// stays, so the holster flag keeps blocking fire and aim until UnHolsterWeapon brings the same gun
// back.
void Player::HolsterWeapon() {
  if (aiming) LeaveAim();
  holster = true;
  reloading = false;
  if (currentWeapon.get() != syringe.get())
    if (Gun* gun = CurrentGun()) StartSequence(HolsterSequence(*gun));
}

void Player::UnHolsterWeapon() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  SetArmsAndWeapon("equip", true);
  StartSequence(DrawSequence(*gun));
  // The flag is cleared after the draw rather than at once, so no shot can be fired while the gun
  // is still coming up.
  Invoke("holsterFalse", gun->equipDuration);
}

// Runs on the owner and on the copies. The old third-person gun is hidden before the new one is
// shown, an order that matters when both indices are equal: reversed, the gun would end up hidden.
void Player::EnableTpsWeapon(int32_t cIndex, int32_t lIndex) {
  Gun* gun = CurrentGun();
  if (!gun || gun->weaponType != WeaponType::grenade)
    if (const auto* last = At(gunsInInventory, lIndex))
      if (Gun* l = GunOf(*last); l && l->tpsGun) l->tpsGun->SetActive(false);
  if (const auto* now = At(gunsInInventory, cIndex))
    if (Gun* c = GunOf(*now); c && c->tpsGun) c->tpsGun->SetActive(true);
  // Only the owner publishes. A copy arrives here from OnPlayerPropertiesUpdate, and without this
  // test it would write the indices into its own client's properties.
  if (!IsMine()) return;
  if (auto* service = net::NetworkService::Of(world()); service && service->InRoom())
    service->SetLocalProperties(
        {{std::string(props::kCIndex), currentIndex}, {std::string(props::kLIndex), lastIndex}});
}

void Player::OnPlayerPropertiesUpdate(const net::MemberInfo& member, const net::Properties& changed) {
  auto* v = view();
  // Property changes reach this handler for any member, so only those of the actor owning this
  // view are applied, and never on the owner itself, which has already switched locally.
  if (!v || IsMine() || v->ownerActor() != member.actor) return;
  auto c = changed.find(std::string(props::kCIndex));
  auto l = changed.find(std::string(props::kLIndex));
  // Both indices are needed together, since one selects the gun to show and the other the gun to
  // hide. A value of another type makes get_if return null and is ignored below.
  if (c == changed.end() || l == changed.end()) return;
  const int32_t* ci = std::get_if<int32_t>(&c->second);
  const int32_t* li = std::get_if<int32_t>(&l->second);
  const Ref<SceneObject>* entry = ci && li ? At(gunsInInventory, *ci) : nullptr;
  if (!entry || !GunOf(*entry)) return;  // not an entry of this inventory
  // The copy holds what its owner holds, so its shots and reload steps sound like that gun
  // and a spectator sees it in the copy's first-person rig.
  if (currentWeapon) currentWeapon->SetActive(false);
  currentIndex = *ci;
  lastIndex = *li;
  currentWeapon = *entry;
  currentGun = GunOf(currentWeapon);
  currentWeapon->SetActive(true);
  EnableTpsWeapon(currentIndex, lastIndex);
}

// Moves the gun from its rest pose to its put-away pose over unEquipDuration. Pose and duration
// are copied up front and the gun is held through a Ref tested on each frame, because it may be
// gone by the time the sequence resumes.
Sequence Player::HolsterSequence(Gun& gun) {
  Ref<Gun> keep(gun);
  const glm::vec3 position = gun.unEquipPosition, rotation = gun.unEquipRotation;
  const float duration = gun.unEquipDuration;
  // The holster is a pose, not an arms clip, so no clip event can raise its sound.
  PlayUnEquipSound();
  for (float elapsed = 0.f; elapsed <= duration; elapsed += world().time().deltaTime) {
    float f = Fraction(elapsed, duration);
    if (keep) SetPose(keep->unEquipPivot.get(), position * f, rotation * f);
    co_await nextFrame();
  }
  // The loop can end short of the full time: with a duration of 0.25 seconds and frames of 0.1,
  // the last pose is the one for 0.2. This sets the exact end pose.
  if (keep) SetPose(keep->unEquipPivot.get(), position, rotation);
}

// The mirror of HolsterSequence: the factor falls from 1 to 0, so the gun starts in its put-away
// pose and ends at zero offset. It is timed by equipDuration, the same delay after which
// holsterFalse is called.
Sequence Player::DrawSequence(Gun& gun) {
  Ref<Gun> keep(gun);
  const glm::vec3 position = gun.unEquipPosition, rotation = gun.unEquipRotation;
  const float duration = gun.equipDuration;
  for (float elapsed = 0.f; elapsed <= duration; elapsed += world().time().deltaTime) {
    float f = 1.f - Fraction(elapsed, duration);
    if (keep) SetPose(keep->unEquipPivot.get(), position * f, rotation * f);
    co_await nextFrame();
  }
  if (keep) SetPose(keep->unEquipPivot.get(), glm::vec3(0.f), glm::vec3(0.f));
}

// The arms and the gun have separate animators that must receive the same parameter to stay in
// step. Either may be absent.
void Player::SetArmsAndWeapon(std::string_view parameter, bool value) {
  Gun* gun = CurrentGun();
  if (!gun) return;
  if (gun->armsAnim) gun->armsAnim->SetBool(parameter, value);
  if (gun->gunAnim) gun->gunAnim->SetBool(parameter, value);
}

// ---- aiming ----

void Player::AimMobile() {
  if (isAlive && IsMine()) ToggleAim();
}

void Player::ToggleAim() {
  Gun* gun = CurrentGun();
  // No aiming while a weapon goes away or comes out: the next one would come out aimed.
  if (!gun || isWallDetected || isJumping || !gun->hasAim || !canAim || reloading || holster ||
      gun->weaponType == WeaponType::grenade)
    return;
  // The sequence sees the value before the flip.
  aimSequence_ = StartSequence(AimSequence(aiming));
  aiming = !aiming;
}

void Player::LeaveAim() {
  // Forced exits do not wait for a running aim sequence.
  StopSequence(aimSequence_);
  // Stopping a sequence midway leaves canAim false. The replacement sets it to true at its end, so
  // a stop without this start would block aiming for good.
  aimSequence_ = StartSequence(AimSequence(true));
  aiming = false;
}

// Moves the aim pivot into or out of the sight. canAim is false for the whole move, which makes
// ToggleAim ignore presses until the pose is complete. The way in may have two legs, first to an
// entry pose and then to the sight; the way out is a single leg.
Sequence Player::AimSequence(bool wasAiming) {
  Gun* g = CurrentGun();
  if (!g) co_return;
  Ref<Gun> gun(*g);
  canAim = false;
  Invoke("PlayAimSound", 0.08f);
  // The chosen sight's pose; a sight the gun has no pose for aims from the hip pose.
  auto sightPose = [&](const std::vector<glm::vec3>& poses) {
    const glm::vec3* pose = At(poses, gun->aimIndex);
    return pose ? *pose : glm::vec3(0.f);
  };
  const glm::vec3 aimPosition = sightPose(gun->aimPositionOffsets);
  const glm::vec3 aimRotation = sightPose(gun->aimRotationOffsets);
  SceneObject* pivot = aimPivot.get();
  // Leaving the sight blends from the chosen sight's pose back to zero, and returns before the
  // code for the way in.
  if (wasAiming) {
    aimEntryPositionOffset = aimPosition;
    aimEntryRotationOffset = aimRotation;
    const float duration = gun->aimBackAnimDuration;
    for (float elapsed = 0.f; elapsed <= duration; elapsed += world().time().deltaTime) {
      float f = Fraction(elapsed, duration);
      SetPose(pivot, math::Lerp(aimEntryPositionOffset, glm::vec3(0.f), f),
              math::Lerp(aimEntryRotationOffset, glm::vec3(0.f), f));
      co_await nextFrame();
    }
    SetPose(pivot, glm::vec3(0.f), glm::vec3(0.f));
    canAim = true;
    co_return;
  }
  aimEntryPositionOffset = glm::vec3(0.f);
  // Guns with an entry offset first travel from zero to that offset. The offset is then stored as
  // the starting point of the second leg, so the two legs join without a jump.
  if (gun->hasEntryAimOffset) {
    const float duration = gun->entryAimAnimDuration;
    for (float elapsed = 0.f; elapsed <= duration; elapsed += world().time().deltaTime) {
      float f = Fraction(elapsed, duration);
      SetPose(pivot, gun->aimEntryPositionOffset * f, gun->aimEntryRotationOffset * f);
      co_await nextFrame();
      // The gun's fields are read on every pass and again after the loop, so the reference is
      // tested after each wait.
      if (!gun) co_return;
    }
    aimEntryPositionOffset = gun->aimEntryPositionOffset;
    aimEntryRotationOffset = gun->aimEntryRotationOffset;
  } else {
    aimEntryRotationOffset = glm::vec3(0.f);
  }
  const float duration = gun->aimAnimDuration;
  for (float elapsed = 0.f; elapsed <= duration; elapsed += world().time().deltaTime) {
    float f = Fraction(elapsed, duration);
    SetPose(pivot, math::Lerp(aimEntryPositionOffset, aimPosition, f),
            math::Lerp(aimEntryRotationOffset, aimRotation, f));
    co_await nextFrame();
  }
  SetPose(pivot, aimPosition, aimRotation);
  canAim = true;
}

// ---- fire inputs ----

void Player::ShootMobile() {
  // Touch fire has three routes: grenades are thrown, guns with allowdToShoot only raise a flag
  // that HeldFireTest reads until StopShoot clears it, and the rest fire once per touch.
  if (!isAlive || !IsMine()) return;
  Gun* gun = CurrentGun();
  if (!gun) return;
  if (gun->weaponType == WeaponType::grenade) return ThrowByTouch();
  if (gun->allowdToShoot) {
    shoot = true;  // the held-fire test of the per-frame step fires
    return;
  }
  FirePressed();
}

void Player::StopShoot() { shoot = false; }

void Player::FirePressed() {
  Gun* gun = CurrentGun();
  if (gun && gun->weaponType == WeaponType::grenade) return ThrowByKey();
  if (!gun || isWallDetected || !canShoot || holster || reloading) return;
  // Magazine guns test and spend rounds in the current magazine. The others use shotGunHoldAmmo,
  // and Shoot does not reduce that count, so it is reduced below.
  if (gun->IsMagazineWeapon()) {
    if (gun->RoundsInMagazine() <= 0) return;
    // The number of Shoot calls this press may cause. With 3, Shoot counts down to 2 and schedules
    // itself, then to 1, then to 0 and stops.
    bulletsShot = gun->bulletsPerShot;
    Shoot();
    return;
  }
  if (gun->shotGunHoldAmmo <= 0) return;
  // Reloading is held off just after a shot. After 0.1 seconds either the pump animation starts
  // or, without a pump, CanReloadTrue is called.
  canReload = false;
  Invoke(gun->hasPump ? "PlayReloadAnim" : "CanReloadTrue", 0.1f);
  bulletsShot = gun->bulletsPerShot;
  Shoot();
  // One press costs one shell however many pellets it fires. Shoot has just written the count from
  // before this shell, so the label is written again after the subtraction.
  gun->shotGunHoldAmmo -= 1;
  if (ammoText1) ammoText1->text = std::to_string(gun->shotGunHoldAmmo);
}

// The repeat rate comes from canShoot: Shoot clears it and a timer sets it after
// timeBetweenNextShot, so holding the button cannot fire on every frame.
void Player::HeldFireTest() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  bool held = shoot || Input::Of(world()).GetMouseButton(0);
  if (held && canShoot && !isWallDetected && !reloading && !holster && gun->allowdToShoot &&
      gun->weaponType != WeaponType::grenade && gun->IsMagazineWeapon() && gun->RoundsInMagazine() > 0)
    Shoot();
}

// ---- a shot ----

void Player::Shoot() {
  // Fires one round or pellet. The ray, sound and recoil come first, then the timers, and only
  // then is the round spent, so the tests in between still see the count that includes this round.
  Gun* gun = CurrentGun();
  if (!gun) return;
  canShoot = false;
  canRecoilSet = false;
  if (cameraShaker) cameraShaker->AddShake(gun->shakeParams, gameObject().transform().position());
  SendRay();
  GunShootRPC();
  RecoilFire();
  if (gun->hasCasing && gun->shellEjection) gun->shellEjection->Emit(1);
  // The flash object is switched on and hidden by a timer after 0.1 seconds. A silenced gun skips
  // it.
  if (!gun->hasSilencer && gun->muzzleFlash) {
    gun->muzzleFlash->SetActive(true);
    Invoke("MuzzleFlashOff", 0.1f);
  }
  StartSequence(KickPoseSequence(*gun));
  // Two separate timers end a shot: this one permits the next shot, while the one for canRecoilSet
  // permits the recoil to settle.
  Invoke("CanShootTrue", gun->timeBetweenNextShot);
  if (gun->isPistol && gun->IsMagazineWeapon() && gun->RoundsInMagazine() == 1 && gun->slide)
    gun->slide->transform().SetLocalPosition(gun->slidePosition);  // locked back on the last round
  // A burst delays the settling until all its rounds are out: 3 rounds at 0.1 seconds give 0.3
  // seconds. Other guns use the ordinary delay between shots.
  Invoke("CanRecoilSetTrue", gun->burstMode ? gun->timeBetweenShots * static_cast<float>(gun->bulletsPerShot)
                                            : gun->timeBetweenNextShot);
  if (gun->IsMagazineWeapon()) {
    if (gun->RoundsInMagazine() > 0) {
      gun->mags[static_cast<size_t>(gun->index)] -= 1;
      RefreshMagazinePictures(*gun);
    }
  } else if (ammoText1) {
    ammoText1->text = std::to_string(gun->shotGunHoldAmmo);
  }
  bulletsShot -= 1;
  // A burst's next round or a shell's next pellet; tube weapons never spend their magazines.
  if (bulletsShot > 0 && gun->RoundsInMagazine() > 0) Invoke("Shoot", gun->timeBetweenShots);
}

void Player::MuzzleFlashOff() {
  if (Gun* gun = CurrentGun(); gun && gun->muzzleFlash) gun->muzzleFlash->SetActive(false);
}
void Player::CanShootTrue() { canShoot = true; }
void Player::CanRecoilSetTrue() { canRecoilSet = true; }

// Pushes the shoot pivot out in the first half and back in the second. Each half lasts
// shootDuration, so a value of 0.1 gives a kick of about 0.2 seconds. The values are copied so
// that a weapon change midway does not alter the movement.
Sequence Player::KickPoseSequence(Gun& g) {
  const glm::vec3 position = g.shootPositionOffset, rotation = g.shootRotationOffset;
  const float duration = g.shootDuration;
  SceneObject* pivot = shootPivot.get();
  shooting = true;
  for (int half = 0; half < 2; ++half) {
    for (float elapsed = 0.f; elapsed <= duration; elapsed += world().time().deltaTime) {
      float f = Fraction(elapsed, duration);
      float k = half == 0 ? f : 1.f - f;
      SetPose(pivot, position * k, rotation * k);
      co_await nextFrame();
    }
  }
  SetPose(pivot, glm::vec3(0.f), glm::vec3(0.f));
  shooting = false;
}

// ---- the shot's ray ----

float Player::DamageAt(const Gun& gun, float d) const {
  // A shotgun's pellets do nothing past its range.
  if (gun.isShotgun && d > gun.weaponRangeMin && d >= gun.weaponRangeMax) return 0.f;
  // Other guns get here at any distance, a shotgun only inside its range. With a range of 10 to
  // 30, a pellet landing at 30 has already returned zero and one at 29 goes through the falloff.
  return DamageFalloff(d, gun.minDamage, gun.maxDamage, gun.weaponRangeMin, gun.weaponRangeMax, gun.distanceCurve);
}

void Player::SendRay() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  World& w = world();
  SceneObject& self = gameObject();
  // Advanced hostiles in the sensor hear the shot whether or not it hits anything, so this comes
  // before the early returns below.
  if (isAlive && IsMine() && warnSensor)
    for (const auto& o : warnSensor->detected())
      if (o)
        if (auto* hostile = o->GetComponent<AdvancedHostileShotReceiver>()) hostile->ShootHeard(self);

  // Viewport coordinates run from 0 to 1, so this is the screen centre. Spread uses the same
  // units: 0.06 moves a pellet by up to 0.06 each way from the hip, and by up to 0.02 when aiming.
  glm::vec3 point{0.5f, 0.5f, 0.f};
  if (gun->shotgunMode) {
    float s = aiming ? gun->spread / 3.f : gun->spread;
    shotgunSpread = s;
    point.x += w.random().Range(-s, s);
    point.y += w.random().Range(-s, s);
  }
  Camera* cam = mainCam ? mainCam.get() : Camera::Main(w);
  if (!cam) return;
  const Ray ray = cam->ViewportPointToRay(point);

  // The shot is heard this far by whoever waits in its volume.
  if (audioCollider) {
    // Only width and depth open up; the height is kept. ShotAudioVolumeOff shrinks them to zero
    // after 0.025 seconds, so the volume is a short pulse.
    audioCollider->size = {gun->shootAudioSpread, audioCollider->size.y, gun->shootAudioSpread};
    Invoke("ShotAudioVolumeOff", 0.025f);
  }

  auto& physics = PhysicsWorld::Of(w);
  auto hit = physics.Raycast(ray.origin, ray.direction, gun->weaponRange, static_cast<LayerMask>(shootableMask));
  if (!hit) return;
  // The ray starts at the camera but the falloff distance is measured from the muzzle, with the
  // camera as a substitute for guns without a flash object.
  glm::vec3 origin = gun->muzzleFlash ? gun->muzzleFlash->transform().position() : ray.origin;
  const float damage = DamageAt(*gun, glm::distance(hit->point, origin));

  SceneObject& hitObject = hit->gameObject();
  // Opening a door does not end the shot. The hit goes on through the tests below and still leaves
  // its impact.
  if (gun->breachingShotgun && hitObject.CompareTag(tags::kPeekDoor))
    if (auto* door = hitObject.GetComponent<BreachableDoorPart>(); door && door->DoorClosed())
      door->ShotgunOpenDoorRPC(self);

  if (!hitObject.CompareTag(tags::kDoor)) {
    if (bulletImpactAudioSource) bulletImpactAudioSource->gameObject().transform().SetPosition(hit->point);
    HitTable(*hit, damage, false);
    return;
  }
  // Through the door: its own splinters, then whatever stands behind it.
  if (bulletImpactAudioSource) {
    bulletImpactAudioSource->gameObject().transform().SetPosition(hit->point);
    if (!woodImpactSound.empty()) bulletImpactAudioSource->PlayOneShot(woodImpactSound);
  }
  PlaceEffect(pooltags::kWoodImpact, *hit, &hitObject);
  impactPoint = hit->point;
  // Each axis of the direction is shifted by up to penRaySpread, so the shot leaves the door
  // slightly deflected.
  glm::vec3 jitter{w.random().Range(-penRaySpread, penRaySpread), w.random().Range(-penRaySpread, penRaySpread),
                   w.random().Range(-penRaySpread, penRaySpread)};
  glm::vec3 direction = ray.direction + jitter;
  // A direction of almost zero length cannot be normalised without giving invalid numbers.
  if (glm::length(direction) < 1e-6f) return;
  // The second ray starts penetrationAmount beyond the point of entry, to get past the surface
  // just hit, and uses its own mask and length. Damage is the value computed at the door; neither
  // the door nor the extra distance lowers it.
  auto second = physics.Raycast(hit->point + ray.direction * penetrationAmount, glm::normalize(direction),
                                penetrationDistance, static_cast<LayerMask>(penShootableMask));
  if (second) HitTable(*second, damage, true);
}

void Player::ShotAudioVolumeOff() {
  if (audioCollider) audioCollider->size = {0.f, audioCollider->size.y, 0.f};
}

// Decides what a hit does, in order: a body zone, then a practice dummy, then the surface
// material. The penetration flag marks the ray behind a door, which skips the dummy test and adds
// an impact sound.
void Player::HitTable(const RaycastHit& hit, float damage, bool penetration) {
  SceneObject& o = hit.gameObject();
  // Body zones: legs and arms, torso, head; the multiplier depends on who is hit.
  struct Zone {
    std::string_view tag;
    float advancedHostile, plainHostile, hostage;
  };
  // With a damage of 30, a head hit deals 300 to either kind of hostile and 90 to a hostage, while
  // a torso hit deals 45 to an advanced hostile and 30 to the others.
  static constexpr Zone kZones[] = {
      {tags::kLDamage, 1.f, 1.f, 1.f}, {tags::kMDamage, 1.5f, 1.f, 1.f}, {tags::kHDamage, 10.f, 10.f, 3.f}};
  for (const Zone& zone : kZones) {
    if (!o.CompareTag(zone.tag)) continue;
    if (auto* body = o.GetComponent<BodyCollider>()) {
      // hostile2 takes precedence: a collider with both flags set is treated as an advanced
      // hostile, whose receiver is also told who fired.
      if (body->hostile && !body->hostile2) {
        if (auto* ai = dynamic_cast<HostileShotReceiver*>(body->ai.get()))
          ai->TakeDamageRPC(damage * zone.plainHostile);
      } else if (body->hostile2) {
        if (auto* ai = dynamic_cast<AdvancedHostileShotReceiver*>(body->aIUltimate.get()))
          ai->TakeDamageRPC(damage * zone.advancedHostile, gameObject());
      } else if (body->hostage) {
        if (auto* hostage = dynamic_cast<HostageDamageReceiver*>(body->hAi.get()))
          hostage->TakeDamageRPC(damage * zone.hostage);
      }
    }
    // Blood appears for any object with a zone tag, even without a BodyCollider. It gets no
    // parent, so it stays where it was placed.
    PlaceEffect(pooltags::kBloodFlow, hit, nullptr);
    return;
  }
  if (!penetration && o.CompareTag(tags::kDamage)) {
    if (auto* part = o.GetComponent<DummyPartShotReceiver>(); part && part->IsHead()) part->OnDamage();
    return;
  }
  auto* selector = o.GetComponent<ImpactSelector>();
  if (!selector) return;
  auto playAtHit = [&](const std::string& clip) {
    // Surface sounds play only for the ray behind a door. A direct hit on wood or concrete leaves
    // its effect silently.
    if (!penetration || !bulletImpactAudioSource || clip.empty()) return;
    bulletImpactAudioSource->gameObject().transform().SetPosition(hit.point);
    bulletImpactAudioSource->PlayOneShot(clip);
  };
  // The first flag set wins, in the order wood, concrete, metal. Metal has an effect but no sound,
  // and its effect is not attached to the object.
  if (selector->wood) {
    PlaceEffect(pooltags::kWoodImpact, hit, &o);
    playAtHit(woodImpactSound);
  } else if (selector->concrete) {
    PlaceEffect(pooltags::kConcreteImpact, hit, &o);
    playAtHit(concreteImpactSound);
  } else if (selector->metal) {
    PlaceEffect(pooltags::kMetalImpact, hit, nullptr);
  }
}

// Takes an effect from the pool and turns it to face along the surface normal, combined with the
// decal's own rotation. The tiny offset along the normal keeps it from lying exactly in the
// surface. With a parent it follows that object, such as a swinging door.
void Player::PlaceEffect(std::string_view tag, const RaycastHit& hit, SceneObject* parent) {
  SceneObject* decal = tag == pooltags::kBloodFlow ? fleshImpactDecal.get() : woodImpactDecal.get();
  const glm::quat turn = decal ? decal->transform().rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
  const glm::quat rotation = math::LookRotation(hit.normal) * turn;
  SceneObject* effect =
      MyPooler::ObjectPooling::Instance(world()).GetFromPool(tag, hit.point + hit.normal * 0.0001f, rotation);
  if (effect && parent) effect->transform().SetParent(&parent->transform(), true);
}

// ---- recoil ----

void Player::RecoilFire() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  float rx = aiming ? gun->aimRecoilX : gun->recoilX;
  float ry = aiming ? gun->aimRecoilY : gun->recoilY;
  float rz = aiming ? gun->aimRecoilZ : gun->recoilZ;
  currentRecoilX = rx;
  currentRecoilY = ry;
  currentRecoilZ = rz;
  Random& r = world().random();
  // Kicks add up, so rapid fire climbs. The first axis always receives the full value, while the
  // other two get a random share to either side.
  targetRecoilRotation += glm::vec3(rx, r.Range(-ry, ry), r.Range(-rz, rz));
}

// Two values make the recoil: the target, raised by RecoilFire, and the current rotation that
// chases it at snappiness. The target sinks towards zero only while canRecoilSet is true; a
// returnSpeed of 10 and a 0.02 second frame remove a fifth of it.
void Player::RecoilStep() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  const float dt = world().time().deltaTime;
  if (canRecoilSet) targetRecoilRotation = math::Lerp(targetRecoilRotation, glm::vec3(0.f), gun->returnSpeed * dt);
  currentRecoilRotation = math::Slerp(currentRecoilRotation, targetRecoilRotation, gun->snappiness * dt);
  if (recoilPivot) recoilPivot->transform().SetLocalEulerAngles(currentRecoilRotation);
}

// ---- the shot sound on every client ----

void Player::GunShootRPC() { rpc::Send<BL_CALL(Player, GunShootNetwork)>(view()); }

// Each client uses the gun its own copy of the player holds, which is why OnPlayerPropertiesUpdate
// must keep currentWeapon in step. The random pitch varies repeated shots and is drawn separately
// on each client.
void Player::GunShootNetwork() {
  Gun* gun = CurrentGun();
  if (!gun || !gunAudioSource) return;
  gunAudioSource->Stop();
  gunAudioSource->pitch = world().random().Range(0.9f, 1.4f);
  if (gun->hasSilencer)
    gunAudioSource->PlayOneShot(gun->silencedGunAudioClip, gun->silencedGunShotVolume);
  else
    gunAudioSource->PlayOneShot(gun->gunAudioClip, gun->gunShotVolume);
  Invoke("PlayCasingSound", 0.15f);
}

void Player::PlayCasingSound() {
  Gun* gun = CurrentGun();
  if (!gun || !gun->hasCasing || !gunAudioSource) return;
  if (const std::string* clip = PickOne(gun->casingClips)) gunAudioSource->PlayOneShot(*clip);
}

// Called by a timer from AimSequence, so it looks up the gun at the moment of playing.
void Player::PlayAimSound() {
  if (Gun* gun = CurrentGun(); gun && gunAudioSource && !gun->aimAudioClip.empty())
    gunAudioSource->PlayOneShot(gun->aimAudioClip, gun->aimAudioVolume);
}
void Player::PlayEquipSound() {
  if (Gun* gun = CurrentGun(); gun && gunAudioSource && !gun->equipClip.empty())
    gunAudioSource->PlayOneShot(gun->equipClip, gun->equipVolume);
}
void Player::PlayUnEquipSound() {
  if (Gun* gun = CurrentGun(); gun && gunAudioSource && !gun->unEquipClip.empty())
    gunAudioSource->PlayOneShot(gun->unEquipClip, gun->unEquipVolume);
}

// ---- the warning shout ----

void Player::Warn() {
  // The warning flag allows one shout at a time; WarnFalse clears it when the clip's length has
  // passed.
  if (!isAlive || !IsMine() || warning || warnClips.empty()) return;
  warning = true;
  auto index = static_cast<int32_t>(world().random().Range(0, static_cast<int>(warnClips.size())));
  SceneObject& self = gameObject();
  if (warnSensor)
    for (const auto& o : warnSensor->detected()) {
      if (!o) continue;
      // An object with both receivers is treated as a hostile only.
      if (auto* hostile = o->GetComponent<AdvancedHostileShotReceiver>())
        hostile->WarnCheck(self);
      else if (auto* hostage = o->GetComponent<HostageShotReceiver>())
        hostage->WarnCheck();
    }
  // The shout carries as far as its volume while it lasts.
  if (warnAudioCollider) warnAudioCollider->size = {warnAudioSpread, warnAudioCollider->size.y, warnAudioSpread};
  // One second is the fallback when there is no audio library or it does not know the clip, so the
  // flag and the volume are still reset.
  float length = 1.f;
  if (auto* library = world().GetService<AudioLibrary>())
    if (const auto* clip = library->Find(warnClips[static_cast<size_t>(index)])) length = clip->length;
  Invoke("WarnFalse", length);
  // Only the clip's index travels over the network, so every client needs the same warnClips order
  // to hear the same shout.
  WarnRPC(index);
}

void Player::WarnFalse() {
  if (warnAudioCollider) warnAudioCollider->size = {0.f, warnAudioCollider->size.y, 0.f};
  warning = false;
}

void Player::WarnRPC(int32_t index) { rpc::Send<BL_CALL(Player, WarnNetwork)>(view(), index); }

void Player::WarnNetwork(int32_t index) {
  // The index comes from another client, so it is checked against this client's own list before
  // use.
  if (!warnAudioSource || index < 0 || static_cast<size_t>(index) >= warnClips.size()) return;
  warnAudioSource->PlayOneShot(warnClips[static_cast<size_t>(index)]);
}

}  // namespace bl
