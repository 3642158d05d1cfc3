/*
 * Drives a hostile by a state machine whose copies on all clients are kept alike through network
 * calls. Each frame Update runs the handler for aiState; a handler asks for a change by a call
 * ending in RPC, and its Network partner applies it on the receiving copy through SetState.
 * aiState is the wanted state, while currentAIState is the one whose entry actions have been sent.
 * While the two differ, CheckCurrentState on the master client sends the entry actions and
 * finishes with ChangeCurrentStateRPC, which makes them equal. Animation events and delayed calls
 * feed back into the same machine through the names bound in DeclareMethods.
 */
#include "ai/AI.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/SightSensor.h"
#include "world/PickUpGun.h"

namespace bl {

namespace {
// Supplies the names for the ai_debug lines of SetState and Trace. The switch has no default, so a
// compiler that warns about unhandled enum values can point out a newly added state; until it is
// listed, that state prints as "unknown".
const char* StateName(AiState s) {
  switch (s) {
    case AiState::goToCover: return "goToCover";
    case AiState::cover: return "cover";
    case AiState::aim: return "aim";
    case AiState::shoot: return "shoot";
    case AiState::reload: return "reload";
    case AiState::surrender: return "surrender";
    case AiState::arrested: return "arrested";
    case AiState::startState: return "startState";
    case AiState::idle: return "idle";
    case AiState::flashed: return "flashed";
  }
  return "unknown";
}

// Cleared by "AnimSetFalseNetwork", in this order.
constexpr std::string_view kClearedBools[] = {"surrender", "turn",   "idle",  "shoot", "reload",
                                              "flashed",   "sprint", "cover", "aim"};
// The upper-body firing layer.
constexpr int kFiringLayer = 1;
}  // namespace

// Binds each name to a method together with the route that may call it. The strings are the link:
// Invoke in this class passes names such as "CheckNextState", so a renamed entry needs the same
// change wherever a string refers to it.
void AI::DeclareMethods(MethodRegistrar<AI>& m) {
  m.RemoteCall("GoToCoverStateNetwork", &AI::GoToCoverStateNetwork);
  m.RemoteCall("CoverStateNetwork", &AI::CoverStateNetwork);
  m.RemoteCall("AimStateNetwork", &AI::AimStateNetwork);
  m.RemoteCall("ShootStateNetwork", &AI::ShootStateNetwork);
  m.RemoteCall("ReloadStateNetwork", &AI::ReloadStateNetwork);
  m.RemoteCall("IdleStateNetwork", &AI::IdleStateNetwork);
  m.RemoteCall("SurrenderStateNetwork", &AI::SurrenderStateNetwork);
  m.RemoteCall("ArrestStateNetwork", &AI::ArrestStateNetwork);
  m.RemoteCall("FlashedStateNetwork", &AI::FlashedStateNetwork);
  m.RemoteCall("ChangeCurrentStateNetwork", &AI::ChangeCurrentStateNetwork);
  m.RemoteCall("CheckNextStateNetwork", &AI::CheckNextStateNetwork);
  m.RemoteCall("SprintAnimNetwork", &AI::SprintAnimNetwork);
  m.RemoteCall("ShootAnimNetwork", &AI::ShootAnimNetwork);
  m.RemoteCall("ShootFalseNetwork", &AI::ShootFalseNetwork);
  m.RemoteCall("AimAnimNetwork", &AI::AimAnimNetwork);
  m.RemoteCall("CoverAnimNetwork", &AI::CoverAnimNetwork);
  m.RemoteCall("ReloadAnimNetwork", &AI::ReloadAnimNetwork);
  m.RemoteCall("IdleTrueNetwork", &AI::IdleTrueNetwork);
  m.RemoteCall("IdleFalseNetwork", &AI::IdleFalseNetwork);
  m.RemoteCall("FlashAnimNetwork", &AI::FlashAnimNetwork);
  m.RemoteCall("FlashFalseNetwork", &AI::FlashFalseNetwork);
  m.RemoteCall("SurrenderAnimNetwork", &AI::SurrenderAnimNetwork);
  m.RemoteCall("ArrestedAnimNetwork", &AI::ArrestedAnimNetwork);
  m.RemoteCall("AnimLayer0Network", &AI::AnimLayer0Network);
  m.RemoteCall("AnimLayer1Network", &AI::AnimLayer1Network);
  m.RemoteCall("AnimSetFalseNetwork", &AI::AnimSetFalseNetwork);
  m.RemoteCall("AimTimer0Network", &AI::AimTimer0Network);
  m.RemoteCall("CoverTimer0Network", &AI::CoverTimer0Network);
  m.RemoteCall("ShootTimer0Network", &AI::ShootTimer0Network);
  m.RemoteCall("SeenAlreadyTrueNetwork", &AI::SeenAlreadyTrueNetwork);
  m.RemoteCall("SeenInCoverTrueNetwork", &AI::SeenInCoverTrueNetwork);
  m.RemoteCall("HasTargetTrueNetwork", &AI::HasTargetTrueNetwork);
  m.RemoteCall("IsInCoverTrueNetwork", &AI::IsInCoverTrueNetwork);
  m.RemoteCall("IsInCoverFalseNetwork", &AI::IsInCoverFalseNetwork);
  m.RemoteCall("IsAtCoverTrueNetwork", &AI::IsAtCoverTrueNetwork);
  m.RemoteCall("ReloadCompletedTrueNetwork", &AI::ReloadCompletedTrueNetwork);
  m.RemoteCall("ReloadCompletedFalseNetwork", &AI::ReloadCompletedFalseNetwork);
  m.RemoteCall("BulletsReduceNetwork", &AI::BulletsReduceNetwork);
  m.RemoteCall("NavMeshAgentDisableNetwork", &AI::NavMeshAgentDisableNetwork);
  m.RemoteCall("NavMeshAgentStopNetwork", &AI::NavMeshAgentStopNetwork);
  m.RemoteCall("WalkSpeedNetwork", &AI::WalkSpeedNetwork);
  m.RemoteCall("SetRandomDestinationNetwork", &AI::SetRandomDestinationNetwork);
  m.RemoteCall("ReduceMoraleNetwork", &AI::ReduceMoraleNetwork);
  m.RemoteCall("ReduceMoraleWarnNetwork", &AI::ReduceMoraleWarnNetwork);
  m.RemoteCall("CanInteractTrueNetwork", &AI::CanInteractTrueNetwork);
  m.RemoteCall("GunInteractionNetwork", &AI::GunInteractionNetwork);
  m.RemoteCall("ReportArrestNetwork", &AI::ReportArrestNetwork);
  m.RemoteCall("PlaySurrenderBoolFalseNetwork", &AI::PlaySurrenderBoolFalseNetwork);
  m.RemoteCall("PlayArrestedBoolFalseNetwork", &AI::PlayArrestedBoolFalseNetwork);
  m.RemoteCall("TakeDamage", &AI::TakeDamage);
  m.RemoteCall("SyncHostileCountNetwork", &AI::SyncHostileCountNetwork);
  m.RemoteCall("SyncHostileKilledNetwork", &AI::SyncHostileKilledNetwork);
  m.RemoteCall("SyncUnAuthorizedCountNetwork", &AI::SyncUnAuthorizedCountNetwork);
  m.RemoteCall("SyncArrestedCountNetwork", &AI::SyncArrestedCountNetwork);

  // Several of these events are themselves senders, so a clip that plays on one client can change
  // flags on the others. IsInCoverTrueRPC matters most: CoverHandler ignores a sighting until
  // isInCover is set.
  m.AnimationEvent("Shoot", &AI::Shoot);
  m.AnimationEvent("ReloadCompletedTrue", &AI::ReloadCompletedTrue);
  m.AnimationEvent("FlashAnimFalse", &AI::FlashAnimFalse);
  m.AnimationEvent("AIPlayFootStepSound", &AI::AIPlayFootStepSound);
  m.AnimationEvent("RotateCharacterPostive", &AI::RotateCharacterPostive);
  m.AnimationEvent("RotateCharacterNegative", &AI::RotateCharacterNegative);
  m.AnimationEvent("RotateCharacter180", &AI::RotateCharacter180);
  m.AnimationEvent("IsInCoverTrueRPC", &AI::IsInCoverTrueRPC);
  m.AnimationEvent("IsInCoverFalseRPC", &AI::IsInCoverFalseRPC);
  m.AnimationEvent("CanInteractTrueRPC", &AI::CanInteractTrueRPC);
  m.AnimationEvent("PlaySurrenderBoolFalseRPC", &AI::PlaySurrenderBoolFalseRPC);
  m.AnimationEvent("PlayArrestedBoolFalseRPC", &AI::PlayArrestedBoolFalseRPC);
  m.AnimationEvent("DoorOpened", &AI::DoorOpened);
  m.AnimationEvent("CanUseNavMeshTrue", &AI::CanUseNavMeshTrue);
  // Senders that no game code calls, there for the level's animation and interface data.
  constexpr MethodKinds kLevelData = MethodKind::AnimationEvent | MethodKind::Button;
  m.Method("IdleStateRPC", kLevelData, &AI::IdleStateRPC);
  m.Method("ArrestStateRPC", kLevelData, &AI::ArrestStateRPC);
  m.Method("ReduceMoraleWarnRPC", kLevelData, &AI::ReduceMoraleWarnRPC);
  m.Method("BulletsReduceRPC", kLevelData, &AI::BulletsReduceRPC);

  // Names that may be given to Invoke. CheckNextState ends a stun, and PlayDeadClip follows a
  // death after a short delay.
  m.DelayedCall("CheckNextState", &AI::CheckNextState);
  m.DelayedCall("MuzzleFlashFalse", &AI::MuzzleFlashFalse);
  m.DelayedCall("PlayDeadClip", &AI::PlayDeadClip);
}

// Hands the fields to the visitor under string names, those of the base class first. The strings
// copy the members' spelling, lastTraget included, so correcting one here changes the name the
// visitor sees.
void AI::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("aiState", aiState);
  v("currentAIState", currentAIState);
  v("health", health);
  v("isAlive", isAlive);
  v("morale", morale);
  v("flashEffectTime", flashEffectTime);
  v("debugTrace", debugTrace);
  v("smoothSpeed", smoothSpeed);
  v("anim", anim);
  v("sensor", sensor);
  v("agent", agent);
  v("target", target);
  v("lastTraget", lastTraget);
  v("shouldMove", shouldMove);
  v("wanderRadius", wanderRadius);
  v("wanderPoint", wanderPoint);
  v("checkRadius", checkRadius);
  v("swatLayer", swatLayer);
  v("obstructionMask", obstructionMask);
  v("doors", doors);
  v("nearestDoor", nearestDoor);
  v("positive", positive);
  v("canUseNormalNavMesh", canUseNormalNavMesh);
  v("hasCoverPosition", hasCoverPosition);
  v("coverPosition", coverPosition);
  v("isAtCoverPosition", isAtCoverPosition);
  v("isInCover", isInCover);
  v("seenInCover", seenInCover);
  v("seenAlready", seenAlready);
  v("hasTarget", hasTarget);
  v("pos", pos);
  v("rot", rot);
  v("startPos", startPos);
  v("startRot", startRot);
  v("TimeAfterLeaveCover", TimeAfterLeaveCover);
  v("TimeAfterLeaveAim", TimeAfterLeaveAim);
  v("TimeAfterLeaveShoot", TimeAfterLeaveShoot);
  v("coverTimer", coverTimer);
  v("aimTimer", aimTimer);
  v("shootTimer", shootTimer);
  v("weapon", weapon);
  v("pickUpGun", pickUpGun);
  v("noOfBullets", noOfBullets);
  v("currentBullets", currentBullets);
  v("reloadCompleted", reloadCompleted);
  v("spreadX", spreadX);
  v("spreadY", spreadY);
  v("bulletPoint", bulletPoint);
  v("shootableMask", shootableMask);
  v("minDamage", minDamage);
  v("maxDamage", maxDamage);
  v("weaponRangeMin", weaponRangeMin);
  v("weaponRangeMax", weaponRangeMax);
  v("distanceCurve", distanceCurve);
  v("muzzleFlash", muzzleFlash);
  v("gunAudioSource", gunAudioSource);
  v("gunAudioClip", gunAudioClip);
  v("gunVolume", gunVolume);
  v("woodDecal", woodDecal);
  v("audioSource", audioSource);
  v("footStepAudioSource", footStepAudioSource);
  v("deadClips", deadClips);
  v("footStepClips", footStepClips);
  v("hostileInteraction", hostileInteraction);
  v("report", report);
  v("playSurrenderAnim", playSurrenderAnim);
  v("playArrestedAnim", playArrestedAnim);
}

