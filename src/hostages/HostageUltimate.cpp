/*
 * Carries shouts, stuns, cuffing and shots from the client where they happen to the copies of one
 * hostage. The state calls only store hostageUltimateState through SetState; the next Update sees
 * that it differs from currentHostageUltimateState and runs the entry once, with its flag,
 * animation and timer. Morale and health are kept beside the state: low morale asks for the
 * surrender, and health used up leads to Die. RecoveryCheck brings a stunned hostage back to idle
 * unless it gave up or was cuffed meanwhile.
 */
#include "hostages/HostageUltimate.h"

#include <algorithm>
#include <cmath>

#include "core/RemoteCalls.h"
#include "hostages/HostageInteraction.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Ragdoll.h"

namespace bl {

namespace {
// At this morale or below the hostage gives up.
constexpr float kSurrenderMorale = 0.3f;
// From the default morale of 1, plain warnings leave 0.85, 0.7, 0.55, 0.4 and 0.25, so the fifth
// passes the limit of 0.3. Warnings to a stunned hostage leave 0.5 and then 0, so the second is
// enough.
constexpr float kWarnDrop = 0.15f;
constexpr float kStunnedWarnDrop = 0.5f;
}  // namespace

void HostageUltimate::DeclareMethods(MethodRegistrar<HostageUltimate>& m) {
  m.RemoteCall("TakeDamage", &HostageUltimate::TakeDamage);
  m.RemoteCall("ReduceHostageMoraleNetwork", &HostageUltimate::ReduceHostageMoraleNetwork);
  m.RemoteCall("HostageUltimateSurrenderStateNetwork", &HostageUltimate::HostageUltimateSurrenderStateNetwork);
  m.RemoteCall("HostageUltimateArrestStateNetwork", &HostageUltimate::HostageUltimateArrestStateNetwork);
  m.RemoteCall("HostageUltimateFlashedStateNetwork", &HostageUltimate::HostageUltimateFlashedStateNetwork);
  m.RemoteCall("HostageUltimateIdleStateNetwork", &HostageUltimate::HostageUltimateIdleStateNetwork);
  m.RemoteCall("CanInteractHostageTrueNetwork", &HostageUltimate::CanInteractHostageTrueNetwork);
  m.AnimationEvent("CanInteractTrueRPC", &HostageUltimate::CanInteractTrueRPC);
  // Senders that no game code calls, there for the level's data and the console.
  constexpr MethodKinds kLevelData = MethodKind::AnimationEvent | MethodKind::Button;
  m.Method("ReduceMorale", kLevelData, &HostageUltimate::ReduceMorale);
  m.Method("HostageUltimateIdleStateRPC", kLevelData, &HostageUltimate::HostageUltimateIdleStateRPC);
  // Update passes this same string to Invoke, so the two have to be renamed together.
  m.DelayedCall("RecoveryCheck", &HostageUltimate::RecoveryCheck);
}

void HostageUltimate::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("hostageUltimateState", hostageUltimateState);
  v("currentHostageUltimateState", currentHostageUltimateState);
  v("anim", anim);
  v("audioSource", audioSource);
  v("surrender", surrender);
  v("arrested", arrested);
  v("flashed", flashed);
  v("isDead", isDead);
  v("timeAfterConsious", timeAfterConsious);
  v("health", health);
  v("ragdoll", ragdoll);
  v("ragdollBones", ragdollBones);
  v("holder", holder);
  v("bones", bones);
  v("beingHeld", beingHeld);
  v("morale", morale);
  v("hostageInteraction", hostageInteraction);
  v("aI", aI);
}

// Null both when aI is unset and when it names a component of another type; callers treat either
// as having no holder.
HostageTaker* HostageUltimate::taker() const { return dynamic_cast<HostageTaker*>(aI.get()); }

net::NetworkView* HostageUltimate::view() const { return gameObject().GetComponent<net::NetworkView>(); }

// Without a network service no client counts as master, and CanInteractTrueRPC then offers
// nothing.
bool HostageUltimate::IsMaster() const {
  const auto* s = net::NetworkService::Of(world());
  return s && s->IsMasterClient();
}

