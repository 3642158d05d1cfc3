// Magazines and the tube: the reload inputs and sequences, the ammunition display, the
// pistol's slide and the reload sounds every client plays.
#include <string>

#include "core/RemoteCalls.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "player/Gun.h"
#include "player/Player.h"

namespace bl {

namespace {
// An unset reference is skipped, so a display that lacks one of these elements still works.
void Show(const Ref<SceneObject>& o, bool on) {
  if (o) o->SetActive(on);
}
template <class C>
void Show(const Ref<C>& c, bool on) {
  if (c) c->gameObject().SetActive(on);
}
// The casts keep the fraction: 15 of 30 gives 0.5 where integer division would give 0. A size of
// zero counts as empty instead of dividing by it.
float Fill(int32_t rounds, int32_t size) {
  return size > 0 ? static_cast<float>(rounds) / static_cast<float>(size) : 0.f;
}
}  // namespace

// ---- inputs ----

void Player::ReloadKeys() {
  Gun* gun = CurrentGun();
  if (!gun || gun->weaponType == WeaponType::grenade || holster) return;
  Input& in = Input::Of(world());
  // The reloading test is needed here because ShotGunReload does not make it itself. The drop key
  // below can do without, as RealisticReloadDrop refuses during a reload.
  if (in.GetKeyDown(KeyCode::R) && !reloading) {
    if (gun->IsMagazineWeapon())
      RealisticReloadSwitch();
    else
      ShotGunReload();
  }
  if (in.GetKeyDown(KeyCode::T) && gun->IsMagazineWeapon()) RealisticReloadDrop();
}

void Player::MagSwitch() {
  Gun* gun = CurrentGun();
  // Same choice as the R key, with the checks for life and ownership that ReloadKeys does not
  // make.
  if (!isAlive || !IsMine() || reloading || holster || !gun || gun->weaponType == WeaponType::grenade) return;
  if (gun->IsMagazineWeapon())
    RealisticReloadSwitch();
  else
    ShotGunReload();
}

void Player::MagDrop() {
  Gun* gun = CurrentGun();
  if (!isAlive || !IsMine() || reloading || holster || !gun || gun->weaponType == WeaponType::grenade) return;
  // A tube has no magazine to drop, so for such a weapon this button loads shells just as
  // MagSwitch does.
  if (gun->IsMagazineWeapon())
    RealisticReloadDrop();
  else
    ShotGunReload();
}

void Player::StartReloading() {
  // Shared start of all reloads, called only after the refusals have been passed. The Reloading
  // status lasts until StatusFirstHalf next runs; from then on the reloading flag keeps
  // StatusReactions from starting the run pose.
  reloading = true;
  movementStatus = PlayerMoveStatus::Reloading;  // ends the run pose this frame
  if (aiming) LeaveAim();
}

// ---- magazine weapons ----

// A running reload refuses a second one of either kind: a second drop would lose another
// magazine with its rounds.
void Player::RealisticReloadSwitch() {
  Gun* gun = CurrentGun();
  // A reload needs a second magazine to change to and a current one that is not full: 30 of 30 is
  // refused, 29 of 30 is not.
  if (reloading || !gun || gun->mags.size() < 2 || gun->RoundsInMagazine() >= gun->magazineSize) return;
  if (gun->RoundsInMagazine() < 1) {
    StartReloading();
    speed = walkSpeed;
    if (gun->armsAnim) gun->armsAnim->SetTrigger("emptyReload");
    // Only a magazine shot empty needs this: a pistol's slide is put back to its normal position
    // shortly after the reload begins.
    Invoke("ChangeSlidePos", 0.175f);
  } else {
    StartReloading();
    speed = walkSpeed;
    ReturnPeekToCentre();
    if (gun->armsAnim) gun->armsAnim->SetTrigger("reload");
  }
  // The list operation, then the end of the reload, in that order at the same moment.
  Invoke("Reload", gun->reloadDuration);
  Invoke("ReloadFalse", gun->reloadDuration);
}

void Player::RealisticReloadDrop() {
  Gun* gun = CurrentGun();
  // Same refusals as the switch, but no timer is started here, so reloading stays true until
  // ReloadFalse is called.
  if (reloading || !gun || gun->mags.size() < 2 || gun->RoundsInMagazine() >= gun->magazineSize) return;
  StartReloading();
  ReturnPeekToCentre();
  // The drop animation does the rest through its events.
  SetArmsAndWeapon("reload", true);
}

void Player::Reload() {
  Gun* gun = CurrentGun();
  if (!gun || gun->mags.empty()) return;
  // A magazine with rounds left goes to the back of the rotation: with three, index 0 moves to 1
  // and index 2 wraps to 0. An empty one is taken out of the list instead.
  if (gun->RoundsInMagazine() > 0)
    gun->index = (gun->index + 1) % static_cast<int32_t>(gun->mags.size());  // the old one keeps its rounds
  else
    ReloadDrop();
}

void Player::ReloadDrop() {
  Gun* gun = CurrentGun();
  if (!gun || gun->index < 0 || static_cast<size_t>(gun->index) >= gun->mags.size()) return;
  // The next magazine slides into the same index, so dropping index 0 of {5, 30, 20} leaves {30,
  // 20} with 30 selected.
  gun->mags.erase(gun->mags.begin() + gun->index);  // its rounds are gone
  const size_t left = gun->mags.size();
  // Pictures belong to positions, not to magazines. After the removal the last shown position is
  // the surplus one, so with two left the third picture is hidden and the others are filled again.
  if (left < mags.size()) Show(mags[left], false);
  if (left < magBackgrounds.size()) Show(magBackgrounds[left], false);
  RefreshMagazinePictures(*gun);
  // Only when the last entry was dropped does the index point past the end: index 2 of three
  // becomes 1.
  if (static_cast<size_t>(gun->index) >= left && gun->index > 0) gun->index -= 1;
}

void Player::ReloadSwitch() {
  Gun* gun = CurrentGun();
  if (!gun || gun->mags.empty()) return;
  // Moves on whatever the current magazine holds; unlike Reload it keeps an empty one in the list.
  gun->index = (gun->index + 1) % static_cast<int32_t>(gun->mags.size());
}

void Player::ReloadFalse() {
  reloading = false;
  if (mainCam) mainCam->gameObject().SetActive(true);
  // The status may have become Running during the reload, when StatusReactions held the pose back.
  // No further change of status would start it, so it is started here.
  if (movementStatus == PlayerMoveStatus::Running) Run();
}

void Player::ChangeSlidePos() {
  Gun* gun = CurrentGun();
  if (gun && gun->isPistol && gun->slide) gun->slide->transform().SetLocalPosition(gun->normalSlidePos);
}

// ---- tube weapons ----

void Player::ShotGunReload() {
  Gun* gun = CurrentGun();
  if (!gun || gun->shotGunTotalAmmo <= 0 || !canReload || gun->shotGunHoldAmmo >= gun->magazineSize) return;
  StartReloading();
  speed = walkSpeed;
  ReturnPeekToCentre();
  // The number of shells still to go in, counted down by ShotGunReloadEnd: a tube of 8 holding 3
  // gives 5. The animator flag set below stays on until that method clears it.
  bulletsToLoad = gun->magazineSize - gun->shotGunHoldAmmo;
  if (gun->armsAnim) gun->armsAnim->SetBool(gun->shotGunHoldAmmo == 0 ? "emptyReload" : "reload", true);
}

void Player::ShotGunReloadEnd() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  // Ends the loading animation only. The reloading flag stays set until ShotgunReloadEndFalse
  // clears it.
  auto stopLoading = [&] {
    if (!gun->armsAnim) return;
    gun->armsAnim->SetBool("reload", false);
    gun->armsAnim->SetBool("emptyReload", false);
    gun->armsAnim->SetTrigger("reloadEnd");
  };
  // The last shell the reserve can give ends the loop.
  if (gun->shotGunTotalAmmo <= 1) stopLoading();
  if (gun->shotGunTotalAmmo > 0) {
    // Each call moves one shell from the reserve to the tube. With 6 of 8 loaded and 5 in reserve,
    // the first call gives 7 and 4 and returns to wait for the next; the second gives 8 and 3 and
    // ends the loop.
    bulletsToLoad -= 1;
    gun->shotGunHoldAmmo += 1;
    gun->shotGunTotalAmmo -= 1;
    if (ammoText1) ammoText1->text = std::to_string(gun->shotGunHoldAmmo);
    if (ammoText2) ammoText2->text = std::to_string(gun->shotGunTotalAmmo);
    if (bulletsToLoad > 0) return;
  }
  stopLoading();
}

