#pragma once
// The plain hostile: an armed suspect of a level with cover, aim, shoot and reload, who
// surrenders to shouts, is stunned by charges, cuffed, reported and counted.
//
// The machine runs in two halves. The per-frame handlers run on every client; a handler that
// decides a transition sends the state's remote call from whichever client decided. The entry
// actions of a new state run on the master client alone (CheckCurrentState): the clearing
// calls first, then the state's own, "ChangeCurrentStateNetwork" last.
//
// The class is split by topic:
//   AIStates.cpp      creation, the per-frame step, the handlers, the entry actions, the
//                     state and animation receivers, the debug trace
//   AICombat.cpp      seeing and exposure, turning, wandering, cover poses, firing, reload,
//                     footsteps, doors
//   AISurrender.cpp   morale, the trigger contacts, surrender, stun, arrest, damage, death,
//                     the mission counters
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "core/PlainHostile.h"
#include "core/ShotReceivers.h"
#include "core/Vocabulary.h"
#include "platform/engine/Curve.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/PhysicsTypes.h"

namespace bl {

class Animator;
class AudioSource;
class Collider;
class GameManager;
class HostileInteraction;
class NavMeshAgent;
class PickUpGun;
class Report;
class SightSensor;
namespace net {
class NetworkView;
}

class AI : public Component, public PlainHostile, public HostileShotReceiver, public net::NetworkCallbacks {
  BL_COMPONENT(AI, Component)
 public:
  static void DeclareMethods(MethodRegistrar<AI>& m);
  void Visit(FieldVisitor& v) override;

  // ---- PlainHostile ----
  bool Positive() const override { return positive; }
  AiState CurrentState() const override { return currentAIState; }
  bool Alive() const override { return isAlive; }
  void FlashedStateRPC(int32_t effectTime) override;
  void ArrestStateRPC() override;

  // ---- HostileShotReceiver ----
  void TakeDamageRPC(float damage) override;

  // ---- state calls (the int is the hostile's own view id; receivers ignore it) ----
  void GoToCoverStateRPC();
  void GoToCoverStateNetwork(int32_t viewId);
  void CoverStateRPC();
  void CoverStateNetwork(int32_t viewId);
  void AimStateRPC();
  void AimStateNetwork(int32_t viewId);
  void ShootStateRPC();
  void ShootStateNetwork(int32_t viewId);
  void ReloadStateRPC();
  void ReloadStateNetwork();
  void IdleStateRPC();
  void IdleStateNetwork();
  void SurrenderStateRPC();
  void SurrenderStateNetwork();
  void ArrestStateNetwork();
  void FlashedStateNetwork();
  void ChangeCurrentStateRPC();
  void ChangeCurrentStateNetwork();
  // The flash timer: a delayed call on the master client.
  void CheckNextState();
  void CheckNextStateRPC();
  void CheckNextStateNetwork();

  // ---- animation parameters ----
  void SprintAnimRPC();
  void SprintAnimNetwork();
  void ShootAnimRPC();
  void ShootAnimNetwork();
  void ShootFalseRPC();
  void ShootFalseNetwork();
  void AimAnimRPC();
  void AimAnimNetwork();
  void CoverAnimRPC();
  void CoverAnimNetwork();
  void ReloadAnimRPC();
  void ReloadAnimNetwork();
  void IdleTrueRPC();
  void IdleTrueNetwork();
  void IdleFalseRPC();
  void IdleFalseNetwork();
  void FlashAnimRPC();
  void FlashAnimNetwork();
  void FlashFalseRPC();
  void FlashFalseNetwork();
  void SurrenderAnimRPC();
  void SurrenderAnimNetwork();
  void ArrestedAnimRPC();
  void ArrestedAnimNetwork();
  void AnimLayer0RPC();
  void AnimLayer0Network();
  void AnimLayer1RPC();
  void AnimLayer1Network();
  void AnimSetFalseRPC();
  void AnimSetFalseNetwork();

