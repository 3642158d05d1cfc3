/*
 * Drives a second kind of hostile, which patrols, listens, turns to what it sees and can hold a
 * hostage. A state call assigns aIUltimateState through SetState, and each client then performs
 * the entry actions for itself when CheckCurrentState finds that currentAiUltimateState differs. A
 * sighting inside the view cone leads from idle to detected, and from there to cover or, after a
 * drawn delay, to shooting. Delayed calls end the reload, the turn after a hit and the stun.
 * Sounds are judged by the master alone, which sends the source to the other clients.
 */
#include "ai/AIUltimate.h"

#include <algorithm>

#include "ai/AIGun.h"
#include "ai/AIManager.h"
#include "core/RemoteCalls.h"
#include "core/Tags.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/audio/AudioSource.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/SightSensor.h"
#include "world/DoorMain.h"

namespace bl {

namespace {
const char* StateName(AIUltimateState s) {
  switch (s) {
    case AIUltimateState::idle: return "idle";
    case AIUltimateState::shoot: return "shoot";
    case AIUltimateState::reload: return "reload";
    case AIUltimateState::middle: return "middle";
    case AIUltimateState::cover: return "cover";
    case AIUltimateState::detected: return "detected";
    case AIUltimateState::damage: return "damage";
    case AIUltimateState::holdingHostage: return "holdingHostage";
    case AIUltimateState::flashed: return "flashed";
    case AIUltimateState::surrender: return "surrender";
    case AIUltimateState::arrested: return "arrested";
  }
  return "unknown";
}

// Seconds from the reload trigger until ReloadFalse refills the magazine. The value is not read
// from the clip, so a clip of another length needs a change here too.
constexpr float kReloadTime = 3.25f;
// Seconds after a hit during which DamageHandler may only turn; a sighting counts after that.
constexpr float kTurnTime = 0.635f;
constexpr float kFlashTime = 15.f;
// A waypoint counts as reached within this distance, so the patrol need not hit the exact spot.
constexpr float kWayPointReach = 2.f;
// Goals nearer than this to the agent's are the same goal (the mesh moves a goal a little).
constexpr float kSameGoal = 0.1f;
}  // namespace

// The names must agree with the strings given to Invoke, such as "ReloadFalse" and
// "GoToShootState". The event CanInteractTrueRPC sends a call whose receiver has a different name,
// CanInteractHostileTrueNetwork.
void AIUltimate::DeclareMethods(MethodRegistrar<AIUltimate>& m) {
  m.RemoteCall("HearingChanceNetwork", &AIUltimate::HearingChanceNetwork);
  m.RemoteCall("WaitChanceNetwork", &AIUltimate::WaitChanceNetwork);
  m.RemoteCall("ExecuteHostageNetwork", &AIUltimate::ExecuteHostageNetwork);
  m.RemoteCall("CoverUltimateStateNetwork", &AIUltimate::CoverUltimateStateNetwork);
  m.RemoteCall("BurstLengthNetwork", &AIUltimate::BurstLengthNetwork);
  m.RemoteCall("TimeBetweenBurstNetwork", &AIUltimate::TimeBetweenBurstNetwork);
  m.RemoteCall("IdleUltimateStateNetwork", &AIUltimate::IdleUltimateStateNetwork);
  m.RemoteCall("ReloadUltimateStateNetwork", &AIUltimate::ReloadUltimateStateNetwork);
  m.RemoteCall("SurrenderUltimateStateNetwork", &AIUltimate::SurrenderUltimateStateNetwork);
  m.RemoteCall("DamageUltimateStateNetwork", &AIUltimate::DamageUltimateStateNetwork);
  m.RemoteCall("FlashedUltimateStateNetwork", &AIUltimate::FlashedUltimateStateNetwork);
  m.RemoteCall("ArrestUltimateStateNetwork", &AIUltimate::ArrestUltimateStateNetwork);
  m.RemoteCall("ShootUltimateStateNetwork", &AIUltimate::ShootUltimateStateNetwork);
  m.RemoteCall("DetectedUltimateStateNetwork", &AIUltimate::DetectedUltimateStateNetwork);
  m.RemoteCall("ReduceMoraleNetwork", &AIUltimate::ReduceMoraleNetwork);
  m.RemoteCall("TakeDamage", &AIUltimate::TakeDamage);
  m.RemoteCall("CanInteractHostileTrueNetwork", &AIUltimate::CanInteractHostileTrueNetwork);
  m.RemoteCall("HeardSoundNetwork", &AIUltimate::HeardSoundNetwork);

  m.AnimationEvent("CanInteractTrueRPC", &AIUltimate::CanInteractTrueRPC);
  m.AnimationEvent("StartAgent", &AIUltimate::StartAgent);
  m.AnimationEvent("WarnPlayer", &AIUltimate::WarnPlayer);

  m.DelayedCall("ReloadFalse", &AIUltimate::ReloadFalse);
  m.DelayedCall("GoToShootState", &AIUltimate::GoToShootState);
  m.DelayedCall("CompletedTurning", &AIUltimate::CompletedTurning);
  m.DelayedCall("GoBackFromFlashState", &AIUltimate::GoBackFromFlashState);
  m.DelayedCall("MuzzleFlashFalse", &AIUltimate::MuzzleFlashFalse);
}

// Settings from the level and running values such as timers pass through the same list. A loaded
// value can therefore be out of range, which is why IdleHandler clamps wayPointIndex before using
// it.
void AIUltimate::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("aIUltimateState", aIUltimateState);
  v("currentAiUltimateState", currentAiUltimateState);
  v("debugTrace", debugTrace);
  v("anim", anim);
  v("agent", agent);
  v("sensor", sensor);
  v("gunAudioSource", gunAudioSource);
  v("coverSpots", coverSpots);
  v("wayPoints", wayPoints);
  v("walkSpeed", walkSpeed);
  v("runSpeed", runSpeed);
  v("wayPointIndex", wayPointIndex);
  v("patrol", patrol);
  v("smoothSpeed", smoothSpeed);
  v("turnSmoothSpeed", turnSmoothSpeed);
  v("canHear", canHear);
  v("hearingChance", hearingChance);
  v("heardEnemy", heardEnemy);
  v("enemyByHear", enemyByHear);
  v("alerted", alerted);
  v("onLink", onLink);
  v("currentOnLink", currentOnLink);
  v("nearDoor", nearDoor);
  v("minDistanceDoor", minDistanceDoor);
  v("isInPlayerRange", isInPlayerRange);
  v("latestTarget", latestTarget);
  v("completedTurning", completedTurning);
  v("minBurstLength", minBurstLength);
  v("maxBurstLength", maxBurstLength);
  v("burstLength", burstLength);
  v("shotTimer", shotTimer);
  v("bulletsFired", bulletsFired);
  v("minTimeBetweenBurst", minTimeBetweenBurst);
  v("maxTimeBetweenBurst", maxTimeBetweenBurst);
  v("timeBetweenBurst", timeBetweenBurst);
  v("burstTimer", burstTimer);
  v("shooting", shooting);
  v("minTimeToShoot", minTimeToShoot);
  v("maxTimeToShoot", maxTimeToShoot);
  v("timeAfterGoIdle", timeAfterGoIdle);
  v("goIdleTimer", goIdleTimer);
  v("holdingHostage", holdingHostage);
  v("hostageUltimate", hostageUltimate);
  v("warnPlayerTimer", warnPlayerTimer);
  v("timeAfterWarnPlayer", timeAfterWarnPlayer);
  v("waitChance", waitChance);
  v("waitValue", waitValue);
  v("allGuns", allGuns);
  v("currentGun", currentGun);
  v("currentWeapon", currentWeapon);
  v("shootableMask", shootableMask);
  v("bulletPoint", bulletPoint);
  v("health", health);
  v("morale", morale);
  v("isDead", isDead);
  v("surrender", surrender);
  v("arrested", arrested);
  v("flashed", flashed);
  v("ragdoll", ragdoll);
  v("bones", bones);
  v("ragdollBones", ragdollBones);
  v("holder", holder);
  v("hostileInteraction", hostileInteraction);
  v("report", report);
}

