#pragma once
// The advanced hostile: patrols its waypoints, notices players in a 25 degree forward cone,
// hears gunfire, turns toward whoever hit it, fires bursts from its gun record, may hold a
// hostage it executes when the players linger or press it, opens doors on its way, is stunned
// by grenades, breaks when its morale falls below 0.1 and is cuffed and reported.
//
// Unlike the plain hostile the whole machine, entry actions included, runs on every client.
// What the mission counts is still decided once: the hostage countdown's length and the
// execution on the master, a hit's morale drop and the surrender it causes on the master, a
// shout's on the shouting player's client; the others apply the calls. Burst lengths, pauses
// and the detected-to-shoot delay are timing and may differ per client.
//
// The class is split by topic:
//   AIUltimate.cpp        creation, the frame, the idle/detected/damage/hostage handlers, the
//                         entry actions, the state calls, hearing, doors, the debug trace
//   AIUltimateCombat.cpp  the shoot handler, the countdown and execution, the shot, damage,
//                         death and the shout reaction
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "core/AdvancedHostile.h"
#include "core/GrenadeTargets.h"
#include "core/HeldHostage.h"
#include "core/ShotReceivers.h"
#include "core/Vocabulary.h"
#include "platform/engine/World.h"
#include "platform/physics/PhysicsTypes.h"