  // ---- flags, timers and the agent ----
  void AimTimer0RPC();
  void AimTimer0Network();
  void CoverTimer0RPC();
  void CoverTimer0Network();
  void ShootTimer0RPC();
  void ShootTimer0Network();
  void SeenAlreadyTrueRPC();
  void SeenAlreadyTrueNetwork();
  void SeenInCoverTrueRPC();
  void SeenInCoverTrueNetwork();
  void HasTargetTrueRPC();
  void HasTargetTrueNetwork();
  void IsInCoverTrueRPC();
  void IsInCoverTrueNetwork();
  void IsInCoverFalseRPC();
  void IsInCoverFalseNetwork();
  void IsAtCoverTrueRPC();
  void IsAtCoverTrueNetwork();
  void ReloadCompletedTrueRPC();
  void ReloadCompletedTrueNetwork();
  void ReloadCompletedFalseRPC();
  void ReloadCompletedFalseNetwork();
  void BulletsReduceRPC();
  void BulletsReduceNetwork();
  void NavMeshAgentDisableRPC();
  void NavMeshAgentDisableNetwork();
  void NavMeshAgentStopRPC();
  void NavMeshAgentStopNetwork();
  void WalkSpeedRPC();
  void WalkSpeedNetwork();
  void SetRandomDestinationRPC();
  void SetRandomDestinationNetwork();

  // ---- morale, interactables, damage and counters ----
  void ReduceMoraleRPC();
  void ReduceMoraleNetwork();
  void ReduceMoraleWarnRPC();
  void ReduceMoraleWarnNetwork();
  void CanInteractTrueRPC();
  void CanInteractTrueNetwork();
  void GunInteractionRPC();
  void GunInteractionNetwork();
  void ReportArrestRPC();
  void ReportArrestNetwork();
  void PlaySurrenderBoolFalseRPC();
  void PlaySurrenderBoolFalseNetwork();
  void PlayArrestedBoolFalseRPC();
  void PlayArrestedBoolFalseNetwork();
  void TakeDamage(float damage);
  void SyncHostileCountRPC();
  void SyncHostileCountNetwork(int32_t value);
  void SyncHostileKilledRPC();
  void SyncHostileKilledNetwork(int32_t value);
  void SyncUnAuthorizedCountRPC();
  void SyncUnAuthorizedCountNetwork(int32_t value);
  void SyncArrestedCountRPC();
  void SyncArrestedCountNetwork(int32_t value);

  // ---- perception and combat ----
  // True when a player's collider within checkRadius has a check point the sensor's position
  // sees unobstructed. At most the first 5 colliders the overlap returns are looked at.
  bool IsTargeted();
  // Turns smoothly toward the point (full 3D, so it pitches too).
  void LookAtTarget(glm::vec3 position);
  // A random navigable point within wanderRadius of a random point around the hostile. When
  // the mesh has none there it returns the hostile's own position: the hostile stands, and the
  // next frame's Wander draws again because it is then within 0.5 m of its goal.
  glm::vec3 GetRandomPoint();
  void Wander();
  // A hit on a player: the base damage times the roll's multiplier (roll 0 to 10: 0-1 hard,
  // 2-5 as it is, 6-10 a glance), truncated toward zero.
  static int32_t ShotDamage(float baseDamage, int roll);
  SceneObject* GetNearDoor();

  // ---- animation events ----
  void Shoot();
  void ReloadCompletedTrue();
  void FlashAnimFalse();
  void AIPlayFootStepSound();
  void RotateCharacterPostive();
  void RotateCharacterNegative();
  void RotateCharacter180();
  void DoorOpened();
  void CanUseNavMeshTrue();

  // ---- delayed calls ----
  void MuzzleFlashFalse();
  void PlayDeadClip();

  // Hands the hostile a cover spot (the object carries a Cover), on this client.
  void TakeCover(SceneObject& coverObject);

  void OnTriggerEnter(Collider& other) override;
  void OnMasterClientSwitched(const net::MemberInfo& newMaster) override;

  // ---- fields: state ----
  AiState aiState = AiState::goToCover;
  AiState currentAIState = AiState::goToCover;
  float health = 100.f;
  bool isAlive = true;
  float morale = 1.f;
  float flashEffectTime = 8.f;
  // Logs every state change and entry of this hostile (the console can set it).
  bool debugTrace = false;