// ---- creation and the frame ----

void AIUltimate::Awake() {
  // The first gun of the list becomes the one in use. If it carries no AIGun, currentGun stays
  // null, and the code that reads the gun tests for that.
  if (!allGuns.empty() && allGuns.front()) {
    currentWeapon = allGuns.front();
    currentGun = currentWeapon->GetComponent<AIGun>();
  }
}

void AIUltimate::Start() {
  rpc::CheckHasView(*this, "it cannot change state, fight or be arrested");
  if (!currentGun)
    log::Warn("AIUltimate on \"{}\": allGuns' first object must carry an AIGun; the hostile cannot fire.",
              gameObject().path());
  if (patrol && wayPoints.empty())
    log::Warn("AIUltimate on \"{}\": a patrolling hostile needs at least one waypoint; it stands instead.",
              gameObject().path());
  // A burst or delay range turned around would draw outside what the designer meant.
  if (maxBurstLength <= minBurstLength || maxTimeBetweenBurst < minTimeBetweenBurst ||
      maxTimeToShoot < minTimeToShoot) {
    log::Warn("AIUltimate on \"{}\": the burst length, pause and time-to-shoot ranges need max above min; "
              "each such range is held at its min.",
              gameObject().path());
    // The length is a whole-number draw that leaves out its upper end, so the max must be at least
    // one above the min: 3 and 3 become 3 and 4, which always gives 3. The two time ranges below
    // may have equal ends.
    maxBurstLength = std::max(maxBurstLength, minBurstLength + 1);
    maxTimeBetweenBurst = std::max(maxTimeBetweenBurst, minTimeBetweenBurst);
    maxTimeToShoot = std::max(maxTimeToShoot, minTimeToShoot);
  }
  if (hostageUltimate && !dynamic_cast<HeldHostage*>(hostageUltimate.get()))
    log::Warn("AIUltimate on \"{}\": hostageUltimate must be an advanced hostage; the hostile holds no one.",
              gameObject().path());
  if (agent) agent->speed = walkSpeed;
  if (anim) {
    anim->SetFloat("patrol", patrol ? 1.f : 0.f);
    if (holdingHostage) {
      anim->SetTrigger("held");
      anim->SetBool("hold", true);
    }
  }
  // One client starts the draws, or each client joining in would set the values again for all of
  // them.
  if (IsMaster()) {
    HearingChanceRPC();
    WaitChanceRPC();
  }
}

