#pragma once
// The player character: one networked object per room member, created on every client by the
// spawner. The copy this client owns reads the member's input and drives the capsule, the
// first-person rig, the weapons and the screen; the other copies only show the third-person
// body, fed by the owner's state stream.
//
// The class is split by topic:
//   Player.cpp          creation, the per-frame step, the state stream
//   PlayerGear.cpp      head gear, flashlight, night vision, grenades, syringe, chem lights
//   PlayerMovement.cpp  locomotion, stance, jumping, looking, peeking, footsteps
//   PlayerWeapons.cpp   the inventory, weapon changes, aiming, firing and the shot's ray
//   PlayerReload.cpp    magazines, the tube, the ammunition display, reload sounds
//   PlayerHealth.cpp    damage, death, the blood overlay, spectating
//   PlayerMission.cpp   the end-of-mission rule and the result panel
//   PlayerInteraction.cpp  the door kick's view motion and the arrest animation
//   PlayerViewMotion.cpp   sway, weapon and head bob, the run pose, the wall raise
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "core/MissionCharacter.h"
#include "core/Vocabulary.h"
#include "platform/engine/Curve.h"
#include "platform/engine/Sequence.h"
#include "platform/engine/World.h"
#include "platform/kits/BounceShakeParams.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/PhysicsTypes.h"

namespace bl {

class Animator;
class AudioSource;
class BoxCollider;
class Camera;
class CameraShaker;
class CharacterController;
class Collider;
class FloatingJoystick;
class GameManager;
class Gun;
class Image;
class Label;
class MeshRenderer;
class PostProcessVolume;
class SightSensor;
class SkinnedMeshRenderer;
class StartUpInventory;
class Terrain;
namespace net {
class NetworkView;
}

class Player : public Component, public MissionCharacter, public net::NetworkCallbacks {
  BL_COMPONENT(Player, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Player>& m);
  void Visit(FieldVisitor& v) override;

  // ---- MissionCharacter ----
  void DeActivateLoadingScreen() override;
  bool IsAlive() const override { return isAlive; }
  bool IsMine() const override;
  void ShowToSpectator() override;
  void HideFromSpectator() override;
  void NobodyToSpectate() override;

  // ---- on-screen buttons and keys ----
  void JumpMobile();
  void CrouchMobile();
  void PeekLeftMobile();
  void PeekRightMobile();
  void RunningTrue();
  void FootStepSoundRPC(float volume);
  void FootStepSoundNetwork(float volume);
  void AimMobile();
  void ShootMobile();
  void StopShoot();
  void InventoryActive();
  void MagSwitch();
  void MagDrop();
  void ToggleFlashLight();
  void NightVision();

  // ---- weapons ----
  void ChangeWeapon(int32_t index);
  void SwitchWeapon();
  void HolsterWeapon();
  void UnHolsterWeapon();
  void holsterFalse();
  void EnableTpsWeapon(int32_t cIndex, int32_t lIndex);
  void Shoot();
  void SendRay();
  void GunShootRPC();
  void GunShootNetwork();
  void Warn();
  void WarnRPC(int32_t index);
  void WarnNetwork(int32_t index);
  void WarnFalse();
  void PlayAimSound();
  void PlayEquipSound();
  void PlayUnEquipSound();
  void FlashLightRPC();
  void FlashLightNetwork();

  // ---- grenades, the syringe, chem lights (animation events reach them through the relay) ----
  void ThrowGrenade();
  void GrenadeSetTrue();
  void GrenadeSetFalse();
  void CheckGrenadeCount();
  void ThrowingFalse();
  void SyringrAnimFalse();
  void ChangeHeal();
  void ChemLightDrop();
  // A grenade went off with this character in its reach: the shakes on every client's copy,
  // the screen effect on the owner's, as far as the head gear lets them through.
  void HitByGrenade(GrenadeType type, glm::vec3 source);
  // A grenade that went off near this client's own character, unprotected.
  void PlayFlashEffect();
  void PlayGasEffects();