// ---- creation and the frame ----

void AI::Awake() {
  // The level sets the magazine; its capacity is what it holds at creation.
  currentBullets = noOfBullets;
  // checkCollider is not among the fields Visit lists, so its slots get a defined empty value
  // here.
  checkCollider.fill(nullptr);
  wanderPoint = GetRandomPoint();
}

void AI::Start() {
  rpc::CheckHasView(*this, "it cannot change state, fight or be arrested");
  // A negative reach or scatter from the level would turn the tests and the shot inside out.
  if (checkRadius < 0.f || wanderRadius < 0.f || spreadX < 0.f || spreadY < 0.f) {
    // Logged before the values are corrected, so the message shows the numbers the level really
    // holds.
    log::Warn("AI on \"{}\": checkRadius ({}), wanderRadius ({}), spreadX ({}) and spreadY ({}) must be 0 or more; "
              "the negative ones are held at 0.",
              gameObject().path(), checkRadius, wanderRadius, spreadX, spreadY);
    // The loop goes over pointers so that the members themselves are changed. A spreadX of -0.2
    // becomes 0, while a wanderRadius of 10 stays 10.
    for (float* f : {&checkRadius, &wanderRadius, &spreadX, &spreadY}) *f = std::max(*f, 0.f);
  }
  // The subscription is what brings OnMasterClientSwitched to this object. With no network service
  // there is nothing to subscribe to, and the member is left as it was.
  if (auto* s = service()) subscription_ = s->AddCallbacks(*this);
}