net::NetworkView* AIUltimate::view() const { return gameObject().GetComponent<net::NetworkView>(); }
net::NetworkService* AIUltimate::service() const { return net::NetworkService::Of(world()); }

bool AIUltimate::IsMaster() const {
  const auto* s = service();
  return s && s->IsMasterClient();
}

int32_t AIUltimate::OwnViewId() const {
  const auto* v = view();
  return v ? v->viewId() : 0;
}

SceneObject* AIUltimate::NearestSeen() const { return sensor ? sensor->Nearest() : nullptr; }

void AIUltimate::Update() {
  if (isDead) return;
  // Changes only while someone is in view and a gun is held; otherwise the last answer stands.
  if (SceneObject* seen = NearestSeen(); seen && currentGun)
    isInPlayerRange = glm::distance(transform().position(), seen->transform().position()) <= currentGun->weaponRange;
  // Refreshed before DoorCheck, which compares it with the value of the frame before.
  onLink = agent && agent->isOnOffMeshLink();
  switch (aIUltimateState) {
    case AIUltimateState::idle: IdleHandler(); break;
    case AIUltimateState::shoot: ShootHandler(); break;
    case AIUltimateState::detected: DetectedHandler(); break;
    case AIUltimateState::damage: DamageHandler(); break;
    case AIUltimateState::holdingHostage: HoldingHostageHandler(); break;
    // The remaining states have no work here per frame; a reload and a stun, for instance, end by
    // their delayed calls.
    default: break;
  }
  CheckCurrentState();
  DoorCheck();
}

// ---- the handlers ----

