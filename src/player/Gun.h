#pragma once
// The data and per-weapon state of one inventory entry of the player character: a gun, a
// grenade or the healing syringe. Each weapon object carries one; the player reads it for
// shooting, aiming, reloading and throwing.
//
// When the weapon object first wakes it takes its ammunition and attachments from the run's
// loadout record; each time it is shown again its holster pivot is put at the holstered pose.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "core/StartUpInventory.h"
#include "core/Vocabulary.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Curve.h"
#include "platform/engine/World.h"
#include "platform/kits/BounceShakeParams.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "player/Weapon.h"

namespace bl {

class Gun : public Component {
  BL_COMPONENT(Gun, Component)
 public:
  void Visit(FieldVisitor& v) override;

  // Takes the ammunition and attachments from the loadout, once per gun: waking runs it, and
  // the player runs it early for the inventory entries that are not shown yet.
  void SetUpAtLoad();

  // Magazine ammunition (true) or a tube loaded shell by shell (false).
  bool IsMagazineWeapon() const { return realisticReload; }
  // Rounds left in the magazine in the gun; 0 with no magazines or an index off the list.
  int32_t RoundsInMagazine() const;
  // The weapon record's itemName, or "" without a record.
  const std::string& CatalogueName() const;
  // Empty when the designer's values fit together, else a sentence naming the gun and the rule.
  std::string Problem() const;