net::NetworkView* AI::view() const { return gameObject().GetComponent<net::NetworkView>(); }

// Without a network service the answer is false, so the entry actions in CheckCurrentState are not
// sent at all in that case.
bool AI::IsMaster() const {
  const auto* s = service();
  return s && s->IsMasterClient();
}

GameManager* AI::manager() const { return GameManager::instance(world()); }

// Gives 0 when the object has no view. The receivers of the state calls that carry this id leave
// the parameter unnamed, so it has no influence on the state chosen.
int32_t AI::OwnViewId() const {
  const auto* v = view();
  return v ? v->viewId() : 0;
}

// Looks at each entry instead of only testing whether the list is empty, because an entry can be a
// handle that no longer refers to an object.
bool AI::SeesSomeone() const {
  if (!sensor) return false;
  for (const auto& o : sensor->detected())
    if (o) return true;
  return false;
}

SceneObject* AI::NearestSeen() const { return sensor ? sensor->Nearest() : nullptr; }

// Runs on every client, and the handlers read that client's own sensor and timers, so two clients
// may ask for different states in the same frame. CheckCurrentState comes last so that it sees
// whatever the handler's calls have already applied.
void AI::Update() {
  if (!isAlive) return;
  if (anim) {
    // With no agent both inputs go to 0, so the walk animation does not hang on an old value. A
    // velocity.x of 0.5 gives an hInput of 3.5.
    const glm::vec3 velocity = agent ? agent->velocity() : glm::vec3(0.f);
    anim->SetFloat("hInput", velocity.x * 7.f);
    anim->SetFloat("vInput", velocity.z * 7.f);
  }
  // Overwritten only while someone is in view, so target keeps the last one seen. The
  // returning-fire branch of ShootHandler depends on this to know where to turn.
  if (SceneObject* seen = NearestSeen()) target = seen;
  switch (aiState) {
    case AiState::startState: StartStateHandler(); break;
    case AiState::idle: IdleHandler(); break;
    case AiState::goToCover: GoToCoverHandler(); break;
    case AiState::cover: CoverHandler(); break;
    case AiState::aim: AimHandler(); break;
    case AiState::shoot: ShootHandler(); break;
    case AiState::reload: ReloadHandler(); break;
    // Nothing happens per frame here. A stun is ended by the delayed CheckNextState, and a hostile
    // that has given up waits for a state call from outside the handlers.
    case AiState::surrender:
    case AiState::arrested:
    case AiState::flashed: break;
  }
  CheckCurrentState();
}