void AIUltimate::LookAtTarget(glm::vec3 position, float rate) {
  Transform& t = transform();
  const glm::vec3 direction = position - t.position();
  // With the target at the hostile's own position there is no direction to turn to, so the
  // rotation stays as it is.
  if (glm::length(direction) <= 0.f) return;
  // The share of the remaining turn made in this frame: a rate of 5 over 0.02 seconds gives 0.1. A
  // slow frame of 0.5 seconds would give 2.5, and the clamp holds it at 1 so the turn ends on the
  // target and not beyond it.
  const float fraction = std::clamp(rate * world().time().deltaTime, 0.f, 1.f);
  t.SetRotation(math::Slerp(t.rotation(), math::LookRotation(direction), fraction));
}

void AIUltimate::StopAgent() {
  if (agent) agent->isStopped = true;
}

// Plans a route only when the agent has none or its goal is more than kSameGoal away. After a
// ResetPath the agent has no path, so the same goal is planned again.
void AIUltimate::HeadFor(glm::vec3 goal) {
  // Already heading there: a new plan every frame would only cost.
  if (agent && !(agent->hasPath() && glm::distance(agent->destination(), goal) < kSameGoal)) agent->SetDestination(goal);
}

// A sighting comes before a sound, and a sound before the patrol; each of the first two returns,
// so the hostile does not walk its round while it is busy with something else.
void AIUltimate::IdleHandler() {
  if (SceneObject* seen = NearestSeen()) {
    // The cone is three-dimensional: a player far above or below lies outside it.
    const glm::vec3 local = transform().InverseTransformPoint(seen->transform().position());
    // The angle is measured in the hostile's own space from its forward axis: a player at local
    // (1, 0, 1) is 45 degrees off. Inside the cone the hostile is alerted, unless it holds a
    // hostage. Outside it, the hostile stops and turns until a later frame finds the player
    // inside.
    if (math::Angle(glm::vec3(0.f, 0.f, 1.f), local) < kDetectionAngle) {
      if (!holdingHostage) DetectedUltimateStateRPC();
    } else {
      StopAgent();
      LookAtTarget(seen->transform().position(), turnSmoothSpeed);
    }
    return;
  }
  if (heardEnemy && enemyByHear) {
    // HeardSoundNetwork stopped the agent when the sound was noticed, so it has to be released
    // before it can go there.
    if (agent) agent->isStopped = false;
    // Heads for the object's present position, so the hostile follows a source that moves on.
    HeadFor(enemyByHear->transform().position());
    if (anim) anim->SetBool("jog", true);
    return;
  }
  if (!patrol || wayPoints.empty()) return;
  // The index can come from level data or outlast a shorter list. With three waypoints an index of
  // 7 becomes 2.
  wayPointIndex = std::clamp(wayPointIndex, 0, static_cast<int32_t>(wayPoints.size()) - 1);
  const SceneObject* point = wayPoints[static_cast<size_t>(wayPointIndex)].get();
  if (point && glm::distance(transform().position(), point->transform().position()) > kWayPointReach) {
    HeadFor(point->transform().position());
    return;
  }
  // Reached when the point is close enough or its slot is empty, so a gap in the list is passed
  // over in one frame. After the last point the round starts again: with three points, 2 leads to
  // 0.
  wayPointIndex = (wayPointIndex + 1) % static_cast<int32_t>(wayPoints.size());
}

void AIUltimate::HoldingHostageHandler() {
  if (SeesSomeone()) ShootUltimateStateRPC();
}

// Only turns towards the player. The way out of this state was arranged on entry, through the
// cover call or the delayed GoToShootState.
void AIUltimate::DetectedHandler() {
  if (SceneObject* seen = NearestSeen()) LookAtTarget(seen->transform().position(), turnSmoothSpeed);
}

void AIUltimate::DamageHandler() {
  StopAgent();
  if (latestTarget) LookAtTarget(latestTarget->transform().position(), turnSmoothSpeed);
  // Both are needed: the turn must have had its time, and someone must be in view. Until then the
  // hostile goes on facing latestTarget.
  if (SeesSomeone() && completedTurning) DetectedUltimateStateRPC();
}

// ---- entry actions, every client ----