namespace bl {

class AIGun;
class Animator;
class AudioSource;
class Collider;
class HostileInteraction;
class NavMeshAgent;
class Report;
class SightSensor;
namespace net {
class NetworkView;
class NetworkService;
}  // namespace net

class AIUltimate : public Component,
                   public AdvancedHostile,
                   public AdvancedHostileShotReceiver,
                   public StunnableHostile,
                   public HostageTaker {
  BL_COMPONENT(AIUltimate, Component)
 public:
  static void DeclareMethods(MethodRegistrar<AIUltimate>& m);
  void Visit(FieldVisitor& v) override;

  // Morale breaks strictly below this.
  static constexpr float kBreakingMorale = 0.1f;
  // Half the forward cone in which an idle hostile notices a player, in degrees.
  static constexpr float kDetectionAngle = 25.f;
  // The hearing roll: an integer in [0, kHearingRoll) below hearingChance hears the shot, so
  // the drawn chances of 5 to 9 hear one gunshot in 4 to 2.2.
  static constexpr int kHearingRoll = 20;

  // ---- what others ask of it ----
  void TakeDamageRPC(float damage, SceneObject& damager) override;
  void ShootHeard(SceneObject& player) override;
  void WarnCheck(SceneObject& player) override;
  void ArrestUltimateStateRPC() override;
  void FlashedUltimateStateRPC() override;
  AIUltimateState CurrentUltimateState() const override { return aIUltimateState; }
  bool IsDead() const override { return isDead; }
  void AlertAI() override;

  // ---- state calls (the int of shoot and detected is the hostile's own view id, ignored) ----
  void IdleUltimateStateRPC();
  void IdleUltimateStateNetwork();
  void ShootUltimateStateRPC();
  void ShootUltimateStateNetwork(int32_t viewId);
  void DetectedUltimateStateRPC();
  void DetectedUltimateStateNetwork(int32_t viewId);
  void DamageUltimateStateRPC();
  void DamageUltimateStateNetwork();
  void ReloadUltimateStateRPC();
  void ReloadUltimateStateNetwork();
  void CoverUltimateStateRPC();
  void CoverUltimateStateNetwork();
  void FlashedUltimateStateNetwork();
  void SurrenderUltimateStateRPC();
  void SurrenderUltimateStateNetwork();
  void ArrestUltimateStateNetwork();

  // ---- draws, morale, damage and the rest of the table ----
  void HearingChanceRPC();
  void HearingChanceNetwork();
  void WaitChanceRPC();
  void WaitChanceNetwork(int32_t value);
  void BurstLengthRPC();
  void BurstLengthNetwork();
  void TimeBetweenBurstRPC();
  void TimeBetweenBurstNetwork();
  void ReduceMoraleRPC(float value);
  void ReduceMoraleNetwork(float value);
  void TakeDamage(float damage, int32_t viewId);
  void CanInteractTrueRPC();
  void CanInteractHostileTrueNetwork();
  void HeardSoundRPC(int32_t viewId);
  void HeardSoundNetwork(int32_t viewId);
  // Sent by the client that decides the execution; `release` 1 lets go of the hostage.
  void ExecuteHostageRPC(int32_t release);
  void ExecuteHostageNetwork(int32_t release);

  // ---- the fight ----
  void Shoot();
  void GunAudio();
  void MuzzleFlashFalse();
  // The nearest door of the hostile manager's list, or null; the first of equals wins.
  SceneObject* GetNearDoor();
  void StartAgent();
  void WarnPlayer() {}

  // ---- delayed calls ----
  void ReloadFalse();
  void GoToShootState();
  void CompletedTurning();
  void GoBackFromFlashState();

  void OnTriggerEnter(Collider& other) override;

  // ---- fields: state ----
  AIUltimateState aIUltimateState = AIUltimateState::idle;
  AIUltimateState currentAiUltimateState = AIUltimateState::idle;
  bool debugTrace = false;

  // ---- fields: body, senses and legs ----
  Ref<Animator> anim;
  Ref<NavMeshAgent> agent;
  Ref<SightSensor> sensor;
  Ref<AudioSource> gunAudioSource;
  std::vector<Ref<SceneObject>> coverSpots;
  std::vector<Ref<SceneObject>> wayPoints;
  float walkSpeed = 1.5f;
  float runSpeed = 3.5f;
  int32_t wayPointIndex = 0;
  bool patrol = true;
  float smoothSpeed = 8.f;
  float turnSmoothSpeed = 4.f;
  bool canHear = true;
  int32_t hearingChance = 30;
  bool heardEnemy = false;
  Ref<SceneObject> enemyByHear;
  bool alerted = false;
  bool onLink = false, currentOnLink = false;
  Ref<SceneObject> nearDoor;
  float minDistanceDoor = std::numeric_limits<float>::infinity();
  bool isInPlayerRange = false;
  Ref<SceneObject> latestTarget;
  bool completedTurning = false;

  // ---- fields: bursts ----
  int32_t minBurstLength = 2, maxBurstLength = 5;
  int32_t burstLength = 0;
  float shotTimer = 0.f;
  int32_t bulletsFired = 0;
  float minTimeBetweenBurst = 0.5f, maxTimeBetweenBurst = 1.2f;
  float timeBetweenBurst = 1.f;
  float burstTimer = 0.f;
  bool shooting = false;
  float minTimeToShoot = 0.5f, maxTimeToShoot = 1.f;
  float timeAfterGoIdle = 5.f;
  float goIdleTimer = 0.f;

  // ---- fields: the hostage ----
  bool holdingHostage = false;
  // The held hostage's component (a HeldHostage and a HostageShotReceiver).
  Ref<Component> hostageUltimate;
  float warnPlayerTimer = 0.f;
  float timeAfterWarnPlayer = 1.f;
  int32_t waitChance = 0;
  int32_t waitValue = 0;

  // ---- fields: the gun ----
  std::vector<Ref<SceneObject>> allGuns;
  Ref<AIGun> currentGun;
  Ref<SceneObject> currentWeapon;
  int32_t shootableMask = -1;
  Ref<SceneObject> bulletPoint;
  std::optional<RaycastHit> hit;

  // ---- fields: condition ----
  float health = 100.f;
  float morale = 1.f;
  bool isDead = false;
  bool surrender = false, arrested = false, flashed = false;

  // ---- fields: death and the interactables ----
  Ref<SceneObject> ragdoll;
  std::vector<Ref<SceneObject>> bones;
  std::vector<Ref<SceneObject>> ragdollBones;
  Ref<SceneObject> holder;
  Ref<HostileInteraction> hostileInteraction;
  Ref<Report> report;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  net::NetworkView* view() const;
  net::NetworkService* service() const;
  bool IsMaster() const;
  int32_t OwnViewId() const;
  SceneObject* NearestSeen() const;
  bool SeesSomeone() const { return NearestSeen() != nullptr; }

  void IdleHandler();
  void HoldingHostageHandler();
  void DetectedHandler();
  void DamageHandler();
  void ShootHandler();
  void HostageCountdown(SceneObject* seen);
  void Fire();
  void CheckCurrentState();
  void DoorCheck();
  void LookAtTarget(glm::vec3 position, float rate);
  void StopAgent();
  void HeadFor(glm::vec3 goal);
  // Every state call goes through here: an outcome (surrender, arrest) stays final on every
  // client, and a state this copy already holds is not sent again.
  void SetState(AIUltimateState next, const char* call);
  bool Holds(AIUltimateState s) const { return aIUltimateState == s; }
  // The held hostage while it lives.
  Component* LiveHostage() const;
  // This client decided the execution: every client shows it, and the hostage's death goes
  // out once.
  void DecideExecution(bool release);
  // Drops a morale amount on every client; true when it broke here.
  bool LowerMorale(float amount);
  void Die();
  void Trace(const char* what) const;
};

}  // namespace bl