void HostageUltimate::Awake() {
  if (bones.size() != ragdollBones.size())
    log::Warn("HostageUltimate on \"{}\": {} bones but {} ragdoll bones; the ragdoll takes the pose of the first {}.",
              gameObject().path(), bones.size(), ragdollBones.size(), std::min(bones.size(), ragdollBones.size()));
}

void HostageUltimate::Start() {
  rpc::CheckHasView(*this, "it can never give up, be stunned, cuffed or hurt");
  if (aI && !taker())
    log::Error("HostageUltimate \"{}\": \"aI\" names a {}, which takes no hostage; the hostage is free.",
               gameObject().path(), aI->type().name());
  if (beingHeld && anim) anim->SetTrigger("held");
}

void HostageUltimate::Update() {
  if (isDead) return;
  if (hostageUltimateState == HostageUltimateState::idle && beingHeld) {
    // A holder that died (its object goes with it) or is stunned lets go of its shield.
    const HostageTaker* t = taker();
    // The null test has to come first, as the other two read the holder. It also frees a hostage
    // marked as held whose aI names no taker, on its first idle update.
    if (!t || t->IsDead() || t->CurrentUltimateState() == AIUltimateState::flashed) {
      beingHeld = false;
      if (anim) anim->SetTrigger("idle");
    }
  }
  // Comparing with the state of the last update makes each entry run once per change. If two calls
  // arrive between updates, only the later state is entered: a surrender followed at once by the
  // arrest sets arrested but not surrender.
  if (hostageUltimateState != HostageUltimateState::idle && hostageUltimateState != currentHostageUltimateState) {
    switch (hostageUltimateState) {
      case HostageUltimateState::flashed:
        flashed = true;
        if (anim) anim->SetBool("flashed", true);
        // The timer starts on entry only, so a further stun call during the stun does not lengthen
        // it: with the default 8 seconds, one arriving at second 5 still leaves the recovery at
        // second 8.
        Invoke("RecoveryCheck", timeAfterConsious);
        break;
      case HostageUltimateState::arrested:
        arrested = true;
        if (anim) anim->SetTrigger("arrested");
        break;
      case HostageUltimateState::surrender:
        surrender = true;
        if (anim) anim->SetTrigger("surrender");
        break;
      case HostageUltimateState::idle: break;
    }
  }
  currentHostageUltimateState = hostageUltimateState;
}

// Each client ran the same entry at the same call, so each recovers on its own timer.
void HostageUltimate::RecoveryCheck() {
  // The timer is not cancelled when the hostage gives up or is cuffed during the stun, so it still
  // fires and must leave that outcome alone. Testing the state as well as the flags covers a
  // surrender that Update has not entered yet.
  if (surrender || arrested || hostageUltimateState != HostageUltimateState::flashed) return;
  if (anim) {
    anim->SetBool("flashed", false);
    anim->SetTrigger("idle");
  }
  beingHeld = false;
  hostageUltimateState = HostageUltimateState::idle;
  flashed = false;
}

// The senders test only their own copy, which may lag behind, so a late call has to be refused
// here. A stun call that lands after the surrender is dropped, while from idle or flashed any next
// state is accepted.
void HostageUltimate::SetState(HostageUltimateState next) {
  if (isDead || hostageUltimateState == HostageUltimateState::arrested) return;
  if (hostageUltimateState == HostageUltimateState::surrender && next != HostageUltimateState::arrested) return;
  hostageUltimateState = next;
}

// ---- shouts and morale ----

void HostageUltimate::WarnCheck() {
  if (isDead) return;
  // The stun is tested before the hold, so a held hostage ignores shouts until it is stunned and
  // then loses the larger amount.
  if (flashed)
    LowerMorale(kStunnedWarnDrop);
  else if (!beingHeld)
    LowerMorale(kWarnDrop);
}

void HostageUltimate::ReduceMorale(int32_t amount) { LowerMorale(static_cast<float>(amount)); }

void HostageUltimate::LowerMorale(float amount) {
  ReduceHostageMoraleRPC(amount);
  // Leaving out the two final states keeps further warnings from sending the surrender again while
  // morale stays under the limit.
  if (morale <= kSurrenderMorale && hostageUltimateState != HostageUltimateState::surrender &&
      hostageUltimateState != HostageUltimateState::arrested)
    HostageUltimateSurrenderStateRPC();
}