void AIUltimate::CheckCurrentState() {
  if (aIUltimateState == currentAiUltimateState) return;
  // Assigned before the actions run, so they are performed once per change. If a call sent from
  // the switch alters the state at once, the next frame sees a new difference and gives that state
  // its own entry.
  currentAiUltimateState = aIUltimateState;
  Trace("entry");
  switch (aIUltimateState) {
    case AIUltimateState::shoot:
      if (!holdingHostage) {
        if (anim) anim->SetBool("jog", false);
        StopAgent();
      }
      break;
    case AIUltimateState::reload:
      if (anim) anim->SetTrigger("reload");
      Invoke("ReloadFalse", kReloadTime);
      break;
    case AIUltimateState::detected:
      if (anim) anim->SetTrigger("alert");
      if (agent) {
        // Drops the old route to a sound or a waypoint, then releases the agent so that it can
        // follow a new goal.
        agent->ResetPath();
        agent->isStopped = false;
      }
      // With cover spots the hostile goes to cover at once. Without them each client draws its own
      // delay, and the first one to run out sends the shoot call for all.
      if (!coverSpots.empty())
        CoverUltimateStateRPC();
      else
        Invoke("GoToShootState", world().random().Range(minTimeToShoot, maxTimeToShoot));
      break;
    case AIUltimateState::damage:
      if (anim) anim->SetTrigger("alert");
      // Cleared before the timer starts; a true left from an earlier hit would let DamageHandler
      // leave at once, without the turn.
      completedTurning = false;
      Invoke("CompletedTurning", kTurnTime);
      break;
    case AIUltimateState::flashed:
      flashed = true;
      StopAgent();
      if (anim) anim->SetBool("flashed", true);
      Invoke("GoBackFromFlashState", kFlashTime);
      break;
    case AIUltimateState::surrender:
      if (anim) {
        // A hostile may give up while stunned. The flash pose has to be ended here, because
        // GoBackFromFlashState returns early after a surrender and would not clear it.
        anim->SetBool("flashed", false);
        anim->SetTrigger("surrender");
      }
      surrender = true;
      break;
    case AIUltimateState::arrested:
      if (currentWeapon)
        if (auto* box = currentWeapon->GetComponent<BoxCollider>()) box->SetEnabled(true);
      arrested = true;
      if (anim) anim->SetTrigger("arrested");
      break;
    default: break;
  }
}

void AIUltimate::ReloadFalse() {
  // Fills the magazine before the shoot call is sent, so that the shooting state begins with a
  // full gun. Each client refills its own copy.
  if (currentGun) currentGun->noOfBullets = currentGun->magazineSize;
  ShootUltimateStateRPC();
}

void AIUltimate::GoToShootState() { ShootUltimateStateRPC(); }
void AIUltimate::CompletedTurning() { completedTurning = true; }

void AIUltimate::GoBackFromFlashState() {
  // The stun timer is not cancelled by a surrender or an arrest and may still run out afterwards;
  // without this test the hostile would be sent back into the fight.
  if (surrender || arrested) return;
  flashed = false;
  if (anim) anim->SetBool("flashed", false);
  // The stun cost it its hostage.
  holdingHostage = false;
  ShootUltimateStateRPC();
}

void AIUltimate::StartAgent() {
  if (agent) agent->isStopped = false;
}

void AIUltimate::AlertAI() {
  if (anim) anim->SetTrigger("alert");
}

// ---- the state calls ----

void AIUltimate::SetState(AIUltimateState next, const char* call) {
  // Calls from two clients may arrive in either order; this keeps the outcomes equal.
  if (isDead || aIUltimateState == AIUltimateState::arrested) return;
  // Drops any change but an arrest, so a stun or a hit that arrives late does not undo a
  // surrender.
  if (aIUltimateState == AIUltimateState::surrender && next != AIUltimateState::arrested) return;
  if (debugTrace && next != aIUltimateState)
    log::Warn("ai_debug \"{}\": {} -> {} ({})", gameObject().path(), StateName(aIUltimateState), StateName(next),
              call);
  aIUltimateState = next;
}

void AIUltimate::Trace(const char* what) const {
  if (debugTrace) log::Warn("ai_debug \"{}\": {} of {}", gameObject().path(), what, StateName(aIUltimateState));
}

