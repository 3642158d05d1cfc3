/*
 * Brings a networked character into play and then steps it each frame, split by who owns it. Start
 * settles whose loadout counts, builds the inventory, hides the parts that kind of copy must not
 * show and only then lets Update and LateUpdate work. On the owning client Update runs the input,
 * look and weapon steps, then packs pose and status into a fixed byte layout when a send is due.
 * On the other clients ReceiveState checks those bytes and writes them into the same status
 * fields, and FollowOwner eases the body towards the received pose.
 */
#include "player/Player.h"

#include <cmath>
#include <cstring>

#include <fmt/ranges.h>

#include "core/GameManager.h"
#include "core/StartUpInventory.h"
#include "effects/ObjectPooling.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/kits/CameraShaker.h"
#include "platform/kits/FloatingJoystick.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/SightSensor.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/Terrain.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "player/Gun.h"

namespace bl {

// The strings are the names the methods are reached by, so renaming a C++ method must leave its
// string alone. The kind of registration states the caller: the network, a button or a timer.
void Player::DeclareMethods(MethodRegistrar<Player>& m) {
  // Remote calls of the character.
  m.RemoteCall("EndMissionPanelActiveNetwork", &Player::EndMissionPanelActiveNetwork);
  m.RemoteCall("GameOverPanelNetwork", &Player::GameOverPanelNetwork);
  m.RemoteCall("GunShootNetwork", &Player::GunShootNetwork);
  m.RemoteCall("FlashLightNetwork", &Player::FlashLightNetwork);
  m.RemoteCall("FootStepSoundNetwork", &Player::FootStepSoundNetwork);
  m.RemoteCall("SyncPlayerCountNetwork", &Player::SyncPlayerCountNetwork);
  m.RemoteCall("SyncHealthNetwork", &Player::SyncHealthNetwork);
  m.RemoteCall("WarnNetwork", &Player::WarnNetwork);
  m.RemoteCall("ReloadSound", &Player::ReloadSound);
  m.RemoteCall("QuickReloadSound", &Player::QuickReloadSound);
  // The screen's buttons.
  for (auto [name, fn] : {std::pair{"JumpMobile", &Player::JumpMobile},
                          {"CrouchMobile", &Player::CrouchMobile},
                          {"PeekLeftMobile", &Player::PeekLeftMobile},
                          {"PeekRightMobile", &Player::PeekRightMobile},
                          {"RunningTrue", &Player::RunningTrue},
                          {"AimMobile", &Player::AimMobile},
                          {"ShootMobile", &Player::ShootMobile},
                          {"StopShoot", &Player::StopShoot},
                          {"InventoryActive", &Player::InventoryActive},
                          {"MagSwitch", &Player::MagSwitch},
                          {"MagDrop", &Player::MagDrop},
                          {"ToggleFlashLight", &Player::ToggleFlashLight},
                          {"NightVision", &Player::NightVision},
                          {"ChemLightDrop", &Player::ChemLightDrop},
                          {"PlayFlashEffect", &Player::PlayFlashEffect},
                          {"PlayGasEffects", &Player::PlayGasEffects},
                          {"HolsterWeapon", &Player::HolsterWeapon},
                          {"Warn", &Player::Warn},
                          {"ShakeCameraOnBulletPassBy", &Player::ShakeCameraOnBulletPassBy},
                          {"VoteIncrease", &Player::VoteIncrease},
                          {"SetMissionPanelActive", &Player::SetMissionPanelActive},
                          {"ResumeGame", &Player::ResumeGame},
                          {"Disconnect", &Player::Disconnect},
                          {"ExitButton_OnClick", &Player::ExitButton_OnClick},
                          {"SpectatePlayer", &Player::SpectatePlayer}})
    m.Button(name, fn);
  // The loops take their element type from the first pair, so one list holds methods of one
  // signature only; a method with another signature needs a call of its own.
  m.Button("ChangeWeapon", &Player::ChangeWeapon);
  m.Button("ChangeScene", &Player::ChangeScene);
  m.Button("TakeDamage", &Player::TakeDamage);
  // Timed steps.
  for (auto [name, fn] : {std::pair{"SwitchWeapon", &Player::SwitchWeapon},
                          {"holsterFalse", &Player::holsterFalse},
                          {"Shoot", &Player::Shoot},
                          {"UIMagSwitch", &Player::UIMagSwitch},
                          {"PlayAimSound", &Player::PlayAimSound},
                          {"WarnFalse", &Player::WarnFalse},
                          {"Reload", &Player::Reload},
                          {"ReloadFalse", &Player::ReloadFalse},
                          {"ChangeSlidePos", &Player::ChangeSlidePos},
                          {"PlayReloadAnim", &Player::PlayReloadAnim},
                          {"CanReloadTrue", &Player::CanReloadTrue},
                          {"MuzzleFlashOff", &Player::MuzzleFlashOff},
                          {"CanShootTrue", &Player::CanShootTrue},
                          {"CanRecoilSetTrue", &Player::CanRecoilSetTrue},
                          {"ShotAudioVolumeOff", &Player::ShotAudioVolumeOff},
                          {"PlayCasingSound", &Player::PlayCasingSound},
                          {"GrenadeStartFalse", &Player::GrenadeStartFalse},
                          {"ThrowFlagsFalse", &Player::ThrowFlagsFalse},
                          {"ThrowingFalse", &Player::ThrowingFalse},
                          {"CanDropCamLightTrue", &Player::CanDropCamLightTrue},
                          {"StartShake", &Player::StartShake},
                          {"ArrestFalse", &Player::ArrestFalse}})
    m.DelayedCall(name, fn);
  // A screen button, and the arrest's draw 2 s into the cuffing.
  m.Method("UnHolsterWeapon", MethodKind::Button | MethodKind::DelayedCall, &Player::UnHolsterWeapon);
  m.Button("KickFalse", &Player::KickFalse);
}

// The keys repeat the member names. Working state with a trailing underscore, such as stateClock_,
// hasRemotePose_ and spineUpright_, is not visited, so a visitor neither sees nor sets it.
void Player::Visit(FieldVisitor& f) {
  Super::Visit(f);
  f("characterController", characterController);
  f("PlayerCollider", PlayerCollider);
  f("legsAnim", legsAnim);
  f("playerTpsAnim", playerTpsAnim);
  f("rifleAnimator", rifleAnimator);
  f("legs", legs);
  f("fpCamera", fpCamera);
  f("worldCamera", worldCamera);
  f("mainCam", mainCam);
  f("cameraParent", cameraParent);
  f("playerUI", playerUI);
  f("moveStick", moveStick);
  f("playerTpsMeshesToDisable", playerTpsMeshesToDisable);
  f("playerTpsSkinnedMeshesToDisable", playerTpsSkinnedMeshesToDisable);
  f("playerLegsRenderer", playerLegsRenderer);
  f("footStepAudioSource", footStepAudioSource);
  f("concreteFootStepClips", concreteFootStepClips);
  f("woodFootStepClips", woodFootStepClips);
  f("grassFootStepClip", grassFootStepClip);
  f("waterFootStepClip", waterFootStepClip);
  f("mudFootStepClip", mudFootStepClip);
  f("metalFootStepClip", metalFootStepClip);
  f("rockFootStepClip", rockFootStepClip);
  f("sandFootStepClip", sandFootStepClip);
  f("leafFootStepClips", leafFootStepClips);
  f("concreteLandingClips", concreteLandingClips);
  f("woodLandingClips", woodLandingClips);
  f("grassLandingClips", grassLandingClips);
  f("waterLandingClips", waterLandingClips);
  f("mudLandingClips", mudLandingClips);
  f("metalLandingClips", metalLandingClips);
  f("rockLandingClips", rockLandingClips);
  f("sandLandingClips", sandLandingClips);
  f("leaflandingClips", leaflandingClips);
  f("viewRoot", viewRoot);
  f("cameraRoot", cameraRoot);
  f("peekPivot", peekPivot);
  f("cameraPeekPivot", cameraPeekPivot);
  f("spine", spine);
  f("fallPivot", fallPivot);
  f("rigTarget", rigTarget);
  f("cameraHolder", cameraHolder);
  f("bobPivot", bobPivot);
  f("runPivot", runPivot);
  f("kickPivot", kickPivot);
  f("weaponUpDownPivot", weaponUpDownPivot);
  f("aimPivot", aimPivot);
  f("shootPivot", shootPivot);
  f("recoilPivot", recoilPivot);
  f("cameraTransform", cameraTransform);

  f("walkSpeed", walkSpeed);
  f("crouchSpeed", crouchSpeed);
  f("peekSpeed", peekSpeed);
  f("speedGain", speedGain);
  f("jumpSpeed", jumpSpeed);
  f("stickToGroundForce", stickToGroundForce);
  f("groundMask", groundMask);
  f("gravityMultiplier", gravityMultiplier);
  f("heavyVestMovementPercentage", heavyVestMovementPercentage);
  f("crouchHeight", crouchHeight);
  f("crouchCenter", crouchCenter);
  f("crouchDuration", crouchDuration);
  f("fallDuration", fallDuration);
  f("sensitivity", sensitivity);
  f("aimSensitivity", aimSensitivity);
  f("sensitivityMultiplier", sensitivityMultiplier);
  f("xClamp", xClamp);
  f("xClampNegative", xClampNegative);
  f("peekDuration", peekDuration);
  f("peekAngle", peekAngle);
  f("cameraPeekAngle", cameraPeekAngle);
  f("peekDistance", peekDistance);
  f("peekCurve", peekCurve);
  f("leftRot", leftRot);
  f("rightRot", rightRot);
  f("yClamp", yClamp);
  f("modifier", modifier);
  f("hvMultiplier", hvMultiplier);

  f("horizontal", horizontal);
  f("vertical", vertical);
  f("inputVector", inputVector);
  f("moveDirection", moveDirection);
  f("currentSpeed", currentSpeed);
  f("speed", speed);
  f("isWalking", isWalking);
  f("running", running);
  f("isCrouching", isCrouching);
  f("canCrouch", canCrouch);
  f("isJumping", isJumping);
  f("jumpButtonPressed", jumpButtonPressed);
  f("fallingTimer", fallingTimer);
  f("previouslyGrounded", previouslyGrounded);
  f("moving", moving);
  f("movementStatus", movementStatus);
  f("currentStatus", currentStatus);
  f("stamina", stamina);
  f("xRotation", xRotation);
  f("x", x);
  f("y", y);
  f("swayX", swayX);
  f("swayY", swayY);
  f("peekingLeft", peekingLeft);
  f("peekingRight", peekingRight);
  f("canPeek", canPeek);
  f("finalRotation", finalRotation);
  f("cFinalRotation", cFinalRotation);
  f("kicking", kicking);
  f("arresting", arresting);
  f("usingUDC", usingUDC);
  f("rightFingerId", rightFingerId);
  f("halfScreenWidth", halfScreenWidth);
  f("lookInput", lookInput);
  f("udcY", udcY);
  f("udcYRotation", udcYRotation);
  f("distanceCovered", distanceCovered);
  f("currentFootStepClip", currentFootStepClip);
  f("isOnTerrain", isOnTerrain);
  f("terrain", terrain);
  f("posX", posX);
  f("posZ", posZ);
  f("textureValues", textureValues);
  f("h", h);
  f("v", v);
  f("lastRigTargetPosition", lastRigTargetPosition);
  f("runInterrupted", runInterrupted);
  f("isWallDetected", isWallDetected);
  f("camDuration", camDuration);
  f("weaponUpDuration", weaponUpDuration);
  f("weaponUpPosition", weaponUpPosition);
  f("weaponUpRotation", weaponUpRotation);
  f("cameraRotation", cameraRotation);
  f("walkHeadBobSpeed", walkHeadBobSpeed);
  f("runHeadBobSpeed", runHeadBobSpeed);
  f("idleHeadBobSpeed", idleHeadBobSpeed);
  f("crouchHeadBobSpeed", crouchHeadBobSpeed);
  f("idleHeadBobintensity", idleHeadBobintensity);
  f("walkHeadBobIntensity", walkHeadBobIntensity);
  f("crouchHeadBobIntensity", crouchHeadBobIntensity);
  f("runHeadBobIntensity", runHeadBobIntensity);
  f("headBobSmooth", headBobSmooth);
  f("headBobX", headBobX);
  f("headBobY", headBobY);
  f("headBobZIntensity", headBobZIntensity);
  f("headJumpSwayClamp", headJumpSwayClamp);
  f("headJumpSwayReset", headJumpSwayReset);
  f("headJumpSwaySmooth", headJumpSwaySmooth);
  f("headbobMultiplier", headbobMultiplier);
  f("headbobIntensity", headbobIntensity);
  f("hCurrentTimeX", hCurrentTimeX);
  f("hCurrentTimeY", hCurrentTimeY);
  f("hXPos", hXPos);
  f("hYPos", hYPos);
  f("headBobTimer", headBobTimer);
  f("headbobVelocity", headbobVelocity);
  f("newHeadJumpRotation", newHeadJumpRotation);
  f("newHeadJumpRotationVelocity", newHeadJumpRotationVelocity);
  f("targetHeadJumpRotation", targetHeadJumpRotation);
  f("targetHeadJumpRotationVelocity", targetHeadJumpRotationVelocity);
  f("currentTimeX", currentTimeX);
  f("currentTimeY", currentTimeY);
  f("xPos", xPos);
  f("yPos", yPos);
  f("bobVelocity", bobVelocity);
  f("bobMultiplier", bobMultiplier);
  f("bobIntensity", bobIntensity);
  f("aimBobIntensity", aimBobIntensity);
  f("runPositionCurve", runPositionCurve);
  f("runRotationCurve", runRotationCurve);
  f("runPositionOffset", runPositionOffset);
  f("runRotationOffset", runRotationOffset);
  f("rX", rX);
  f("rY", rY);
  f("rZ", rZ);
  f("weaponUpDetectedDuration", weaponUpDetectedDuration);
  f("weaponUpPositionDetected", weaponUpPositionDetected);
  f("weaponUpRotationDetected", weaponUpRotationDetected);

  f("allWeapons", allWeapons);
  f("grenades", grenades);
  f("breachingShotgun", breachingShotgun);
  f("syringe", syringe);
  f("gunsInInventory", gunsInInventory);
  f("currentWeapon", currentWeapon);
  f("currentGun", currentGun);
  f("currentIndex", currentIndex);
  f("lastIndex", lastIndex);
  f("holster", holster);
  f("holsterTime", holsterTime);
  f("primaryWeaponImages", primaryWeaponImages);
  f("secondaryWeaponImages", secondaryWeaponImages);
  f("inventoryHolder", inventoryHolder);
  f("playButtons", playButtons);
  f("invActivated", invActivated);
  f("canShoot", canShoot);
  f("shoot", shoot);
  f("shooting", shooting);
  f("bulletsShot", bulletsShot);
  f("shotgunSpread", shotgunSpread);
  f("canRecoilSet", canRecoilSet);
  f("targetRecoilRotation", targetRecoilRotation);
  f("currentRecoilRotation", currentRecoilRotation);
  f("currentRecoilX", currentRecoilX);
  f("currentRecoilY", currentRecoilY);
  f("currentRecoilZ", currentRecoilZ);
  f("aiming", aiming);
  f("canAim", canAim);
  f("aimEntryPositionOffset", aimEntryPositionOffset);
  f("aimEntryRotationOffset", aimEntryRotationOffset);
  f("shootableMask", shootableMask);
  f("penShootableMask", penShootableMask);
  f("penetrationAmount", penetrationAmount);
  f("penetrationDistance", penetrationDistance);
  f("penRaySpread", penRaySpread);
  f("impactPoint", impactPoint);
  f("audioCollider", audioCollider);
  f("warnAudioCollider", warnAudioCollider);
  f("gunAudioSource", gunAudioSource);
  f("bulletImpactAudioSource", bulletImpactAudioSource);
  f("warnAudioSource", warnAudioSource);
  f("woodImpactDecal", woodImpactDecal);
  f("fleshImpactDecal", fleshImpactDecal);
  f("woodImpactSound", woodImpactSound);
  f("concreteImpactSound", concreteImpactSound);
  f("warnClips", warnClips);
  f("warnSensor", warnSensor);
  f("warning", warning);
  f("warnAudioSpread", warnAudioSpread);
  f("cameraShaker", cameraShaker);

  f("reloading", reloading);
  f("canReload", canReload);
  f("bulletsToLoad", bulletsToLoad);
  f("mags", mags);
  f("magBackgrounds", magBackgrounds);
  f("ammoText1", ammoText1);
  f("ammoText2", ammoText2);
  f("slash", slash);
  f("flashtext", flashtext);

  f("antiFlash", antiFlash);
  f("gasMask", gasMask);
  f("nvg", nvg);
  f("gasMaskObject", gasMaskObject);
  f("antiFlashObject", antiFlashObject);
  f("nvgObject", nvgObject);
  f("combatJacket", combatJacket);
  f("fatigueJacket", fatigueJacket);
  f("lightvestObject", lightvestObject);
  f("heavyVestObject", heavyVestObject);
  f("nvgIcon", nvgIcon);
  f("isNvActive", isNvActive);
  f("canActivateNV", canActivateNV);
  f("nvBattery", nvBattery);
  f("nvDepletion", nvDepletion);
  f("nvImage", nvImage);
  f("throwing", throwing);
  f("camLight", camLight);
  f("canDropCamLight", canDropCamLight);

  f("health", health);
  f("isAlive", isAlive);
  f("doOnce", doOnce);
  f("currentHealth", currentHealth);
  f("heavyVest", heavyVest);
  f("heavyVestDamagePercentage", heavyVestDamagePercentage);
  f("healthText", healthText);
  f("bloodEffect", bloodEffect);
  f("bloodEffectCurve", bloodEffectCurve);
  f("bloodEffectTime", bloodEffectTime);
  f("bleeding", bleeding);
  f("postProcessVolume", postProcessVolume);
  f("damageShakeParams", damageShakeParams);
  f("bulletShakeParams", bulletShakeParams);
  f("grenadeShakeParams", grenadeShakeParams);
  f("flashShake", flashShake);
  f("gasShake", gasShake);
  f("c2ShakeParams", c2ShakeParams);
  f("kickShake", kickShake);
  f("kickShake2", kickShake2);
  f("gasShake2", gasShake2);

  f("endMissionPanel", endMissionPanel);
  f("endMissionPanelActive", endMissionPanelActive);
  f("gameOverPanelActive", gameOverPanelActive);
  f("missionFailPanel", missionFailPanel);
  f("deathPanel", deathPanel);
  f("spectateText", spectateText);
  f("missionText", missionText);
  f("rating", rating);
  f("hostilesArrestedCount", hostilesArrestedCount);
  f("hostilesKilledCount", hostilesKilledCount);
  f("weaponsSecuredCount", weaponsSecuredCount);
  f("unAuthorizedForceCount", unAuthorizedForceCount);
  f("loadingScreen", loadingScreen);
  f("reportText", reportText);
  f("reporScore", reporScore);
  // The first is the least time in seconds between two sends by the owner; the second is the rate
  // per second at which a remote copy closes its gap, scaled by the frame time in FollowOwner.
  f("stateSendInterval", stateSendInterval);
  f("remoteSmoothing", remoteSmoothing);
}

net::NetworkView* Player::view() const { return gameObject().GetComponent<net::NetworkView>(); }

// A character without a network view belongs to this client, so local input drives it even where
// nothing is networked.
bool Player::IsMine() const {
  auto* v = view();
  return !v || v->isMine();
}

GameManager* Player::manager() const { return GameManager::instance(world()); }

// A record set by TakeOwnersLoadout comes before the run's own one, so on a remote copy callers
// get the owner's choices without asking whose copy it is.
StartUpInventory* Player::loadout() const {
  if (StartUpInventory* own = memberLoadout_.get()) return own;
  return StartUpInventory::instance(world());
}

// A copy carries its owner's guns, attachments and gear, not this client's choice: what it
// holds is what the others hear and see. The weapons are not set up yet (they wait, hidden, for
// the inventory), so each takes the record unless its template gave it one of its own.
void Player::TakeOwnersLoadout() {
  auto* service = net::NetworkService::Of(world());
  net::NetworkView* v = view();
  // On these early returns memberLoadout_ stays empty, and loadout() goes on answering with this
  // client's run record. The same holds below when the owner is not found among the members.
  if (!service || !v || v->isSceneView()) return;
  const net::MemberInfo* owner = service->FindMember(v->ownerActor());
  StartUpInventory* record = owner ? StartUpInventory::AddMemberRecord(gameObject(), *owner) : nullptr;
  if (!record) return;
  memberLoadout_ = record;
  // A copy of the list: the grenades and the two single items are added for the loop only and must
  // not end up in allWeapons itself.
  std::vector<Ref<SceneObject>> weapons = allWeapons;
  weapons.insert(weapons.end(), grenades.begin(), grenades.end());
  weapons.push_back(breachingShotgun);
  weapons.push_back(syringe);
  for (const auto& o : weapons)
    if (Gun* gun = o ? o->GetComponent<Gun>() : nullptr; gun && !gun->startUpInventory) gun->startUpInventory = record;
}

Gun* Player::CurrentGun() const { return currentGun.get(); }

// Gives a pointer into the caller's list, good only while that list lives unchanged, and null for
// an empty list. The result of Range is used as an index at once, so its upper end has to be
// exclusive: for 3 clips it may give 0, 1 or 2.
const std::string* Player::PickOne(const std::vector<std::string>& clips) {
  if (clips.empty()) return nullptr;
  return &clips[static_cast<size_t>(world().random().Range(0, static_cast<int>(clips.size())))];
}

// ---------------------------------------------------------------------------------------------
// Creation, every copy.

void Player::Start() {
  World& w = world();
  if (!characterController) characterController = gameObject().GetComponent<CharacterController>();
  if (playerTpsAnim && !rifleAnimator.empty()) playerTpsAnim->SetController(rifleAnimator);
  movementStatus = PlayerMoveStatus::NotMoving;
  // The effect pools are filled now, not in the frame of the first hit.
  MyPooler::ObjectPooling::Instance(w);

  GameManager* gm = manager();
  if (gm) {
    // The banner shows on this client's own screen: a teammate's copy that starts later has
    // its screen hidden, so its labels would put the banner out of sight.
    if (IsMine()) {
      gm->reportText = reportText;
      gm->reportScore = reporScore;
    }
    terrain = gm->terrain;
  }

  // The owner's record has to be in place before the gear and inventory calls, because loadout()
  // prefers it from then on and the guns get it through startUpInventory before they are set up.
  if (IsMine())
    ReportMissingParts();
  else
    TakeOwnersLoadout();
  ApplyGear();
  BuildInventory();

  auto* service = net::NetworkService::Of(w);
  if (service && service->offlineMode()) DeActivateLoadingScreen();

  // The two kinds of copy hide opposite halves: the owner loses the third-person body, a remote
  // copy the camera parent, first-person gun, legs and screen. Both calls look at the inventory or
  // the current gun, so they come after BuildInventory.
  if (IsMine())
    SetBodyShown(false);
  else
    HideForRemoteCopy();

  if (gm) gm->CountLivingPlayers();
  currentHealth = static_cast<float>(health);
  // Whole-pixel division: a screen 1365 wide gives 682, not 682.5.
  halfScreenWidth = static_cast<float>(static_cast<int>(Input::Of(w).screenSize().x) / 2);

  SetUpAmmoDisplay();
  ShowWeaponPictures();

  // The vest changes the speed fields themselves, so this may run only once per character. With
  // walkSpeed 5 and heavyVestMovementPercentage 80 the walk becomes 5 * 80 / 100 = 4, while a
  // crouchSpeed of 2 drops to 1.6 and a peekSpeed of 2 to 1.7.
  if (heavyVest) {
    walkSpeed = walkSpeed * heavyVestMovementPercentage / 100.f;
    crouchSpeed *= 0.8f;
    peekSpeed *= 0.85f;
  }
  // Taken after the vest's reduction, else the character would start at the unladen pace.
  speed = walkSpeed;

  if (nvgIcon) nvgIcon->SetActive(nvg);
  if (Gun* gun = CurrentGun()) {
    if (fpCamera) fpCamera->fieldOfView = gun->gunFov;
    StartSequence(DrawSequence(*gun));
  }

  if (service) subscription_ = service->AddCallbacks(*this);
  // Only remote copies listen for state. On the owner the receiver would overwrite the input and
  // status fields that its own Update works with. The lambda holds this, so OnDestroy has to take
  // it off the view again.
  if (auto* v = view(); v && !IsMine())
    v->SetStateReceiver([this](std::span<const uint8_t> payload) { ReceiveState(payload); });
  remotePosition_ = gameObject().transform().position();
  remoteYaw_ = gameObject().transform().eulerAngles().y;
  // Set last: Update and LateUpdate return at once until everything above is done.
  started_ = true;
}

// Both the subscription and the receiver lead back to this object, so they are released here; a
// callback or state update could otherwise reach a destroyed character.
void Player::OnDestroy() {
  subscription_.Reset();
  if (auto* v = view()) v->SetStateReceiver(nullptr);
}

namespace {
void SetShown(Component* r, bool on) {
  if (r) r->SetEnabled(on);
}
// A gun's third-person model: its mesh renderer if it has one, else its skinned one.
void SetTpsRenderer(const Gun& gun, bool on) {
  SceneObject* o = gun.tpsGunRenderer.get();
  if (!o) return;
  if (auto* r = o->GetComponent<MeshRenderer>())
    r->SetEnabled(on);
  else if (auto* s = o->GetComponent<SkinnedMeshRenderer>())
    s->SetEnabled(on);
}
void SetFpsRenderers(const Gun& gun, bool on) {
  for (const auto& r : gun.playerFpsMeshesToDisable)
    if (r) r->SetEnabled(on);
  for (const auto& r : gun.playerFpsSkinnedMeshesToDisable)
    if (r) r->SetEnabled(on);
}
}  // namespace

// The own body never shows in the own cameras; a spectator sees it again.
void Player::SetBodyShown(bool on) {
  // Only the first four inventory entries have their third-person model switched. With six entries
  // those at 4 and 5 stay as they are; with two the size test ends the loop after index 1. An
  // entry that is empty or has no Gun is passed over.
  for (size_t i = 0; i < 4 && i < gunsInInventory.size(); ++i)
    if (SceneObject* o = gunsInInventory[i].get())
      if (auto* gun = o->GetComponent<Gun>()) SetTpsRenderer(*gun, on);
  for (const auto& r : playerTpsMeshesToDisable) SetShown(r.get(), on);
  for (const auto& r : playerTpsSkinnedMeshesToDisable) SetShown(r.get(), on);
}

void Player::HideForRemoteCopy() {
  if (cameraParent) cameraParent->SetActive(false);
  if (Gun* gun = CurrentGun()) SetFpsRenderers(*gun, false);
  SetShown(playerLegsRenderer.get(), false);
  if (playerUI) playerUI->SetActive(false);
}

void Player::ShowToSpectator() {
  // The spectator sees this character as its owner does.
  if (cameraParent) cameraParent->SetActive(true);
  SetBodyShown(false);
  if (Gun* gun = CurrentGun()) SetFpsRenderers(*gun, true);
}

// Takes back the three steps of ShowToSpectator; a step added to one has to be added to the other,
// or the copy is left half in the first-person view.
void Player::HideFromSpectator() {
  if (cameraParent) cameraParent->SetActive(false);
  SetBodyShown(true);
  if (Gun* gun = CurrentGun()) SetFpsRenderers(*gun, false);
}

void Player::NobodyToSpectate() {
  if (spectateText) spectateText->text = "NO TEAMMATE ALIVE";
}

// Collects the gaps into one message rather than a line for each, and changes nothing: the
// character goes on without the part, so code that uses one of these has to test it for null.
void Player::ReportMissingParts() const {
  std::vector<std::string_view> missing;
  auto need = [&](bool present, std::string_view name) {
    if (!present) missing.push_back(name);
  };
  need(bool(characterController), "characterController (moving)");
  need(bool(viewRoot), "viewRoot (looking up and down, crouching)");
  need(bool(cameraParent), "cameraParent (the first-person view)");
  need(bool(footStepAudioSource), "footStepAudioSource (footsteps)");
  need(bool(gunAudioSource), "gunAudioSource (shots heard)");
  need(bool(audioCollider), "audioCollider (shots heard by hostiles)");
  need(bool(healthText), "healthText (health shown)");
  need(bool(missionFailPanel), "missionFailPanel (the result)");
  if (!missing.empty())
    log::Error("Player on \"{}\" lacks {}; what needs them does nothing.", gameObject().path(),
               fmt::join(missing, ", "));
}

void Player::DeActivateLoadingScreen() {
  if (loadingScreen) loadingScreen->SetActive(false);
}

// ---------------------------------------------------------------------------------------------
// The per-frame step.

void Player::Update() {
  if (!started_) return;
  ThirdPersonParameters();
  EndOfMissionChecks();
  if (!IsMine()) {
    FollowOwner();
    return;
  }
  if (isAlive) {
    AimPointOfBody();
    // The modes exclude one another and the first match wins: the under-door camera, then a kick,
    // then the cuffing, which runs no step of its own, then ordinary play. During the first three
    // the ordinary steps below, from Locomotion to RecoilStep, are skipped for that frame.
    if (usingUDC) {
      UnderDoorCameraLook();
    } else if (kicking) {
      if (legsAnim) {
        legsAnim->SetBool("walk", false);
        legsAnim->SetBool("run", false);
        legsAnim->SetBool("kick", true);
      }
    } else if (!arresting) {
      Locomotion();
      StatusFirstHalf();
      HeldFireTest();
      KeyMap();
      Look();
      StatusReactions();
      WeaponSway();
      WeaponBob();
      HeadBob();
      // The steps after this one see health within 0 to 100: -10 becomes 0 and 130 becomes 100.
      health = std::clamp(health, 0, 100);
      FootRayAndFootsteps();
      RecoilStep();
      // A shot's kick keeps the run pose from building up: a new return every such frame.
      if (shooting) {
        runInterrupted = true;
        StopRun();
      }
    }
    // Placed after the mode chain, so the manager's under-door camera goes off during a kick or a
    // cuffing as well. The activeSelf test limits SetActive to frames where it changes something.
    if (!usingUDC)
      if (GameManager* gm = manager(); gm && gm->udcCameraObject && gm->udcCameraObject->activeSelf())
        gm->udcCameraObject->SetActive(false);
    NightVisionBattery();
  } else if (doOnce) {
    // Reached on each frame of a dead owner while doOnce holds, so clearing doOnce is what makes
    // the presentation happen once.
    DeathPresentation();
  }
  // Outside the alive test, so the state goes out in every mode and after death too.
  SendStateWhenDue();
}

void Player::LateUpdate() {
  if (!started_ || IsMine() || !spine) return;
  Transform& t = spine->transform();
  if (peekingLeft || peekingRight) {
    // The upright pose is saved on the first leaning frame only. Saved again later it would be the
    // leaned pose, and the spine would not come straight. A change from left to right without an
    // upright frame between them keeps the pose saved before the left lean.
    if (!spineLeaning_) spineUpright_ = t.localRotation();
    spineLeaning_ = true;
    // With both flags set the left lean wins.
    t.SetLocalEulerAngles(peekingLeft ? leftRot : rightRot);
  } else if (spineLeaning_) {
    // The owner stands straight again: so does the copy.
    t.SetLocalRotation(spineUpright_);
    spineLeaning_ = false;
  }
}

// ---------------------------------------------------------------------------------------------
// The owner's state stream: what remote copies show of a character they do not drive.

namespace {
// One bit each in the streamed flags. Sender and receiver must give every bit the same meaning, so
// a new status takes the next free bit instead of moving an old one. Crouching while able to shoot
// travels as 4 + 8 = 12.
enum StateFlag : uint16_t {
  kPeekLeft = 1 << 0,
  kPeekRight = 1 << 1,
  kCrouching = 1 << 2,
  kCanShoot = 1 << 3,
  kReloading = 1 << 4,
  kKicking = 1 << 5,
  kArresting = 1 << 6,
};

// The state in memory. It is copied field by field and not as a block, because the struct may hold
// padding: with 4-byte alignment it takes 32 bytes for 30 bytes of content.
struct StreamedState {
  float position[3];
  float yaw;
  float pitch;
  float horizontal;
  float vertical;
  uint16_t flags;
};
// Seven floats of 4 bytes and 2 bytes of flags, 30 in all. A new field must be added here as well
// as to the Put and Take sequences: with this size too small the writes run past the buffer, and
// peers with another size drop each other's updates.
constexpr size_t kStateSize = sizeof(float) * 7 + sizeof(uint16_t);

// Copies n raw bytes and moves the cursor on. There is no bounds check, so the buffer must be
// sized for all the calls together. Bytes go out in the machine's own order, which both ends must
// share.
void Put(uint8_t*& out, const void* data, size_t n) {
  std::memcpy(out, data, n);
  out += n;
}
// The reading twin of Put; memcpy also serves where the payload is not aligned for a float. The
// caller has to check the length first.
void Take(const uint8_t*& in, void* data, size_t n) {
  std::memcpy(data, in, n);
  in += n;
}
}  // namespace

void Player::SendStateWhenDue() {
  auto* v = view();
  auto* service = net::NetworkService::Of(world());
  if (!v || !service || service->offlineMode() || !service->InRoom()) return;
  // Unscaled time, so a slowed or stopped game clock does not hold the stream back.
  stateClock_ += world().time().unscaledDeltaTime;
  if (stateClock_ < stateSendInterval) return;
  // Set to zero rather than reduced by the interval, so the overshoot is dropped: with an interval
  // of 0.1 s and frames of 0.03 s a send comes every fourth frame, 0.12 s apart.
  stateClock_ = 0.f;
  StreamedState s{};
  glm::vec3 p = gameObject().transform().position();
  s.position[0] = p.x;
  s.position[1] = p.y;
  s.position[2] = p.z;
  s.yaw = gameObject().transform().eulerAngles().y;
  s.pitch = xRotation;
  s.horizontal = horizontal;
  s.vertical = vertical;
  // Every update carries all the flags and not just the changes, so a lost update is made good by
  // the next.
  s.flags = static_cast<uint16_t>((peekingLeft ? kPeekLeft : 0) | (peekingRight ? kPeekRight : 0) |
                                  (isCrouching ? kCrouching : 0) | (canShoot ? kCanShoot : 0) |
                                  (reloading ? kReloading : 0) | (kicking ? kKicking : 0) |
                                  (arresting ? kArresting : 0));
  uint8_t bytes[kStateSize];
  uint8_t* out = bytes;
  // The order of these calls is the wire layout; the Take calls in ReceiveState must follow it
  // exactly.
  Put(out, s.position, sizeof s.position);
  Put(out, &s.yaw, sizeof s.yaw);
  Put(out, &s.pitch, sizeof s.pitch);
  Put(out, &s.horizontal, sizeof s.horizontal);
  Put(out, &s.vertical, sizeof s.vertical);
  Put(out, &s.flags, sizeof s.flags);
  service->SendState(*v, bytes);
}

// Checks the whole payload before it touches a member, so a dropped update leaves the last good
// state in force.
void Player::ReceiveState(std::span<const uint8_t> payload) {
  // Exact equality, as the Take calls read 30 bytes without looking for the end: a shorter payload
  // would be overrun, and a longer one has another layout.
  if (payload.size() != kStateSize) {
    log::Warn("Player \"{}\" dropped a state update of {} bytes; it expects {}.", gameObject().path(),
              payload.size(), kStateSize);
    return;
  }
  StreamedState s{};
  const uint8_t* in = payload.data();
  Take(in, s.position, sizeof s.position);
  Take(in, &s.yaw, sizeof s.yaw);
  Take(in, &s.pitch, sizeof s.pitch);
  Take(in, &s.horizontal, sizeof s.horizontal);
  Take(in, &s.vertical, sizeof s.vertical);
  Take(in, &s.flags, sizeof s.flags);
  // A NaN would not wear off: FollowOwner mixes the old position into the new one, so once in the
  // transform it would stay through all later good updates.
  for (float f : {s.position[0], s.position[1], s.position[2], s.yaw, s.pitch, s.horizontal, s.vertical})
    if (!std::isfinite(f)) {
      log::Warn("Player \"{}\" dropped a state update with a number that is not finite.", gameObject().path());
      return;
    }
  // Position and yaw are targets here, approached by FollowOwner over the following frames; the
  // fields set further down change at once.
  remotePosition_ = {s.position[0], s.position[1], s.position[2]};
  remoteYaw_ = s.yaw;
  if (!hasRemotePose_) {
    // The first update places the copy at once rather than sliding it from the spawn point.
    gameObject().transform().SetPosition(remotePosition_);
    gameObject().transform().SetEulerAngles({0.f, remoteYaw_, 0.f});
    hasRemotePose_ = true;
  }
  xRotation = s.pitch;
  horizontal = std::clamp(s.horizontal, -1.f, 1.f);
  vertical = std::clamp(s.vertical, -1.f, 1.f);
  peekingLeft = s.flags & kPeekLeft;
  peekingRight = s.flags & kPeekRight;
  isCrouching = s.flags & kCrouching;
  canShoot = s.flags & kCanShoot;
  reloading = s.flags & kReloading;
  kicking = s.flags & kKicking;
  arresting = s.flags & kArresting;
}

void Player::FollowOwner() {
  // A copy that died here stays where it fell, whatever its owner's client decided.
  if (!hasRemotePose_ || !isAlive) return;
  Transform& t = gameObject().transform();
  // The share of the gap closed this frame. With remoteSmoothing 10 and a frame of 0.02 s it is
  // 0.2, so a copy 1 unit behind is 0.8 behind afterwards. The upper limit matters in long frames:
  // 0.5 s would give 5 and throw the copy past its target.
  float k = std::clamp(remoteSmoothing * world().time().deltaTime, 0.f, 1.f);
  t.SetPosition(glm::mix(t.position(), remotePosition_, k));
  float yaw = t.eulerAngles().y;
  // The remainder lies within -180 to 180: from 350 to 10 the difference of -340 becomes 20, so
  // with k at 0.2 the copy turns on to 354 and not back to 282.
  float delta = std::remainder(remoteYaw_ - yaw, 360.f);  // the short way round
  t.SetEulerAngles({0.f, yaw + delta * k, 0.f});
  if (viewRoot) viewRoot->transform().SetLocalEulerAngles({xRotation, 0.f, 0.f});
}

}  // namespace bl