// ---- the handlers, transitions in the order they are tested ----

void AI::StartStateHandler() {
  // Stays here until the first sighting. With a cover position the hostile runs there before it
  // fights; without one it starts shooting at once.
  if (!SeesSomeone()) return;
  if (hasCoverPosition)
    GoToCoverStateRPC();
  else
    ShootStateRPC();
}

void AI::IdleHandler() {
  if (SeesSomeone()) ShootStateRPC();
}

void AI::GoToCoverHandler() {
  // Set directly on this copy's animator and not sent: each client restores the bool for itself
  // whenever something has cleared it, at no cost in network calls.
  if (anim && !anim->GetBool("sprint")) anim->SetBool("sprint", true);
  // The goal is given again each frame, so the run follows a cover object that moves.
  if (coverPosition && agent) agent->SetDestination(coverPosition->transform().position());
  if (isAtCoverPosition) CoverStateRPC();
  if (SceneObject* seen = NearestSeen()) LookAtTarget(seen->transform().position());
}

// The tests stand in order of urgency, and a return ends the decision for this frame: an empty
// magazine, then an earlier discovery, then a sighting, then the timer. With 3 bullets left, a
// discovered hostile still goes to shoot, while an undiscovered one with nobody in view goes on to
// reload.
void AI::CoverHandler() {
  if (noOfBullets <= 0.f) {
    ReloadStateRPC();
    return;
  }
  // Once discovered, the hostile gains nothing by hiding, so it goes straight back to the fight
  // without waiting for a new sighting.
  if (seenInCover) {
    ShootStateRPC();
    return;
  }
  if (SeesSomeone()) {
    // Only once the cover clip has it crouched behind its cover does a sighting count.
    if (isInCover) {
      SeenInCoverTrueRPC();
      ShootStateRPC();
    }
    // Returns even when the sighting did not count yet, so the timer below stands still while
    // someone is in view.
    return;
  }
  // Six bullets are enough to wait and then peek out; with five or fewer it uses the quiet moment
  // to reload.
  if (noOfBullets > 5.f) {
    coverTimer += world().time().deltaTime;
    if (coverTimer >= TimeAfterLeaveCover) {
      // Cleared as soon as the call is sent. Otherwise the limit would still be exceeded in the
      // next frame, and the call would go out again until the new state arrives.
      coverTimer = 0.f;
      AimStateRPC();
    }
    return;
  }
  coverTimer = 0.f;
  ReloadStateRPC();
}

void AI::AimHandler() {
  // Each copy counts its own time in the open. The entry actions reset the timer on the receiving
  // copies, so a new peek begins with the full TimeAfterLeaveAim.
  aimTimer += world().time().deltaTime;
  if (aimTimer >= TimeAfterLeaveAim) {
    aimTimer = 0.f;
    CoverStateRPC();
  }
  // Sent after the time limit's call, so a sighting in the same frame wins.
  if (SeesSomeone()) ShootStateRPC();
}