  WeaponType weaponType = WeaponType::gun;
  BounceShakeParams shakeParams;
  std::vector<Ref<MeshRenderer>> playerFpsMeshesToDisable;
  std::vector<Ref<SkinnedMeshRenderer>> playerFpsSkinnedMeshesToDisable;
  Ref<SceneObject> tpsGun;
  Ref<SceneObject> tpsGunRenderer;
  std::string gunName;  // "FLASH" and "AK47" mean something to the set-up
  float maxDamage = 0.f;
  float minDamage = 0.f;
  Curve distanceCurve;
  float weaponRangeMax = 0.f;
  float weaponRangeMin = 0.f;
  float weaponRange = 0.f;
  // Beyond these a template's counts are a typo, held to the limit.
  static constexpr int32_t kMaxMagazineSize = 1000;
  static constexpr int32_t kMaxMagazines = 100;
  int32_t magazineSize = 0;
  int32_t noOfmags = 0;
  float timeBetweenNextShot = 0.f;
  Ref<Weapon> weapon;
  bool realisticReload = false;
  int32_t index = 0;
  std::vector<int32_t> mags;
  float shootAudioSpread = 0.f;
  bool allowdToShoot = true;
  int32_t shotGunTotalAmmo = 0;
  int32_t shotGunHoldAmmo = 0;
  int32_t bulletsPerShot = 0;
  float timeBetweenShots = 0.f;
  bool burstMode = false;
  bool shotgunMode = false;
  bool isShotgun = false;
  bool hasPump = true;
  bool breachingShotgun = false;
  float spread = 0.f;  // viewport fraction
  Ref<SceneObject> renderTexture;
  Ref<SceneObject> reticle;
  // Reload-step sounds, parallel lists: clip names, volumes, their multipliers and pitches.
  std::vector<std::string> reloadClips;
  std::vector<float> reloadVolumes;
  std::vector<float> volumeMultipliers;
  std::vector<float> pitchs;
  std::vector<std::string> emptyReloadClips;
  std::vector<float> emptyReloadVolumes;
  std::vector<float> emptyVolumeMultipliers;
  std::vector<float> emptyPitchs;
  int32_t grenadeCount = 0;
  std::string grenade;  // the thrown grenade's template; created through the network by name
  Ref<SceneObject> currentGrenade;
  Ref<SceneObject> point;
  float throwForce = 0.f;
  float throwUpwardForce = 0.f;
  bool isRubberBullet = false;
  Ref<Animator> armsAnim;
  Ref<Animator> gunAnim;
  Ref<SceneObject> weaponPivot;
  bool hasEntryAimOffset = false;
  bool hasAltAim = false;
  glm::vec3 aimEntryPositionOffset{0.f};
  glm::vec3 aimEntryRotationOffset{0.f};
  glm::vec3 aimPositionOffset{0.f};
  glm::vec3 aimRotationOffset{0.f};
  bool hasAim = true;
  Ref<SceneObject> defaultSights;
  Ref<SceneObject> rail;
  std::vector<Ref<SceneObject>> sights;
  Ref<SceneObject> gunCamTransform;
  int32_t aimIndex = 0;
  std::vector<glm::vec3> aimPositionOffsets;  // one per sight
  std::vector<glm::vec3> aimRotationOffsets;
  std::vector<int32_t> fovChangeAmount;
  // 1 and 0: a field cannot be a list of bools (std::vector<bool> has no element references).
  std::vector<int32_t> shouldChangeFov;
  glm::vec3 shootPositionOffset{0.f};
  glm::vec3 shootRotationOffset{0.f};
  bool hasSilencer = false;
  std::string gunAudioClip;
  std::string silencedGunAudioClip;
  float gunShotVolume = 0.f;
  float silencedGunShotVolume = 0.f;
  Ref<SceneObject> muzzleFlash;
  std::string aimAudioClip;
  float aimAudioVolume = 0.f;
  std::string unEquipClip;
  float unEquipVolume = 0.f;
  std::string equipClip;
  float equipVolume = 0.f;
  float recoilX = 0.f;  // degrees
  float recoilY = 0.f;
  float recoilZ = 0.f;
  float aimRecoilX = 0.f;
  float aimRecoilY = 0.f;
  float aimRecoilZ = 0.f;
  float snappiness = 0.f;  // 1/s
  float returnSpeed = 0.f;
  bool hasEntryRunOffset = false;
  glm::vec3 runEntryPositionOffset{0.f};
  glm::vec3 runEntryRotationOffset{0.f};
  glm::vec3 runPositionOffset{0.f};
  glm::vec3 runRotationOffset{0.f};
  float entryAimAnimDuration = 0.f;
  float aimAnimDuration = 0.f;
  float aimBackAnimDuration = 0.f;
  float entryRunAnimDuration = 0.f;
  float runAnimDuration = 0.f;
  float runBackAnimDuration = 0.f;
  float timeBetweenRun = 0.f;
  // Sway against the look, the walk and the air (degrees, or degrees per unit of input);
  // the state vectors are smoothed each frame, each with its own velocity.
  float swayAmount = 0.f, swaySmooth = 0.1f, swayResetSmooth = 0.1f;
  float swayClampX = 0.f, swayClampY = 0.f;
  float jumpSwayClampX = 0.f, jumpSwayResetSmooth = 0.1f, jumpSwaySmooth = 0.1f;
  float aimSwayClampX = 0.f, aimSwayClampY = 0.f, peekSwayClampX = 0.f, peekSwayClampY = 0.f;
  float movementSwayAmount = 0.f, movementSwayClampX = 0.f, movementSwayClampZ = 0.f;
  float aimMovementSwayClampX = 0.f, aimMovementSwayClampZ = 0.f;
  float peekMovementSwayClampX = 0.f, peekMovementSwayClampZ = 0.f;
  glm::vec3 newWeaponRotation{0.f}, newWeaponRotationVelocity{0.f};
  glm::vec3 targetWeaponRotation{0.f}, targetWeaponRotationVelocity{0.f};
  glm::vec3 newWeaponMoveRotation{0.f}, newWeaponMoveRotationVelocity{0.f};
  glm::vec3 targetWeaponMoveRotation{0.f}, targetWeaponMoveRotationVelocity{0.f};
  glm::vec3 newWeaponJumpRotation{0.f}, newWeaponJumpRotationVelocity{0.f};
  glm::vec3 targetWeaponJumpRotation{0.f}, targetWeaponJumpRotationVelocity{0.f};
  // Bob of the weapon with the gait: rates and sizes per status, the shape over the phase.
  float walkBobSpeed = 0.f, runBobSpeed = 0.f, idleBobSpeed = 0.f, crouchBobSpeed = 0.f;
  float idleintensity = 0.f, walkIntensity = 0.f, crouchIntensity = 0.f, runIntensity = 0.f;
  float bobSmooth = 0.1f;
  Curve bobX, bobY;
  float equipDuration = 0.f;
  float unEquipDuration = 0.f;
  float shootDuration = 0.f;
  float reloadDuration = 0.f;
  float emptyReloadDuration = 0.f;
  Ref<StartUpInventory> startUpInventory;  // the run's record when left empty
  Ref<SceneObject> flashLight;
  Ref<SceneObject> silencer;
  bool isPrimary = false;
  bool isSecondary = false;
  bool nothing = false;  // takes no attachments from the loadout
  Ref<Light> spotLight;
  bool lightActive = true;
  Ref<ParticleSystem> shellEjection;
  std::vector<std::string> casingClips;
  bool hasCasing = true;
  float gunFov = 60.f;
  glm::vec3 unEquipPosition{0.f};
  glm::vec3 unEquipRotation{0.f};  // Euler degrees
  Ref<SceneObject> unEquipPivot;
  bool isPistol = false;
  Ref<SceneObject> slide;
  glm::vec3 normalSlidePos{0.f};
  glm::vec3 slidePosition{0.f};

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void TakeAttachments(bool flashLightChosen, bool silencerChosen, int32_t sight);

  bool setUp_ = false;
};

}  // namespace bl
