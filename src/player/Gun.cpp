/*
 * Loads a weapon's settings and turns them once into a ready state, with ammunition stocked and
 * attachments fitted. Awake hands over to SetUpAtLoad, which logs what Problem finds, lets the
 * loadout record replace the template's counts, clamps them, fills both kinds of ammunition and
 * has TakeAttachments switch on the chosen objects. The order matters: magazines are built from
 * the clamped counts, and the rail depends on the sight finally fitted. RoundsInMagazine reads the
 * list that this setup fills. OnEnable stands apart and puts the pivot back in its pose on each
 * enabling.
 */
#include "player/Gun.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace bl {

// Each string is the name a field goes by in data, so it has to stay as spelled, odd spellings
// such as noOfmags and pitchs included, or existing data no longer matches. setUp_ is left out, so
// whether setup has run is not part of the data.
void Gun::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("weaponType", weaponType);
  v("shakeParams", shakeParams);
  v("playerFpsMeshesToDisable", playerFpsMeshesToDisable);
  v("playerFpsSkinnedMeshesToDisable", playerFpsSkinnedMeshesToDisable);
  v("tpsGun", tpsGun);
  v("tpsGunRenderer", tpsGunRenderer);
  v("gunName", gunName);
  v("maxDamage", maxDamage);
  v("minDamage", minDamage);
  v("distanceCurve", distanceCurve);
  v("weaponRangeMax", weaponRangeMax);
  v("weaponRangeMin", weaponRangeMin);
  v("weaponRange", weaponRange);
  v("magazineSize", magazineSize);
  v("noOfmags", noOfmags);
  v("timeBetweenNextShot", timeBetweenNextShot);
  v("weapon", weapon);
  v("realisticReload", realisticReload);
  v("index", index);
  v("mags", mags);
  v("shootAudioSpread", shootAudioSpread);
  v("allowdToShoot", allowdToShoot);
  v("shotGunTotalAmmo", shotGunTotalAmmo);
  v("shotGunHoldAmmo", shotGunHoldAmmo);
  v("bulletsPerShot", bulletsPerShot);
  v("timeBetweenShots", timeBetweenShots);
  v("burstMode", burstMode);
  v("shotgunMode", shotgunMode);
  v("isShotgun", isShotgun);
  v("hasPump", hasPump);
  v("breachingShotgun", breachingShotgun);
  v("spread", spread);
  v("renderTexture", renderTexture);
  v("reticle", reticle);
  v("reloadClips", reloadClips);
  v("reloadVolumes", reloadVolumes);
  v("volumeMultipliers", volumeMultipliers);
  v("pitchs", pitchs);
  v("emptyReloadClips", emptyReloadClips);
  v("emptyReloadVolumes", emptyReloadVolumes);
  v("emptyVolumeMultipliers", emptyVolumeMultipliers);
  v("emptyPitchs", emptyPitchs);
  v("grenadeCount", grenadeCount);
  v("grenade", grenade);
  v("currentGrenade", currentGrenade);
  v("point", point);
  v("throwForce", throwForce);
  v("throwUpwardForce", throwUpwardForce);
  v("isRubberBullet", isRubberBullet);
  v("armsAnim", armsAnim);
  v("gunAnim", gunAnim);
  v("weaponPivot", weaponPivot);
  v("hasEntryAimOffset", hasEntryAimOffset);
  v("hasAltAim", hasAltAim);
  v("aimEntryPositionOffset", aimEntryPositionOffset);
  v("aimEntryRotationOffset", aimEntryRotationOffset);
  v("aimPositionOffset", aimPositionOffset);
  v("aimRotationOffset", aimRotationOffset);
  v("hasAim", hasAim);
  v("defaultSights", defaultSights);
  v("rail", rail);
  v("sights", sights);
  v("gunCamTransform", gunCamTransform);
  v("aimIndex", aimIndex);
  v("aimPositionOffsets", aimPositionOffsets);
  v("aimRotationOffsets", aimRotationOffsets);
  v("fovChangeAmount", fovChangeAmount);
  v("shouldChangeFov", shouldChangeFov);
  v("shootPositionOffset", shootPositionOffset);
  v("shootRotationOffset", shootRotationOffset);
  v("hasSilencer", hasSilencer);
  v("gunAudioClip", gunAudioClip);
  v("silencedGunAudioClip", silencedGunAudioClip);
  v("gunShotVolume", gunShotVolume);
  v("silencedGunShotVolume", silencedGunShotVolume);
  v("muzzleFlash", muzzleFlash);
  v("aimAudioClip", aimAudioClip);
  v("aimAudioVolume", aimAudioVolume);
  v("unEquipClip", unEquipClip);
  v("unEquipVolume", unEquipVolume);
  v("equipClip", equipClip);
  v("equipVolume", equipVolume);
  v("recoilX", recoilX);
  v("recoilY", recoilY);
  v("recoilZ", recoilZ);
  v("aimRecoilX", aimRecoilX);
  v("aimRecoilY", aimRecoilY);
  v("aimRecoilZ", aimRecoilZ);
  v("snappiness", snappiness);
  v("returnSpeed", returnSpeed);
  v("hasEntryRunOffset", hasEntryRunOffset);
  v("runEntryPositionOffset", runEntryPositionOffset);
  v("runEntryRotationOffset", runEntryRotationOffset);
  v("runPositionOffset", runPositionOffset);
  v("runRotationOffset", runRotationOffset);
  v("entryAimAnimDuration", entryAimAnimDuration);
  v("aimAnimDuration", aimAnimDuration);
  v("aimBackAnimDuration", aimBackAnimDuration);
  v("entryRunAnimDuration", entryRunAnimDuration);
  v("runAnimDuration", runAnimDuration);
  v("runBackAnimDuration", runBackAnimDuration);
  v("timeBetweenRun", timeBetweenRun);
  v("swayAmount", swayAmount);
  v("swaySmooth", swaySmooth);
  v("swayResetSmooth", swayResetSmooth);
  v("swayClampX", swayClampX);
  v("swayClampY", swayClampY);
  v("jumpSwayClampX", jumpSwayClampX);
  v("jumpSwayResetSmooth", jumpSwayResetSmooth);
  v("jumpSwaySmooth", jumpSwaySmooth);
  v("aimSwayClampX", aimSwayClampX);
  v("aimSwayClampY", aimSwayClampY);
  v("peekSwayClampX", peekSwayClampX);
  v("peekSwayClampY", peekSwayClampY);
  v("movementSwayAmount", movementSwayAmount);
  v("movementSwayClampX", movementSwayClampX);
  v("movementSwayClampZ", movementSwayClampZ);
  v("aimMovementSwayClampX", aimMovementSwayClampX);
  v("aimMovementSwayClampZ", aimMovementSwayClampZ);
  v("peekMovementSwayClampX", peekMovementSwayClampX);
  v("peekMovementSwayClampZ", peekMovementSwayClampZ);
  v("newWeaponRotation", newWeaponRotation);
  v("newWeaponRotationVelocity", newWeaponRotationVelocity);
  v("targetWeaponRotation", targetWeaponRotation);
  v("targetWeaponRotationVelocity", targetWeaponRotationVelocity);
  v("newWeaponMoveRotation", newWeaponMoveRotation);
  v("newWeaponMoveRotationVelocity", newWeaponMoveRotationVelocity);
  v("targetWeaponMoveRotation", targetWeaponMoveRotation);
  v("targetWeaponMoveRotationVelocity", targetWeaponMoveRotationVelocity);
  v("newWeaponJumpRotation", newWeaponJumpRotation);
  v("newWeaponJumpRotationVelocity", newWeaponJumpRotationVelocity);
  v("targetWeaponJumpRotation", targetWeaponJumpRotation);
  v("targetWeaponJumpRotationVelocity", targetWeaponJumpRotationVelocity);
  v("walkBobSpeed", walkBobSpeed);
  v("runBobSpeed", runBobSpeed);
  v("idleBobSpeed", idleBobSpeed);
  v("crouchBobSpeed", crouchBobSpeed);
  v("idleintensity", idleintensity);
  v("walkIntensity", walkIntensity);
  v("crouchIntensity", crouchIntensity);
  v("runIntensity", runIntensity);
  v("bobSmooth", bobSmooth);
  v("bobX", bobX);
  v("bobY", bobY);
  v("equipDuration", equipDuration);
  v("unEquipDuration", unEquipDuration);
  v("shootDuration", shootDuration);
  v("reloadDuration", reloadDuration);
  v("emptyReloadDuration", emptyReloadDuration);
  v("startUpInventory", startUpInventory);
  v("flashLight", flashLight);
  v("silencer", silencer);
  v("isPrimary", isPrimary);
  v("isSecondary", isSecondary);
  v("nothing", nothing);
  v("spotLight", spotLight);
  v("lightActive", lightActive);
  v("shellEjection", shellEjection);
  v("casingClips", casingClips);
  v("hasCasing", hasCasing);
  v("gunFov", gunFov);
  v("unEquipPosition", unEquipPosition);
  v("unEquipRotation", unEquipRotation);
  v("unEquipPivot", unEquipPivot);
  v("isPistol", isPistol);
  v("slide", slide);
  v("normalSlidePos", normalSlidePos);
  v("slidePosition", slidePosition);
}