// Chooses one of four ways to fight, tested in this order: returning fire, discovered in cover,
// undiscovered in cover, and no cover at all. The empty-magazine test above them does not return,
// so one of the four still runs in that frame and keeps the turning and the animation up to date.
void AI::ShootHandler() {
  if (noOfBullets <= 0.f) {
    shootTimer = 0.f;
    // An undiscovered hostile ducks first, and CoverHandler then finds the empty magazine and
    // sends the reload. A discovered one, or one without cover, reloads where it stands.
    if (hasCoverPosition && !seenInCover)
      CoverStateRPC();
    else
      ReloadStateRPC();
  }
  // Only one client decides the walk, so the copies do not each pick a point of their own. A
  // hostile with a cover position does not wander.
  if (IsMaster() && !hasCoverPosition && shouldMove) Wander();
  SceneObject* seen = NearestSeen();
  if (hasTarget) {  // returning fire after a hit from out of sight
    // Turns to the remembered target even when nobody is in view, but the fire animations below
    // start only on a present sighting.
    if (target) LookAtTarget(target->transform().position());
    if (seen)
      FireAnimations(false);
    else
      HoldFireAnimations();
    return;
  }
  if (hasCoverPosition && seenInCover) {  // discovered, fighting from cover
    if (!seen) {
      HoldFireAnimations();
      return;
    }
    FireAnimations(true);
    FaceTarget(*seen);
    return;
  }
  // This branch calls neither FireAnimations nor HoldFireAnimations, so the firing layer stays as
  // the entry actions left it for the whole of this short appearance.
  if (hasCoverPosition) {  // undiscovered: pops out, then back behind cover
    shootTimer += world().time().deltaTime;
    if (shootTimer >= TimeAfterLeaveShoot) {
      shootTimer = 0.f;
      CoverStateRPC();
    }
    if (seen) LookAtTarget(seen->transform().position());
    return;
  }
  if (seen) {
    FaceTarget(*seen);
    // Remembered for the frames after sight is lost, where the hostile keeps facing this object.
    lastTraget = seen;
    FireAnimations(false);
    return;
  }
  // Uses the object's position at this moment, not the place where it was last seen, so the
  // hostile goes on tracking it while it holds its fire.
  if (lastTraget) LookAtInstantly(lastTraget->transform().position());
  HoldFireAnimations();
}

// Waits for reloadCompleted and does nothing else but turn until it is set. Sending
// ReloadCompletedFalseRPC at the end is essential: with the flag left on, the next reload would
// finish in its first frame.
void AI::ReloadHandler() {
  if (reloadCompleted) {
    if (SeesSomeone())
      ShootStateRPC();
    else if (hasCoverPosition)
      CoverStateRPC();
    AnimSetFalseRPC();
    ReloadCompletedFalseRPC();
    return;
  }
  // A hostile that has not been in a fight yet keeps its direction while reloading; one with
  // seenAlready set keeps its eyes on the nearest target.
  if (seenAlready)
    if (SceneObject* seen = NearestSeen()) LookAtTarget(seen->transform().position());
}

// The shoot branches' calls would otherwise go out every frame from every client; the
// receivers only assign, so a call whose value this copy already holds changes nothing for
// anyone and is left out. A value another client overwrote is sent again the next frame.
bool AI::AnimBool(std::string_view name) const { return anim && anim->GetBool(name); }

// Reads 0 when there is no animator, the same as a lowered firing layer.
float AI::Layer1Weight() const { return anim ? anim->GetLayerWeight(kFiringLayer) : 0.f; }

// Sends only what is missing: with "shoot" already on and the layer at 0, just the layer call goes
// out. shootFirst sets which of the two calls leaves first when both are needed.
void AI::FireAnimations(bool shootFirst) {
  if (!anim) return;
  const bool needShoot = !AnimBool("shoot");
  // Read before either call is sent, so that a call applied at once cannot change the second test.
  // The exact comparison works because AnimLayer0Network and AnimLayer1Network set the weight to
  // exactly 0 or 1.
  const bool needLayer = Layer1Weight() != 1.f;
  if (shootFirst && needShoot) ShootAnimRPC();
  if (needLayer) AnimLayer1RPC();
  if (!shootFirst && needShoot) ShootAnimRPC();
}

// The reverse of FireAnimations, with the layer lowered first and the bool cleared second. When
// both are already off nothing is sent, so it may be called every frame.
void AI::HoldFireAnimations() {
  if (!anim) return;
  if (Layer1Weight() != 0.f) AnimLayer0RPC();
  if (AnimBool("shoot")) ShootFalseRPC();
}

// ---- entry actions, master client only ----