  // ---- reload ----
  void RealisticReloadSwitch();
  void RealisticReloadDrop();
  void ShotGunReload();
  void Reload();
  void ReloadSwitch();
  void ReloadDrop();
  void ReloadFalse();
  void ChangeSlidePos();
  void ShotGunReloadEnd();
  void ShotgunReloadEndFalse();
  void PlayReloadAnim();
  void StartReloadEnd();
  void CanReloadTrue();
  void StopReload();
  void UIMagSwitch();
  void MagsSetActiveFalse();
  void ReloadSound(int32_t i);
  void QuickReloadSound(int32_t i);
  void ReloadSoundRPC(int32_t i);
  void QuickReloadSoundRPC(int32_t i);
  // ReloadPart1 … ReloadPart12 and QuickReloadPart1 … QuickReloadPart10: step n sends n - 1.
  void ReloadPart(int32_t n);
  void QuickReloadPart(int32_t n);
  static constexpr int32_t kReloadParts = 12;
  static constexpr int32_t kQuickReloadParts = 10;

  // ---- health ----
  void TakeDamage(int32_t damage);
  void SyncPlayerCountRPC();
  void SyncPlayerCountNetwork(int32_t value);
  // The owner tells the others its health after every hit.
  void SyncHealthRPC();
  void SyncHealthNetwork(int32_t value);
  void ShakeCameraOnBulletPassBy();
  // The end of the bleeding, raised by the syringe's animation; the vignette returns to rest.
  void StopBleeding();
  // A gas grenade's screen effect ends early.
  void DeActivateGasPostEffects();

  // ---- interaction ----
  // The door kick's view motion: the view levels out, shakes and comes back, then `kicking`
  // ends. The door kick sets `kicking` and starts both.
  void KickDoorCam();
  // The weapon raised on `kickPivot` for the kick; the view's return lowers it.
  void WeaponUp();
  void StartShake();
  void KickFalse();

  // ---- view motion (the owner's first-person rig; never sent) ----
  // The run pose on `runPivot`, and its return to rest from wherever it stands.
  void Run();
  void StopRun();
  // `WeaponDetetction` saw a collider come into or leave the volume in front of the weapon.
  void WeaponUpDetected();
  void WeaponDownDetected();
  // The cuffing, started by an arrest interactable after it set `arresting`.
  void StartPlayerArrestAnimation();
  void ArrestFalse();
  void CuffFalse();

  // ---- the end of a mission ----
  void EndMissionPanelActiveRPC();
  void EndMissionPanelActiveNetwork();
  void VoteIncrease();
  void SetMissionPanelActive();
  void GameOverPanelRPC();
  void GameOverPanelNetwork();
  void ResumeGame();
  void ChangeScene(int32_t sceneID);
  void Disconnect();
  // The panels' buttons reach the mission manager through the character.
  void ExitButton_OnClick();
  void SpectatePlayer();

  void OnPlayerPropertiesUpdate(const net::MemberInfo& member, const net::Properties& changed) override;

  Gun* CurrentGun() const;