// Looks only at mags, not at the shotgun counts. An index outside the list reads as an empty
// magazine: with three magazines 0 to 2 are looked up, while -1 and 3 give 0.
int32_t Gun::RoundsInMagazine() const {
  if (index < 0 || static_cast<size_t>(index) >= mags.size()) return 0;
  return mags[static_cast<size_t>(index)];
}

const std::string& Gun::CatalogueName() const {
  // The function returns a reference, so the empty answer needs a string that outlives the call.
  static const std::string kNone;
  return weapon ? weapon->itemName : kNone;
}

// Reports the first problem found, or an empty string when there is none; a gun with two faults
// shows the second only once the first is gone. It changes nothing itself.
std::string Gun::Problem() const {
  const std::string who = fmt::format("Gun on \"{}\"", gameObject().path());
  if (magazineSize < 0 || noOfmags < 0 || magazineSize > kMaxMagazineSize || noOfmags > kMaxMagazines)
    return fmt::format("{}: magazineSize ({}) must be 0 to {} and noOfmags ({}) 0 to {}; they are held to those limits.",
                       who, magazineSize, kMaxMagazineSize, noOfmags, kMaxMagazines);
  // Written as a negated condition so that a NaN at either end, which fails every comparison, is
  // reported too. Equal ends are also refused: 10 and 10 leave no distance between them. Other
  // weapon types skip this test.
  if (weaponType == WeaponType::gun && !(weaponRangeMin >= 0.f && weaponRangeMin < weaponRangeMax))
    return fmt::format("{}: weaponRangeMin ({}) must be at least 0 and below weaponRangeMax ({}).", who,
                       weaponRangeMin, weaponRangeMax);
  // Comparing neighbours is enough to prove all four equal. Four empty lists pass, so a gun
  // without reload sounds is not reported.
  auto parallel = [](size_t a, size_t b, size_t c, size_t d) { return a == b && b == c && c == d; };
  if (!parallel(reloadClips.size(), reloadVolumes.size(), volumeMultipliers.size(), pitchs.size()))
    return fmt::format("{}: reloadClips, reloadVolumes, volumeMultipliers and pitchs must be as long as each other "
                       "(they have {}, {}, {} and {} entries).",
                       who, reloadClips.size(), reloadVolumes.size(), volumeMultipliers.size(), pitchs.size());
  if (!parallel(emptyReloadClips.size(), emptyReloadVolumes.size(), emptyVolumeMultipliers.size(), emptyPitchs.size()))
    return fmt::format("{}: emptyReloadClips, emptyReloadVolumes, emptyVolumeMultipliers and emptyPitchs must be as "
                       "long as each other (they have {}, {}, {} and {} entries).",
                       who, emptyReloadClips.size(), emptyReloadVolumes.size(), emptyVolumeMultipliers.size(),
                       emptyPitchs.size());
  // A gun without a sight list still aims with index 0 and needs one pose, hence the minimum of 1.
  // With three sights both offset lists need at least three entries; extra ones are allowed.
  const size_t poses = std::max<size_t>(1, sights.size());
  if (hasAim && (aimPositionOffsets.size() < poses || aimRotationOffsets.size() < poses))
    return fmt::format("{}: an aimed gun needs an aim pose per sight ({}), but aimPositionOffsets has {} and "
                       "aimRotationOffsets {}.",
                       who, poses, aimPositionOffsets.size(), aimRotationOffsets.size());
  return {};
}