void HostageUltimate::ReduceHostageMoraleRPC(float amount) {
  rpc::Send<BL_CALL(HostageUltimate, ReduceHostageMoraleNetwork)>(view(), amount);
}

void HostageUltimate::ReduceHostageMoraleNetwork(float amount) {
  // A NaN would stay in morale for good and make the comparison with kSurrenderMorale false each
  // time, so the hostage could not give up any more.
  if (!isDead && std::isfinite(amount)) morale -= amount;
}

// ---- the state calls ----

void HostageUltimate::HostageUltimateSurrenderStateRPC() {
  rpc::Send<BL_CALL(HostageUltimate, HostageUltimateSurrenderStateNetwork)>(view());
}
void HostageUltimate::HostageUltimateSurrenderStateNetwork() { SetState(HostageUltimateState::surrender); }

void HostageUltimate::HostageUltimateArrestStateRPC() {
  if (hostageUltimateState != HostageUltimateState::arrested)
    rpc::Send<BL_CALL(HostageUltimate, HostageUltimateArrestStateNetwork)>(view());
}
void HostageUltimate::HostageUltimateArrestStateNetwork() { SetState(HostageUltimateState::arrested); }

// Every client's copy of a grenade finds the hostage; a copy that is stunned already sends nothing.
void HostageUltimate::HostageUltimateFlashedStateRPC() {
  if (hostageUltimateState != HostageUltimateState::flashed)
    rpc::Send<BL_CALL(HostageUltimate, HostageUltimateFlashedStateNetwork)>(view());
}
void HostageUltimate::HostageUltimateFlashedStateNetwork() { SetState(HostageUltimateState::flashed); }

void HostageUltimate::HostageUltimateIdleStateRPC() {
  if (hostageUltimateState != HostageUltimateState::idle)
    rpc::Send<BL_CALL(HostageUltimate, HostageUltimateIdleStateNetwork)>(view());
}
void HostageUltimate::HostageUltimateIdleStateNetwork() { SetState(HostageUltimateState::idle); }

// The poses' events fire on every client; the master offers the step once: the arrest to a
// hostage who gave up, the report once the cuffing is done. A closed step stays closed.
void HostageUltimate::CanInteractTrueRPC() {
  const HostageInteraction* i = hostageInteraction.get();
  if (!IsMaster() || isDead || !i || i->canInteract) return;
  // The two offers exclude each other through surrenderReported: false allows only the arrest,
  // true only the report. The report also waits for arrested, which Update sets on entering the
  // state, so a use that did not lead to an arrest offers no report.
  const bool arrestDue = hostageUltimateState == HostageUltimateState::surrender && !i->surrenderReported;
  const bool reportDue = arrested && i->surrenderReported && !i->arrestReported;
  if (arrestDue || reportDue) rpc::Send<BL_CALL(HostageUltimate, CanInteractHostageTrueNetwork)>(view());
}

void HostageUltimate::CanInteractHostageTrueNetwork() {
  if (hostageInteraction) hostageInteraction->canInteract = true;
}

// ---- damage and death ----

void HostageUltimate::TakeDamageRPC(float damage) {
  if (!isDead) rpc::Send<BL_CALL(HostageUltimate, TakeDamage)>(view(), damage);
}

// Every client gets every hit once from the client that decided it, so every copy dies at the
// same call: a hit that does not kill changes nothing else.
void HostageUltimate::TakeDamage(float damage) {
  // A NaN has to be dropped before the subtraction, because health > 0 would then be false and the
  // hit would kill. With 100 health, a hit of 60 leaves 40 and a second one leaves -20, which ends
  // in Die.
  if (isDead || !std::isfinite(damage)) return;
  health -= damage;
  if (health > 0.f) return;
  Die();
}

void HostageUltimate::Die() {
  // Set first, so that further hits, warnings and state calls are ignored from here on. The holder
  // is alerted and the ragdoll takes its pose from the live bones before the object that carries
  // them is destroyed.
  isDead = true;
  if (beingHeld)
    if (HostageTaker* t = taker()) t->AlertAI();
  if (ragdoll) Ragdoll::TakeOver(*ragdoll, bones, ragdollBones, holder ? &holder->transform() : nullptr, glm::vec3(0.f));
  world().Destroy(gameObject());
}

}  // namespace bl