  // ================= fields (names as the template and the console know them) =================
  // ---- rig and presentation ----
  Ref<CharacterController> characterController;
  Ref<Collider> PlayerCollider;
  Ref<Animator> legsAnim, playerTpsAnim;
  std::string rifleAnimator = "PlayerTps";
  Ref<SceneObject> legs;
  Ref<Camera> fpCamera, worldCamera, mainCam;
  Ref<SceneObject> cameraParent, playerUI;
  // The on-screen move stick; it takes over from the keyboard axes while deflected.
  Ref<FloatingJoystick> moveStick;
  std::vector<Ref<MeshRenderer>> playerTpsMeshesToDisable;
  std::vector<Ref<SkinnedMeshRenderer>> playerTpsSkinnedMeshesToDisable;
  Ref<SkinnedMeshRenderer> playerLegsRenderer;
  Ref<AudioSource> footStepAudioSource;
  std::vector<std::string> concreteFootStepClips, woodFootStepClips, grassFootStepClip, waterFootStepClip,
      mudFootStepClip, metalFootStepClip, rockFootStepClip, sandFootStepClip, leafFootStepClips;
  // Carried for the template; landings make no sound of their own.
  std::vector<std::string> concreteLandingClips, woodLandingClips, grassLandingClips, waterLandingClips,
      mudLandingClips, metalLandingClips, rockLandingClips, sandLandingClips, leaflandingClips;
  Ref<SceneObject> viewRoot, cameraRoot, peekPivot, cameraPeekPivot, spine, fallPivot, rigTarget;
  Ref<SceneObject> cameraHolder, bobPivot, runPivot, kickPivot, weaponUpDownPivot;
  Ref<SceneObject> aimPivot, shootPivot, recoilPivot, cameraTransform;

  // ---- movement tuning ----
  float walkSpeed = 2.f;
  float crouchSpeed = 1.f;
  float peekSpeed = 1.f;
  float speedGain = 8.f;
  float jumpSpeed = 7.5f;
  float stickToGroundForce = 5.f;
  // Layers the ground alignment follows: the levels put their floors on "Ground".
  int32_t groundMask = 1;
  float gravityMultiplier = 2.5f;
  float heavyVestMovementPercentage = 70.f;
  float crouchHeight = 1.2f;
  float crouchCenter = 0.5f;
  float crouchDuration = 0.2f;
  float fallDuration = 0.1f;
  // The template's values until the settings screen of the pause panel applies the stored ones.
  float sensitivity = 1.f;
  float aimSensitivity = 0.6f;
  float sensitivityMultiplier = 50.f;
  float xClamp = 80.f;
  float xClampNegative = 80.f;
  float peekDuration = 0.25f;
  float peekAngle = 15.f;
  float cameraPeekAngle = 10.f;
  float peekDistance = 0.4f;
  Curve peekCurve;
  glm::vec3 leftRot{0.f}, rightRot{0.f};
  float yClamp = 60.f;
  float modifier = 0.5f;
  float hvMultiplier = 1.5f;