void AI::CheckCurrentState() {
  // currentAIState catches up only through the ChangeCurrentStateRPC at the end. A path that left
  // this method early after this point would have the entry actions sent again each frame, and for
  // an arrest the mission counters would move again each time.
  if (aiState == currentAIState || !IsMaster()) return;
  Trace("entry");
  SprintAnimRPC();
  IdleFalseRPC();
  AnimLayer0RPC();
  // Clears nine bools at once, so it has to come before the switch; sent afterwards it would wipe
  // the very bool the new state has just set, such as "cover".
  AnimSetFalseRPC();
  AimTimer0RPC();
  ShootTimer0RPC();
  CoverTimer0RPC();
  switch (aiState) {
    case AiState::goToCover:
      // Sent a second time because AnimSetFalseRPC above has cleared "sprint" in between.
      SprintAnimRPC();
      ShootAnimRPC();
      AnimLayer1RPC();
      break;
    case AiState::cover:
      // The agent is switched off before the pose is set, since an enabled agent steers the
      // transform itself and would pull the hostile off its start position.
      NavMeshAgentDisableRPC();
      CoverAnimRPC();
      // Only the master places the start pose; the other copies stay where their agent left them.
      transform().SetLocalPosition(startPos);
      transform().SetLocalEulerAngles(startRot);
      break;
    case AiState::aim: AimAnimRPC(); break;
    case AiState::shoot:
      IdleTrueRPC();
      // Both cases mark the hostile as seen. Only one without cover gets WalkSpeedRPC, which
      // releases the agent a reload may have stopped so that it can wander during the fight.
      if (hasCoverPosition) {
        SeenAlreadyTrueRPC();
      } else {
        SprintAnimRPC();
        SeenAlreadyTrueRPC();
        WalkSpeedRPC();
      }
      AnimLayer1RPC();
      break;
    case AiState::reload: ReloadAnimRPC(); break;
    case AiState::surrender:
      FlashFalseRPC();
      GunInteractionRPC();
      SurrenderAnimRPC();
      break;
    case AiState::arrested:
      // The master changes its own counters and then sends the totals. With 5 enemies and no
      // arrests, the counters become 4 and 1. Die relies on this step and does not take an
      // arrested hostile off again.
      if (GameManager* gm = manager()) {
        gm->noOfEnemies -= 1;
        gm->hostilesArrested += 1;
        SyncHostileCountRPC();
        SyncArrestedCountRPC();
      }
      ReportArrestRPC();
      // The cover entry may have disabled the agent, so the stop is sent only if the master's
      // agent is still enabled.
      if (agent && agent->isActiveAndEnabled()) NavMeshAgentStopRPC();
      ArrestedAnimRPC();
      break;
    case AiState::idle:
      // Marks the hostile as discovered, so a later spell in cover leads straight to shooting.
      SeenInCoverTrueRPC();
      FlashFalseRPC();
      IdleTrueRPC();
      break;
    case AiState::flashed:
      IdleFalseRPC();
      FlashAnimRPC();
      if (agent && agent->isActiveAndEnabled()) NavMeshAgentStopRPC();
      // Only the master reaches this line, so the timer exists on one client alone.
      // OnMasterClientSwitched starts it anew when the role moves.
      Invoke("CheckNextState", flashEffectTime);
      break;
    case AiState::startState: break;
  }
  ChangeCurrentStateRPC();
}

void AI::OnMasterClientSwitched(const net::MemberInfo& newMaster) {
  // The flash timer lived on the old master; the new one runs a full stun again.
  const auto* s = service();
  // Every client may hear of the switch, but only the one that has become master goes on, and only
  // for a living hostile.
  if (!s || newMaster.actor != s->localActor() || !isAlive) return;
  // currentAIState is tested because it shows that the flash entry was completed. If it was not,
  // CheckCurrentState on the new master performs the entry and starts the timer itself. The
  // IsInvoking test prevents a second timer beside a running one.
  if (currentAIState == AiState::flashed && !IsInvoking("CheckNextState")) Invoke("CheckNextState", flashEffectTime);
}

// ---- the state calls ----

void AI::SetState(AiState next, const char* call) {
  // Outcomes are final on every client: surrender only gives way to arrest, an arrest and a
  // death to nothing. Calls from two clients may arrive in either order; this keeps them equal.
  if (!isAlive || aiState == AiState::arrested) return;
  // A flash call that arrives after a surrender is dropped here. Surrender followed by arrest and
  // arrest followed by surrender both end as arrested.
  if (aiState == AiState::surrender && next != AiState::arrested) return;
  if (debugTrace && next != aiState)
    log::Warn("ai_debug \"{}\": {} -> {} ({})", gameObject().path(), StateName(aiState), StateName(next), call);
  // Only the wish is recorded. Animation, agent and counters follow when CheckCurrentState notices
  // the difference.
  aiState = next;
}

void AI::Trace(const char* what) const {
  if (debugTrace)
    log::Warn("ai_debug \"{}\": {} of {} (current {})", gameObject().path(), what, StateName(aiState),
              StateName(currentAIState));
}

// In the pairs below the first method sends and the second only passes a fixed state to SetState.
// A handler may send the same call for several frames until it takes effect; repeats assign the
// same value and do no harm.
void AI::GoToCoverStateRPC() { rpc::Send<BL_CALL(AI, GoToCoverStateNetwork)>(view(), OwnViewId()); }
void AI::GoToCoverStateNetwork(int32_t) { SetState(AiState::goToCover, "GoToCoverStateNetwork"); }
void AI::CoverStateRPC() { rpc::Send<BL_CALL(AI, CoverStateNetwork)>(view(), OwnViewId()); }
void AI::CoverStateNetwork(int32_t) { SetState(AiState::cover, "CoverStateNetwork"); }
void AI::AimStateRPC() { rpc::Send<BL_CALL(AI, AimStateNetwork)>(view(), OwnViewId()); }
void AI::AimStateNetwork(int32_t) { SetState(AiState::aim, "AimStateNetwork"); }
void AI::ShootStateRPC() { rpc::Send<BL_CALL(AI, ShootStateNetwork)>(view(), OwnViewId()); }
void AI::ShootStateNetwork(int32_t) { SetState(AiState::shoot, "ShootStateNetwork"); }
void AI::ReloadStateRPC() { rpc::Send<BL_CALL(AI, ReloadStateNetwork)>(view()); }
void AI::ReloadStateNetwork() { SetState(AiState::reload, "ReloadStateNetwork"); }
void AI::IdleStateRPC() { rpc::Send<BL_CALL(AI, IdleStateNetwork)>(view()); }
void AI::IdleStateNetwork() { SetState(AiState::idle, "IdleStateNetwork"); }
void AI::SurrenderStateRPC() { rpc::Send<BL_CALL(AI, SurrenderStateNetwork)>(view()); }
void AI::SurrenderStateNetwork() { SetState(AiState::surrender, "SurrenderStateNetwork"); }
void AI::ArrestStateRPC() { rpc::Send<BL_CALL(AI, ArrestStateNetwork)>(view()); }
void AI::ArrestStateNetwork() { SetState(AiState::arrested, "ArrestStateNetwork"); }