  // ---- fields: body, senses and legs ----
  float smoothSpeed = 30.f;
  Ref<Animator> anim;
  Ref<SightSensor> sensor;
  Ref<NavMeshAgent> agent;
  Ref<SceneObject> target;
  Ref<SceneObject> lastTraget;
  bool shouldMove = false;
  float wanderRadius = 5.f;
  glm::vec3 wanderPoint{0.f};
  float checkRadius = 15.f;
  int32_t swatLayer = 0;
  int32_t obstructionMask = 0;
  // The exposure test's result buffer, made once: the overlap never allocates.
  std::array<Collider*, 5> checkCollider{};
  std::vector<Ref<SceneObject>> doors;
  Ref<SceneObject> nearestDoor;
  bool positive = false;
  bool canUseNormalNavMesh = true;

  // ---- fields: cover ----
  bool hasCoverPosition = true;
  Ref<SceneObject> coverPosition;
  bool isAtCoverPosition = false;
  bool isInCover = false;
  bool seenInCover = false;
  bool seenAlready = false;
  bool hasTarget = false;
  glm::vec3 pos{0.f}, rot{0.f}, startPos{0.f}, startRot{0.f};
  float TimeAfterLeaveCover = 0.f, TimeAfterLeaveAim = 0.f, TimeAfterLeaveShoot = 0.f;
  float coverTimer = 0.f, aimTimer = 0.f, shootTimer = 0.f;

  // ---- fields: the gun ----
  Ref<SceneObject> weapon;
  Ref<PickUpGun> pickUpGun;
  float noOfBullets = 30.f;
  float currentBullets = 30.f;
  bool reloadCompleted = false;
  float spreadX = 0.f, spreadY = 0.f;
  Ref<SceneObject> bulletPoint;
  int32_t shootableMask = -1;
  float minDamage = 0.f, maxDamage = 0.f;
  float weaponRangeMin = 0.f, weaponRangeMax = 1.f;
  Curve distanceCurve;
  std::optional<RaycastHit> hit;
  Ref<SceneObject> muzzleFlash;
  Ref<AudioSource> gunAudioSource;
  std::string gunAudioClip;
  float gunVolume = 1.f;
  Ref<SceneObject> woodDecal;

  // ---- fields: sounds ----
  Ref<AudioSource> audioSource;
  Ref<AudioSource> footStepAudioSource;
  std::vector<std::string> deadClips;
  std::vector<std::string> footStepClips;

  // ---- fields: interactables ----
  Ref<HostileInteraction> hostileInteraction;
  Ref<Report> report;
  bool playSurrenderAnim = true;
  bool playArrestedAnim = true;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  net::NetworkView* view() const;
  net::NetworkService* service() const { return net::NetworkService::Of(world()); }
  bool IsMaster() const;
  GameManager* manager() const;
  int32_t OwnViewId() const;
  bool SeesSomeone() const;
  // The nearest seen, or null.
  SceneObject* NearestSeen() const;

  // The handlers of the per-frame step, one per state.
  void StartStateHandler();
  void IdleHandler();
  void GoToCoverHandler();
  void CoverHandler();
  void AimHandler();
  void ShootHandler();
  void ReloadHandler();
  void CheckCurrentState();
  // Every state call goes through here: an outcome (surrender, arrest, death) stays final.
  void SetState(AiState next, const char* call);
  // Snaps to a target within 10 degrees of straight ahead, else turns smoothly.
  void FaceTarget(const SceneObject& seen);
  void LookAtInstantly(glm::vec3 position);
  // The shoot branches' animation calls, sent only when this copy does not hold them already.
  void FireAnimations(bool shootFirst);
  void HoldFireAnimations();
  bool AnimBool(std::string_view name) const;
  float Layer1Weight() const;
  float BaseDamage(float distance) const;
  void Die();
  // Enables the report's box collider and makes the report usable, on this client.
  void OpenReport();
  void Trace(const char* what) const;

  Sequence PoseSequence(glm::vec3 fromRot, glm::vec3 toRot, glm::vec3 fromPos, glm::vec3 toPos);
  Sequence HalfTurnSequence();

  net::Subscription subscription_;
};

}  // namespace bl