  // ---- movement state ----
  float horizontal = 0.f, vertical = 0.f;
  glm::vec2 inputVector{0.f};
  glm::vec3 moveDirection{0.f};
  float currentSpeed = 0.f;
  float speed = 2.f;
  bool isWalking = true;
  bool running = false;
  bool isCrouching = false;
  bool canCrouch = true;
  bool isJumping = false;
  bool jumpButtonPressed = false;
  float fallingTimer = 0.f;
  bool previouslyGrounded = false;
  bool moving = false;
  PlayerMoveStatus movementStatus = PlayerMoveStatus::NotMoving;
  PlayerMoveStatus currentStatus = PlayerMoveStatus::NotMoving;
  float stamina = 100.f;
  float xRotation = 0.f;
  float x = 0.f, y = 0.f, swayX = 0.f, swayY = 0.f;
  bool peekingLeft = false, peekingRight = false, canPeek = true;
  glm::vec3 finalRotation{0.f}, cFinalRotation{0.f};
  bool kicking = false, arresting = false;
  bool usingUDC = false;
  int32_t rightFingerId = -1;
  float halfScreenWidth = 0.f;
  glm::vec2 lookInput{0.f};
  glm::vec3 currentMousePosition{0.f}, lastMousePosition{0.f};
  float udcY = 0.f, udcYRotation = 0.f;
  float distanceCovered = 0.f;
  std::string currentFootStepClip;
  bool isOnTerrain = true;
  std::optional<RaycastHit> terrainHit;
  Ref<Terrain> terrain;
  int32_t posX = 0, posZ = 0;
  std::vector<float> textureValues = std::vector<float>(7, 0.f);
  float h = 0.f, v = 0.f;
  glm::vec3 lastRigTargetPosition{0.f};
  // Stops a run pose that is building up; leaving the run and a shot's kick set it.
  bool runInterrupted = false;
  // The wall in front raises the weapon (view motion); firing and aiming wait for it.
  bool isWallDetected = false;
  // The kick's view motion.
  float camDuration = 0.2f;
  float weaponUpDuration = 0.2f;
  glm::vec3 weaponUpPosition{0.f}, weaponUpRotation{0.f};
  glm::quat cameraRotation{1.f, 0.f, 0.f, 0.f};
  // Head bob with the gait and head tilt in the air, on `cameraHolder`.
  float walkHeadBobSpeed = 0.f, runHeadBobSpeed = 0.f, idleHeadBobSpeed = 0.f, crouchHeadBobSpeed = 0.f;
  float idleHeadBobintensity = 0.f, walkHeadBobIntensity = 0.f, crouchHeadBobIntensity = 0.f,
        runHeadBobIntensity = 0.f;
  float headBobSmooth = 0.1f;
  Curve headBobX, headBobY;
  float headBobZIntensity = 0.f;
  float headJumpSwayClamp = 0.f, headJumpSwayReset = 0.1f, headJumpSwaySmooth = 0.1f;
  float headbobMultiplier = 0.f, headbobIntensity = 0.f;
  float hCurrentTimeX = 0.f, hCurrentTimeY = 0.f, hXPos = 0.f, hYPos = 0.f, headBobTimer = 0.f;
  glm::vec3 headbobVelocity{0.f};
  glm::vec3 newHeadJumpRotation{0.f}, newHeadJumpRotationVelocity{0.f};
  glm::vec3 targetHeadJumpRotation{0.f}, targetHeadJumpRotationVelocity{0.f};
  // The weapon's bob (its tuning is the gun's).
  float currentTimeX = 0.f, currentTimeY = 0.f, xPos = 0.f, yPos = 0.f;
  glm::vec3 bobVelocity{0.f};
  float bobMultiplier = 0.f, bobIntensity = 0.f;
  float aimBobIntensity = 1.f;
  // The run pose's easing and the start pose of its current phase.
  Curve runPositionCurve, runRotationCurve;
  glm::vec3 runPositionOffset{0.f}, runRotationOffset{0.f};
  float rX = 0.f, rY = 0.f, rZ = 0.f;
  // The wall raise on `weaponUpDownPivot`.
  float weaponUpDetectedDuration = 0.2f;
  glm::vec3 weaponUpPositionDetected{0.f}, weaponUpRotationDetected{0.f};

  // ---- inventory and shooting ----
  std::vector<Ref<SceneObject>> allWeapons, grenades;
  Ref<SceneObject> breachingShotgun, syringe;
  std::vector<Ref<SceneObject>> gunsInInventory;
  Ref<SceneObject> currentWeapon;
  Ref<Gun> currentGun;
  int32_t currentIndex = 0, lastIndex = 0;
  bool holster = false;
  float holsterTime = 0.5f;
  std::vector<Ref<SceneObject>> primaryWeaponImages, secondaryWeaponImages;
  Ref<SceneObject> inventoryHolder, playButtons;
  bool invActivated = false;
  bool canShoot = true;
  bool shoot = false;
  bool shooting = false;
  int32_t bulletsShot = 0;
  float shotgunSpread = 0.f;
  bool canRecoilSet = true;
  glm::vec3 targetRecoilRotation{0.f}, currentRecoilRotation{0.f};
  float currentRecoilX = 0.f, currentRecoilY = 0.f, currentRecoilZ = 0.f;
  bool aiming = false, canAim = true;
  glm::vec3 aimEntryPositionOffset{0.f}, aimEntryRotationOffset{0.f};
  int32_t shootableMask = -1, penShootableMask = -1;
  float penetrationAmount = 0.1f, penetrationDistance = 5.f, penRaySpread = 0.02f;
  glm::vec3 impactPoint{0.f};
  Ref<BoxCollider> audioCollider, warnAudioCollider;
  Ref<AudioSource> gunAudioSource, bulletImpactAudioSource, warnAudioSource;
  Ref<SceneObject> woodImpactDecal, fleshImpactDecal;
  std::string woodImpactSound, concreteImpactSound;
  std::vector<std::string> warnClips;
  Ref<SightSensor> warnSensor;
  bool warning = false;
  // How far a shout carries for hostiles and hostages: the shout's sound volume.
  float warnAudioSpread = 12.f;
  Ref<CameraShaker> cameraShaker;