// A call that would assign what this copy holds already changes nothing anywhere: not sent.
void AIUltimate::IdleUltimateStateRPC() {
  if (!Holds(AIUltimateState::idle)) rpc::Send<BL_CALL(AIUltimate, IdleUltimateStateNetwork)>(view());
}
void AIUltimate::IdleUltimateStateNetwork() { SetState(AIUltimateState::idle, "IdleUltimateStateNetwork"); }
void AIUltimate::ShootUltimateStateRPC() {
  if (!Holds(AIUltimateState::shoot)) rpc::Send<BL_CALL(AIUltimate, ShootUltimateStateNetwork)>(view(), OwnViewId());
}
void AIUltimate::ShootUltimateStateNetwork(int32_t) { SetState(AIUltimateState::shoot, "ShootUltimateStateNetwork"); }
void AIUltimate::DetectedUltimateStateRPC() {
  if (!Holds(AIUltimateState::detected))
    rpc::Send<BL_CALL(AIUltimate, DetectedUltimateStateNetwork)>(view(), OwnViewId());
}
void AIUltimate::DetectedUltimateStateNetwork(int32_t) {
  SetState(AIUltimateState::detected, "DetectedUltimateStateNetwork");
}
void AIUltimate::DamageUltimateStateRPC() {
  if (!Holds(AIUltimateState::damage)) rpc::Send<BL_CALL(AIUltimate, DamageUltimateStateNetwork)>(view());
}
void AIUltimate::DamageUltimateStateNetwork() { SetState(AIUltimateState::damage, "DamageUltimateStateNetwork"); }
void AIUltimate::ReloadUltimateStateRPC() {
  if (!Holds(AIUltimateState::reload)) rpc::Send<BL_CALL(AIUltimate, ReloadUltimateStateNetwork)>(view());
}
void AIUltimate::ReloadUltimateStateNetwork() { SetState(AIUltimateState::reload, "ReloadUltimateStateNetwork"); }
void AIUltimate::CoverUltimateStateRPC() {
  if (!Holds(AIUltimateState::cover)) rpc::Send<BL_CALL(AIUltimate, CoverUltimateStateNetwork)>(view());
}
void AIUltimate::CoverUltimateStateNetwork() { SetState(AIUltimateState::cover, "CoverUltimateStateNetwork"); }
void AIUltimate::FlashedUltimateStateRPC() {
  if (!Holds(AIUltimateState::flashed)) rpc::Send<BL_CALL(AIUltimate, FlashedUltimateStateNetwork)>(view());
}
void AIUltimate::FlashedUltimateStateNetwork() {
  SetState(AIUltimateState::flashed, "FlashedUltimateStateNetwork");
}
void AIUltimate::SurrenderUltimateStateRPC() {
  if (!Holds(AIUltimateState::surrender)) rpc::Send<BL_CALL(AIUltimate, SurrenderUltimateStateNetwork)>(view());
}
void AIUltimate::SurrenderUltimateStateNetwork() {
  SetState(AIUltimateState::surrender, "SurrenderUltimateStateNetwork");
}
void AIUltimate::ArrestUltimateStateRPC() {
  if (!Holds(AIUltimateState::arrested)) rpc::Send<BL_CALL(AIUltimate, ArrestUltimateStateNetwork)>(view());
}
void AIUltimate::ArrestUltimateStateNetwork() { SetState(AIUltimateState::arrested, "ArrestUltimateStateNetwork"); }

// ---- the draws ----

void AIUltimate::HearingChanceRPC() { rpc::Send<BL_CALL(AIUltimate, HearingChanceNetwork)>(view()); }
// Only the master's value is ever rolled against.
void AIUltimate::HearingChanceNetwork() { hearingChance = world().random().Range(5, 10); }
void AIUltimate::WaitChanceRPC() {
  // The number is drawn by the sender and travels with the call, so the copies share one value.
  rpc::Send<BL_CALL(AIUltimate, WaitChanceNetwork)>(view(), world().random().Range(2, 4));
}
void AIUltimate::WaitChanceNetwork(int32_t value) {
  // The countdown must have at least one step, or the hostage would die at first sight.
  waitChance = std::clamp(value, 1, 100);
}
void AIUltimate::BurstLengthRPC() { rpc::Send<BL_CALL(AIUltimate, BurstLengthNetwork)>(view()); }
// Each receiving copy draws for itself, so the length of a burst can differ between clients. The
// pause below is drawn in the same way.
void AIUltimate::BurstLengthNetwork() { burstLength = world().random().Range(minBurstLength, maxBurstLength); }
void AIUltimate::TimeBetweenBurstRPC() { rpc::Send<BL_CALL(AIUltimate, TimeBetweenBurstNetwork)>(view()); }
void AIUltimate::TimeBetweenBurstNetwork() {
  timeBetweenBurst = world().random().Range(minTimeBetweenBurst, maxTimeBetweenBurst);
}