void Player::ShotgunReloadEndFalse() { reloading = false; }

void Player::PlayReloadAnim() { SetArmsAndWeapon("shoot", true); }

void Player::StartReloadEnd() {
  SetArmsAndWeapon("shoot", false);
  // ShotGunReload refuses while this is false, so a tube can be loaded again only from here or
  // from CanReloadTrue.
  canReload = true;
}

void Player::CanReloadTrue() { canReload = true; }

void Player::StopReload() { SetArmsAndWeapon("stopReload", false); }

// ---- the ammunition display ----

void Player::SetUpAmmoDisplay() {
  Gun* gun = CurrentGun();
  if (!gun) return;
  if (gun->IsMagazineWeapon()) {
    // A negative count is raised to zero before the cast, which would otherwise turn it into a
    // huge unsigned number. Pictures are only switched on here; hiding old ones is left to
    // MagsSetActiveFalse.
    for (size_t i = 0; i < static_cast<size_t>(std::max(gun->noOfmags, 0)); ++i) {
      if (i < mags.size()) Show(mags[i], true);
      if (i < magBackgrounds.size()) Show(magBackgrounds[i], true);
    }
    return;
  }
  Show(ammoText1, true);
  Show(ammoText2, true);
  if (ammoText1) ammoText1->text = std::to_string(gun->shotGunHoldAmmo);
  if (ammoText2) ammoText2->text = std::to_string(gun->shotGunTotalAmmo);
  Show(slash, true);
}