void Gun::Awake() { SetUpAtLoad(); }

void Gun::SetUpAtLoad() {
  // A second pass would append another set of magazines to mags and refill the shotgun counts, so
  // only the first call does anything.
  if (setUp_) return;
  setUp_ = true;
  // Runs before the loadout and the clamps below, so it judges the template's own numbers. A
  // problem is only logged; setup goes on.
  if (std::string problem = Problem(); !problem.empty()) log::Warn("{}", problem);
  // A record already wired to the gun wins over the world's own.
  if (!startUpInventory) startUpInventory = StartUpInventory::instance(world());
  // Without a loadout record (a weapon placed on its own) the template's counts hold and no
  // attachment is taken.
  const StartUpInventory* loadout = startUpInventory.get();
  // The loadout replaces one count by weapon type: a grenade named "FLASH" takes noOfFlah and a
  // grenade of any other name takes noOfGas, while a gun takes the primary or secondary magazine
  // count. Other types keep the template's counts.
  if (loadout) {
    if (weaponType == WeaponType::grenade)
      grenadeCount = gunName == "FLASH" ? loadout->noOfFlah : loadout->noOfGas;
    else if (weaponType == WeaponType::gun)
      noOfmags = isPrimary ? loadout->noOfPMags : loadout->noOfSMags;
  }
  // Clamping comes after the loadout so that its magazine count is held to the limit as well. It
  // has to come before the product and the cast to size_t below, where a negative count would turn
  // into a huge number of magazines.
  magazineSize = std::clamp(magazineSize, 0, kMaxMagazineSize);
  noOfmags = std::clamp(noOfmags, 0, kMaxMagazines);
  // Both kinds of ammunition are set up; the gun's reload kind decides which one it uses.
  shotGunTotalAmmo = magazineSize * noOfmags;
  // The held rounds come on top of the total and are not taken out of it: a magazineSize of 8 with
  // 3 magazines gives a total of 24 and 8 held.
  shotGunHoldAmmo = magazineSize;
  // Adds full magazines behind any that the data already listed: with none listed, a size of 30
  // and a count of 3 give 30, 30, 30.
  mags.insert(mags.end(), static_cast<size_t>(noOfmags), magazineSize);
  // Has to run before the rail test below, which reads the aimIndex that TakeAttachments sets.
  // Without a loadout, or with nothing set, aimIndex stays as loaded.
  if (loadout && !nothing) {
    if (isPrimary)
      TakeAttachments(loadout->hasPrimaryFlashLight, loadout->hasPrimarySilencer, loadout->primarySight);
    else
      TakeAttachments(loadout->hasSecondaryFlashLight, loadout->hasSecondarySilencer, loadout->secondarySight);
  }
  // The AK's optics sit on a rail of their own; the iron sight needs none.
  if (gunName == "AK47" && rail) rail->SetActive(aimIndex != 0);
}