// ---- the interactable ----

void AIUltimate::CanInteractTrueRPC() { rpc::Send<BL_CALL(AIUltimate, CanInteractHostileTrueNetwork)>(view()); }
void AIUltimate::CanInteractHostileTrueNetwork() {
  if (hostileInteraction) hostileInteraction->canInteract = true;
}

// ---- hearing ----

void AIUltimate::ShootHeard(SceneObject& player) {
  // alerted makes the first sound the one that is followed; later ones are ignored. This path
  // works on the calling client only and sends nothing.
  if (alerted || isDead) return;
  StopAgent();
  alerted = true;
  enemyByHear = &player;
  heardEnemy = true;
}

void AIUltimate::OnTriggerEnter(Collider& other) {
  // The contact can occur on every client, so only the master rolls, and one sound gets one
  // decision. A hostile with a hostage does not leave it to follow a noise.
  if (isDead || !canHear || holdingHostage || !IsMaster()) return;
  SceneObject& o = other.gameObject();
  if (!o.CompareTag(tags::kAudioCollider)) return;
  // Lower rolls succeed: with a hearingChance of 5, rolls 0 to 4 are heard and those from 5 up are
  // not.
  if (world().random().Range(0, kHearingRoll) >= hearingChance) return;
  // The source travels as a view id, since a pointer means nothing on another client. The view is
  // looked for in the parents because the sound's collider may sit below the object that carries
  // it.
  if (const auto* source = o.GetComponentInParent<net::NetworkView>()) HeardSoundRPC(source->viewId());
}

void AIUltimate::HeardSoundRPC(int32_t viewId) { rpc::Send<BL_CALL(AIUltimate, HeardSoundNetwork)>(view(), viewId); }

void AIUltimate::HeardSoundNetwork(int32_t viewId) {
  // Tested again on arrival, since the hostile may have died or noticed another sound while the
  // call was on its way.
  if (alerted || isDead) return;
  SceneObject* source = net::NetworkService::ObjectOfView(world(), viewId);
  // A source gone before the call arrived leaves nothing to follow.
  if (!source) return;
  if (anim) anim->SetTrigger("alert");
  enemyByHear = source;
  StopAgent();
  alerted = true;
  heardEnemy = true;
}

// ---- doors ----

SceneObject* AIUltimate::GetNearDoor() {
  // Both results are reset before the search, so a missing manager or an empty list leaves no door
  // from an earlier search. Starting at infinity lets the first door win; of two equally near
  // doors the earlier one stays.
  minDistanceDoor = std::numeric_limits<float>::infinity();
  nearDoor = nullptr;
  const AIManager* manager = AIManager::instance(world());
  if (!manager) return nullptr;
  const glm::vec3 here = transform().position();
  for (const auto& door : manager->doors) {
    if (!door) continue;
    const float d = glm::distance(here, door->transform().position());
    if (d < minDistanceDoor) {
      minDistanceDoor = d;
      nearDoor = door;
    }
  }
  return nearDoor.get();
}

void AIUltimate::DoorCheck() {
  // Acts only in the frame in which the agent steps onto a link, so the door is opened once and
  // not in each frame of the crossing. Leaving the link makes it ready for the next door.
  if (onLink && !currentOnLink)
    if (SceneObject* door = GetNearDoor())
      if (auto* main = door->GetComponent<DoorMain>()) {
        // The lock is taken off before the door is asked to open, and the hostile's transform is
        // passed along with the request.
        main->isLocked = false;
        main->OpenDoor(transform());
      }
  // Stored after the test; set any earlier, it would equal onLink and no door would open.
  currentOnLink = onLink;
}

}  // namespace bl