void Player::MagsSetActiveFalse() {
  for (const auto& m : mags) Show(m, false);
  for (const auto& b : magBackgrounds) Show(b, false);
}

void Player::RefreshMagazinePictures(const Gun& gun) {
  // Stops at the shorter of the two lists, so magazines beyond the last picture are not shown.
  for (size_t i = 0; i < gun.mags.size() && i < mags.size(); ++i)
    if (mags[i]) mags[i]->SetFillAmount(Fill(gun.mags[i], gun.magazineSize));
}

void Player::UIMagSwitch() {
  // Everything is hidden first, so a weapon with fewer magazines does not keep the pictures of the
  // one before. Each branch below then sets every text on or off, which makes the result
  // independent of the previous weapon.
  MagsSetActiveFalse();
  Gun* gun = CurrentGun();
  if (!gun) return;
  if (gun->weaponType == WeaponType::grenade) {
    Show(ammoText1, false);
    Show(ammoText2, false);
    Show(slash, false);
    Show(flashtext, true);
    if (flashtext) flashtext->text = std::to_string(gun->grenadeCount);
  } else if (!gun->IsMagazineWeapon()) {
    Show(flashtext, false);
    Show(ammoText1, true);
    Show(ammoText2, true);
    if (ammoText1) ammoText1->text = std::to_string(gun->shotGunHoldAmmo);
    if (ammoText2) ammoText2->text = std::to_string(gun->shotGunTotalAmmo);
    Show(slash, true);
  } else {
    Show(ammoText1, false);
    Show(ammoText2, false);
    Show(slash, false);
    Show(flashtext, false);
    for (size_t i = 0; i < gun->mags.size(); ++i) {
      if (i < mags.size()) Show(mags[i], true);
      if (i < magBackgrounds.size()) Show(magBackgrounds[i], true);
    }
    RefreshMagazinePictures(*gun);
  }
}

// ---- reload sounds on every client ----

void Player::PlayReloadStep(const std::vector<std::string>& clips, const std::vector<float>& volumes,
                            const std::vector<float>& multipliers, const std::vector<float>& pitches, int32_t i) {
  if (!gunAudioSource || i < 0) return;
  auto n = static_cast<size_t>(i);
  // The four lists are read side by side, so a step missing from any one of them plays nothing.
  if (n >= clips.size() || n >= volumes.size() || n >= multipliers.size() || n >= pitches.size()) return;
  // The step's volume is its own: set on the source it would carry over to the next shot.
  gunAudioSource->pitch = pitches[n];
  gunAudioSource->PlayOneShot(clips[n], volumes[n] * multipliers[n]);
}

void Player::ReloadSound(int32_t i) {
  // Only the step number is sent; each client takes the clip from the gun its own copy holds. This
  // one uses the lists for an empty reload, QuickReloadSound those for a reload with rounds left.
  if (Gun* gun = CurrentGun())
    PlayReloadStep(gun->emptyReloadClips, gun->emptyReloadVolumes, gun->emptyVolumeMultipliers, gun->emptyPitchs, i);
}

void Player::QuickReloadSound(int32_t i) {
  if (Gun* gun = CurrentGun())
    PlayReloadStep(gun->reloadClips, gun->reloadVolumes, gun->volumeMultipliers, gun->pitchs, i);
}

void Player::ReloadSoundRPC(int32_t i) { rpc::Send<BL_CALL(Player, ReloadSound)>(view(), i); }
void Player::QuickReloadSoundRPC(int32_t i) { rpc::Send<BL_CALL(Player, QuickReloadSound)>(view(), i); }

void Player::ReloadPart(int32_t n) {
  // Parts are numbered from 1 and the lists from 0, so part 1 plays entry 0. Numbers out of range
  // are not sent at all.
  if (n >= 1 && n <= kReloadParts) ReloadSoundRPC(n - 1);
}
void Player::QuickReloadPart(int32_t n) {
  if (n >= 1 && n <= kQuickReloadParts) QuickReloadSoundRPC(n - 1);
}

}  // namespace bl