// Only switches things on: an attachment that was not chosen is left as the template has it, and
// so are the other sights.
void Gun::TakeAttachments(bool flashLightChosen, bool silencerChosen, int32_t sight) {
  if (flashLightChosen && flashLight) flashLight->SetActive(true);
  // hasSilencer is raised only together with a real silencer object, so choosing one for a gun
  // that has none leaves the flag alone.
  if (silencerChosen && silencer) {
    hasSilencer = true;
    silencer->SetActive(true);
  }
  // A sight the gun does not have would leave it without a sight and aiming from the hip.
  if (sight < 0 || static_cast<size_t>(sight) >= sights.size()) {
    log::Warn("Gun on \"{}\": the loadout's sight {} is not one of its {} sights; it carries sight 0.",
              gameObject().path(), sight, sights.size());
    sight = 0;
  }
  // The fallback to 0 does not promise an entry: the list may be empty, where indexing it would be
  // out of bounds, or the entry may be unset.
  if (!sights.empty() && sights[static_cast<size_t>(sight)]) sights[static_cast<size_t>(sight)]->SetActive(true);
  // Stores the corrected index rather than the loadout's, so with enough aim poses it has one in
  // each offset list.
  aimIndex = sight;
}

// Puts the pivot in the unEquip pose on each enabling, whatever pose it was left in. Both values
// are local, so they are relative to the pivot's parent. A gun without a pivot skips this.
void Gun::OnEnable() {
  if (!unEquipPivot) return;
  Transform& pivot = unEquipPivot->transform();
  pivot.SetLocalPosition(unEquipPosition);
  pivot.SetLocalEulerAngles(unEquipRotation);
}

}  // namespace bl