  // ---- reload ----
  bool reloading = false;
  bool canReload = true;
  int32_t bulletsToLoad = 0;
  std::vector<Ref<Image>> mags;
  std::vector<Ref<SceneObject>> magBackgrounds;
  Ref<Label> ammoText1, ammoText2;
  Ref<SceneObject> slash;
  Ref<Label> flashtext;

  // ---- gear ----
  bool antiFlash = false, gasMask = false, nvg = false;
  Ref<SceneObject> gasMaskObject, antiFlashObject, nvgObject, combatJacket, fatigueJacket, lightvestObject,
      heavyVestObject, nvgIcon;
  bool isNvActive = false;
  bool canActivateNV = true;
  float nvBattery = 100.f;
  float nvDepletion = 1.f;
  Ref<Image> nvImage;
  bool throwing = false;
  std::string camLight;  // the chem light's template
  bool canDropCamLight = true;

  // ---- health ----
  int32_t health = 100;
  bool isAlive = true;
  bool doOnce = true;
  float currentHealth = 100.f;
  bool heavyVest = false;
  float heavyVestDamagePercentage = 60.f;
  Ref<Label> healthText;
  Ref<Image> bloodEffect;
  Curve bloodEffectCurve;
  float bloodEffectTime = 1.f;
  bool bleeding = false;
  Ref<PostProcessVolume> postProcessVolume;
  BounceShakeParams damageShakeParams, bulletShakeParams, grenadeShakeParams, flashShake, gasShake,
      c2ShakeParams, kickShake, kickShake2, gasShake2;

  // ---- the end of a mission ----
  Ref<SceneObject> endMissionPanel;
  bool endMissionPanelActive = false;
  bool gameOverPanelActive = false;
  Ref<SceneObject> missionFailPanel;
  Ref<SceneObject> deathPanel;  // shown to a dead player until the result panel comes
  Ref<Label> spectateText;      // the death panel's spectate button
  Ref<Label> missionText, rating;
  Ref<Label> hostilesArrestedCount, hostilesKilledCount, weaponsSecuredCount, unAuthorizedForceCount;
  Ref<SceneObject> loadingScreen;
  // This character's report labels, handed to the mission manager at creation.
  Ref<Label> reportText, reporScore;

  // ---- the state stream to remote copies ----
  float stateSendInterval = 0.05f;  // seconds between updates (20 a second)
  float remoteSmoothing = 15.f;     // how fast a remote copy closes on the owner's pose, 1/s

 protected:
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  // ---- Player.cpp ----
  // A template that lost a part says which, rather than playing without it.
  void ReportMissingParts() const;
  net::NetworkView* view() const;
  GameManager* manager() const;
  // The loadout this character carries: the run's record on the owner's client, the owner's
  // published one on a copy (the run's when the owner published none).
  StartUpInventory* loadout() const;
  void TakeOwnersLoadout();
  // One of the clips, each as likely; null for none.
  const std::string* PickOne(const std::vector<std::string>& clips);
  void ApplyGear();
  void SetBodyShown(bool on);
  void HideForRemoteCopy();
  void NightVisionBattery();

  // ---- PlayerGear.cpp ----
  void ThrowByKey();
  void ThrowByTouch();
  void ThrowFlagsFalse();
  void CanDropCamLightTrue();
  void SendStateWhenDue();
  void ReceiveState(std::span<const uint8_t> payload);
  void FollowOwner();