void AI::FlashedStateRPC(int32_t effectTime) {
  flashEffectTime = static_cast<float>(effectTime);
  rpc::Send<BL_CALL(AI, FlashedStateNetwork)>(view());
}
void AI::FlashedStateNetwork() { SetState(AiState::flashed, "FlashedStateNetwork"); }

void AI::ChangeCurrentStateRPC() { rpc::Send<BL_CALL(AI, ChangeCurrentStateNetwork)>(view()); }
void AI::ChangeCurrentStateNetwork() { currentAIState = aiState; }

void AI::CheckNextState() {
  // A master that handed the role over while the timer ran leaves the end to the new one.
  if (IsMaster()) CheckNextStateRPC();
}

void AI::CheckNextStateRPC() { rpc::Send<BL_CALL(AI, CheckNextStateNetwork)>(view()); }

void AI::CheckNextStateNetwork() {
  // SetState would refuse the shoot call after a surrender or an arrest, but the other calls below
  // would still alter the flags and the animation of a hostile that has given up.
  if (aiState == AiState::surrender || aiState == AiState::arrested) return;
  SeenInCoverTrueRPC();
  FlashFalseRPC();
  IdleTrueRPC();
  ShootStateRPC();
}

// ---- animation parameters ----

void AI::SprintAnimRPC() { rpc::Send<BL_CALL(AI, SprintAnimNetwork)>(view()); }
// The receivers in this section act on their own copy's animator only, and without an animator
// they do nothing. They set fixed values, so a repeated call changes nothing.
void AI::SprintAnimNetwork() {
  if (anim) anim->SetBool("sprint", true);
}
void AI::ShootAnimRPC() { rpc::Send<BL_CALL(AI, ShootAnimNetwork)>(view()); }
void AI::ShootAnimNetwork() {
  if (anim) anim->SetBool("shoot", true);
}
void AI::ShootFalseRPC() { rpc::Send<BL_CALL(AI, ShootFalseNetwork)>(view()); }
void AI::ShootFalseNetwork() {
  if (anim) anim->SetBool("shoot", false);
}
void AI::AimAnimRPC() { rpc::Send<BL_CALL(AI, AimAnimNetwork)>(view()); }
void AI::AimAnimNetwork() {
  if (anim) anim->SetBool("aim", true);
}
void AI::CoverAnimRPC() { rpc::Send<BL_CALL(AI, CoverAnimNetwork)>(view()); }
void AI::CoverAnimNetwork() {
  if (anim) anim->SetBool("cover", true);
}
void AI::ReloadAnimRPC() { rpc::Send<BL_CALL(AI, ReloadAnimNetwork)>(view()); }
void AI::ReloadAnimNetwork() {
  // The agent is halted along with the clip, so the hostile does not slide along its path while
  // reloading. Off the mesh there is no path to halt.
  if (agent && agent->isOnNavMesh()) agent->isStopped = true;
  if (anim) anim->SetBool("reload", true);
}
void AI::IdleTrueRPC() { rpc::Send<BL_CALL(AI, IdleTrueNetwork)>(view()); }
void AI::IdleTrueNetwork() {
  if (anim) anim->SetBool("idle", true);
}
void AI::IdleFalseRPC() { rpc::Send<BL_CALL(AI, IdleFalseNetwork)>(view()); }
void AI::IdleFalseNetwork() {
  if (anim) anim->SetBool("idle", false);
}
void AI::FlashAnimRPC() { rpc::Send<BL_CALL(AI, FlashAnimNetwork)>(view()); }
void AI::FlashAnimNetwork() {
  if (anim) anim->SetBool("flashed", true);
}
void AI::FlashFalseRPC() { rpc::Send<BL_CALL(AI, FlashFalseNetwork)>(view()); }
void AI::FlashFalseNetwork() {
  if (anim) anim->SetBool("flashed", false);
}
void AI::FlashAnimFalse() { FlashFalseRPC(); }
void AI::SurrenderAnimRPC() { rpc::Send<BL_CALL(AI, SurrenderAnimNetwork)>(view()); }
void AI::SurrenderAnimNetwork() {
  if (anim) anim->SetBool("surrender", true);
}
void AI::ArrestedAnimRPC() { rpc::Send<BL_CALL(AI, ArrestedAnimNetwork)>(view()); }
// "arrested" is missing from kClearedBools, so AnimSetFalseNetwork leaves it on once it is set.
void AI::ArrestedAnimNetwork() {
  if (anim) anim->SetBool("arrested", true);
}
void AI::AnimLayer0RPC() { rpc::Send<BL_CALL(AI, AnimLayer0Network)>(view()); }
// Touches the weight of the layer and not the "shoot" bool, which is why HoldFireAnimations has to
// deal with both.
void AI::AnimLayer0Network() {
  if (anim) anim->SetLayerWeight(kFiringLayer, 0.f);
}
void AI::AnimLayer1RPC() { rpc::Send<BL_CALL(AI, AnimLayer1Network)>(view()); }
void AI::AnimLayer1Network() {
  if (anim) anim->SetLayerWeight(kFiringLayer, 1.f);
}
void AI::AnimSetFalseRPC() { rpc::Send<BL_CALL(AI, AnimSetFalseNetwork)>(view()); }
void AI::AnimSetFalseNetwork() {
  if (!anim) return;
  for (std::string_view name : kClearedBools) anim->SetBool(name, false);
}