  // ---- PlayerMovement.cpp ----
  void Locomotion();
  void StatusFirstHalf();
  void StatusReactions();
  void KeyMap();
  void Look();
  void UnderDoorCameraLook();
  void AimPointOfBody();
  void ThirdPersonParameters();
  void FootRayAndFootsteps();
  void FootRay();
  void ChooseFootstepClip();
  const std::vector<std::string>& FootstepClipsHere();
  void RequestJump();
  void ToggleCrouch();
  void PeekLeft();
  void PeekRight();
  void ReturnPeekToCentre();
  Sequence LandingSequence();
  Sequence EyeHeightSequence(float from, float to);
  Sequence PeekSequence(bool left, float a0, float c0);
  Sequence CentreSequence(bool left);
  void ApplyPeek(float roll, float cameraRoll, float offset);
  bool grounded() const;
  SequenceId peekSequence_ = 0;

  // ---- PlayerWeapons.cpp ----
  void BuildInventory();
  void ShowWeaponPictures();
  void HeldFireTest();
  void FirePressed();
  void ToggleAim();
  void LeaveAim();
  Sequence AimSequence(bool wasAiming);
  Sequence HolsterSequence(Gun& gun);
  Sequence DrawSequence(Gun& gun);
  Sequence KickPoseSequence(Gun& gun);
  void RecoilFire();
  void RecoilStep();
  void MuzzleFlashOff();
  void CanShootTrue();
  void CanRecoilSetTrue();
  void ShotAudioVolumeOff();
  void PlayCasingSound();
  void GrenadeStartFalse();
  void HitTable(const RaycastHit& hit, float damage, bool penetration);
  void PlaceEffect(std::string_view tag, const RaycastHit& hit, SceneObject* parent);
  float DamageAt(const Gun& gun, float distance) const;
  void SetArmsAndWeapon(std::string_view parameter, bool value);
  SequenceId aimSequence_ = 0;

  // ---- PlayerReload.cpp ----
  void StartReloading();
  void SetUpAmmoDisplay();
  void RefreshMagazinePictures(const Gun& gun);
  void PlayReloadStep(const std::vector<std::string>& clips, const std::vector<float>& volumes,
                      const std::vector<float>& multipliers, const std::vector<float>& pitches, int32_t i);
  void ReloadKeys();

  // ---- PlayerHealth.cpp ----
  // Every copy's part of a death; the living count follows.
  void Die();
  void DeathPresentation();
  Sequence BloodFade();
  Sequence VignetteRise();
  Sequence VignetteReturn();

  // ---- PlayerMission.cpp ----
  void EndOfMissionChecks();
  void FillResultPanel(const GameManager& gm);

  // ---- PlayerInteraction.cpp ----
  Sequence KickCameraSequence();
  Sequence CameraReturnSequence();
  // Moves `pivot` between rest and the pose over `duration`, after `wait`: up from rest, or down
  // from the pose to rest, where `clearAtRest` (if given) is cleared. The kick's weapon and the
  // wall raise.
  Sequence PivotRaiseSequence(Ref<SceneObject> pivot, float wait, float duration, glm::vec3 position,
                              glm::vec3 rotation, bool raise, bool* clearAtRest = nullptr);

  // ---- PlayerViewMotion.cpp ----
  void WeaponSway();
  void WeaponBob();
  void HeadBob();
  Sequence RunSequence();
  Sequence RunReturnSequence();

  net::Subscription subscription_;
  Ref<StartUpInventory> memberLoadout_;  // a copy's: what its owner published
  bool started_ = false;
  float stateClock_ = 0.f;
  // The owner's last streamed pose, which a remote copy closes on.
  glm::vec3 remotePosition_{0.f};
  float remoteYaw_ = 0.f;
  bool hasRemotePose_ = false;
  // A remote copy's spine before a peek bent it, to stand it up again.
  glm::quat spineUpright_{1.f, 0.f, 0.f, 0.f};
  bool spineLeaning_ = false;
};

}  // namespace bl