// ---- flags, timers and the agent ----

void AI::AimTimer0RPC() { rpc::Send<BL_CALL(AI, AimTimer0Network)>(view()); }
// Each copy counts its timers for itself, so a new state has to reset them by a call and not just
// on the master.
void AI::AimTimer0Network() { aimTimer = 0.f; }
void AI::CoverTimer0RPC() { rpc::Send<BL_CALL(AI, CoverTimer0Network)>(view()); }
void AI::CoverTimer0Network() { coverTimer = 0.f; }
void AI::ShootTimer0RPC() { rpc::Send<BL_CALL(AI, ShootTimer0Network)>(view()); }
void AI::ShootTimer0Network() { shootTimer = 0.f; }
void AI::SeenAlreadyTrueRPC() { rpc::Send<BL_CALL(AI, SeenAlreadyTrueNetwork)>(view()); }
// DeclareMethods binds a call that sets seenAlready, and likewise seenInCover, hasTarget and
// isAtCoverPosition, but no remote call that clears them. isInCover has both, since it follows the
// cover clip.
void AI::SeenAlreadyTrueNetwork() { seenAlready = true; }
void AI::SeenInCoverTrueRPC() { rpc::Send<BL_CALL(AI, SeenInCoverTrueNetwork)>(view()); }
void AI::SeenInCoverTrueNetwork() { seenInCover = true; }
void AI::HasTargetTrueRPC() { rpc::Send<BL_CALL(AI, HasTargetTrueNetwork)>(view()); }
void AI::HasTargetTrueNetwork() { hasTarget = true; }
void AI::IsInCoverTrueRPC() { rpc::Send<BL_CALL(AI, IsInCoverTrueNetwork)>(view()); }
void AI::IsInCoverTrueNetwork() { isInCover = true; }
void AI::IsInCoverFalseRPC() { rpc::Send<BL_CALL(AI, IsInCoverFalseNetwork)>(view()); }
void AI::IsInCoverFalseNetwork() { isInCover = false; }
void AI::IsAtCoverTrueRPC() { rpc::Send<BL_CALL(AI, IsAtCoverTrueNetwork)>(view()); }
void AI::IsAtCoverTrueNetwork() { isAtCoverPosition = true; }
void AI::PlaySurrenderBoolFalseRPC() { rpc::Send<BL_CALL(AI, PlaySurrenderBoolFalseNetwork)>(view()); }
void AI::PlaySurrenderBoolFalseNetwork() { playSurrenderAnim = false; }
void AI::PlayArrestedBoolFalseRPC() { rpc::Send<BL_CALL(AI, PlayArrestedBoolFalseNetwork)>(view()); }
void AI::PlayArrestedBoolFalseNetwork() { playArrestedAnim = false; }
// Assigned on this copy only; no call is sent to the others.
void AI::CanUseNavMeshTrue() { canUseNormalNavMesh = true; }

void AI::NavMeshAgentDisableRPC() { rpc::Send<BL_CALL(AI, NavMeshAgentDisableNetwork)>(view()); }
void AI::NavMeshAgentDisableNetwork() {
  if (agent) agent->SetEnabled(false);
}
void AI::NavMeshAgentStopRPC() { rpc::Send<BL_CALL(AI, NavMeshAgentStopNetwork)>(view()); }
void AI::NavMeshAgentStopNetwork() {
  if (agent) agent->isStopped = true;
}
void AI::WalkSpeedRPC() { rpc::Send<BL_CALL(AI, WalkSpeedNetwork)>(view()); }
// Undoes a stop made by a reload, a stun or an arrest. A stopping distance of 0 lets the agent
// walk right up to its goal instead of halting short of it.
void AI::WalkSpeedNetwork() {
  if (!agent) return;
  agent->isStopped = false;
  agent->stoppingDistance = 0.f;
  agent->speed = 1.f;
}

}  // namespace bl
