/*
 * Turns what happens to a hostile into state calls, morale loss and, in the end, death. Trigger
 * contacts bring shouts, gunshots and cover markers, while TakeDamage brings bullets; both reach
 * the state machine only by its state calls. Die drops the weapon, opens the report and ends all
 * further state changes through isAlive. The mission counters in GameManager are changed by the
 * master alone, which then sends the new totals.
 */
#include "ai/AI.h"

#include "ai/GiveCoverPosition.h"
#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "core/Tags.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "world/PickUpGun.h"

namespace bl {

namespace {
constexpr float kSurrenderMorale = 0.25f;
bool Neutralised(AiState s) { return s == AiState::surrender || s == AiState::arrested; }
bool OutOfTheFight(AiState s) { return Neutralised(s) || s == AiState::flashed; }
}  // namespace

// ---- the trigger contacts: shouts, gunshots, cover ----

void AI::OnTriggerEnter(Collider& other) {
  if (!isAlive) return;
  SceneObject& o = other.gameObject();
  if (o.CompareTag(tags::kWarnAudioCollider)) {
    if (IsTargeted()) ReduceMoraleRPC();
    // A stunned hostile gives up on any shout; otherwise this client's own morale decides.
    if (aiState == AiState::flashed)
      SurrenderStateRPC();
    else if (!Neutralised(aiState) && morale <= kSurrenderMorale)
      SurrenderStateRPC();
  } else if (o.CompareTag(tags::kAudioCollider)) {
    if (OutOfTheFight(aiState) || !IsTargeted()) return;
    // A gunshot wears morale down but does not itself ask for surrender; that is left to a shout.
    // A hostile with someone in view answers by fighting.
    ReduceMoraleRPC();
    if (SeesSomeone()) ShootStateRPC();
  } else if (o.CompareTag(tags::kGetCover)) {
    if (const auto* giver = o.GetComponent<GiveCoverPosition>(); giver && giver->coverObject)
      TakeCover(*giver->coverObject);
  }
}

// ---- morale ----

void AI::ReduceMoraleRPC() { rpc::Send<BL_CALL(AI, ReduceMoraleNetwork)>(view()); }
// Each receiving copy draws its own loss, so morale can differ a little between clients.
void AI::ReduceMoraleNetwork() { morale -= world().random().Range(0.075f, 0.15f); }
void AI::ReduceMoraleWarnRPC() { rpc::Send<BL_CALL(AI, ReduceMoraleWarnNetwork)>(view()); }
void AI::ReduceMoraleWarnNetwork() { morale -= 0.05f; }

// ---- the interactables it hands out ----

void AI::CanInteractTrueRPC() { rpc::Send<BL_CALL(AI, CanInteractTrueNetwork)>(view()); }
void AI::CanInteractTrueNetwork() {
  if (!hostileInteraction) return;
  hostileInteraction->canInteract = true;
  hostileInteraction->canStartArrest = true;
}

void AI::GunInteractionRPC() { rpc::Send<BL_CALL(AI, GunInteractionNetwork)>(view()); }
void AI::GunInteractionNetwork() {
  if (pickUpGun) pickUpGun->canInteract = true;
}

void AI::ReportArrestRPC() { rpc::Send<BL_CALL(AI, ReportArrestNetwork)>(view()); }
void AI::ReportArrestNetwork() { OpenReport(); }

void AI::OpenReport() {
  if (!report) return;
  if (auto* box = report->gameObject().GetComponent<BoxCollider>()) box->SetEnabled(true);
  report->canInteract = true;
}

// ---- damage and death ----

void AI::TakeDamageRPC(float damage) { rpc::Send<BL_CALL(AI, TakeDamage)>(view(), damage); }

void AI::TakeDamage(float damage) {
  // Bullets can still arrive after the death, and without this test each would run Die and move
  // the counters again.
  if (!isAlive) return;
  health -= damage;
  // Hit from out of sight: it is discovered and fires back at whoever it last saw.
  if (!OutOfTheFight(aiState) && !SeesSomeone()) {
    SeenInCoverTrueRPC();
    HasTargetTrueRPC();
    if (IsMaster()) ShootAnimRPC();
    ShootStateRPC();
  }
  // Exactly 0 counts as dead: 30 health less 30 damage goes on to Die, less 29 returns here.
  if (health > 0.f) return;
  Die();
}

void AI::Die() {
  const bool unauthorised = Neutralised(aiState);
  if (IsMaster()) {
    if (GameManager* gm = manager()) {
      // An arrest has already taken this hostile off the count. Of 5 enemies, an arrest leaves 4
      // and a later death keeps 4; one that had only surrendered is still counted and comes off
      // here.
      if (aiState != AiState::arrested) gm->noOfEnemies -= 1;
      gm->hostilesKilled += 1;
      SyncHostileCountRPC();
      SyncHostileKilledRPC();
    }
  }
  if (weapon) {
    GameManager* gm = manager();
    if (gm && gm->weaponHolder) weapon->transform().SetParent(&gm->weaponHolder->transform(), true);
    if (auto* body = weapon->GetComponent<Rigidbody>()) {
      body->SetKinematic(false);
      body->useGravity = true;
    }
  }
  if (pickUpGun) pickUpGun->canInteract = true;
  if (unauthorised) {
    if (IsMaster())
      if (GameManager* gm = manager()) {
        gm->unAuthorizedForce += 1;
        SyncUnAuthorizedCountRPC();
      }
    if (report) report->isUnauthorized = true;
  }
  OpenReport();
  // From here on Update and SetState return at once, so a late state call cannot bring the hostile
  // back.
  isAlive = false;
  if (agent && agent->isActiveAndEnabled()) agent->isStopped = true;
  AnimSetFalseRPC();
  AnimLayer0RPC();
  // "dead" is not among the bools AnimSetFalseNetwork clears, so it holds whichever is applied
  // first.
  if (anim) anim->SetBool("dead", true);
  Invoke("PlayDeadClip", 0.25f);
  if (debugTrace) Trace("death");
}

void AI::PlayDeadClip() {
  if (!audioSource || deadClips.empty()) return;
  const auto i = static_cast<size_t>(world().random().Range(0, static_cast<int>(deadClips.size())));
  audioSource->PlayOneShot(deadClips[i], 1.f);
}

// ---- the mission counters, as absolute values to the other clients ----

void AI::SyncHostileCountRPC() {
  // Sends the total and not a step, so a call applied twice leaves the same number.
  if (GameManager* gm = manager()) rpc::Send<BL_CALL(AI, SyncHostileCountNetwork)>(view(), gm->noOfEnemies);
}
void AI::SyncHostileCountNetwork(int32_t value) {
  if (GameManager* gm = manager()) gm->noOfEnemies = value;
}
void AI::SyncHostileKilledRPC() {
  if (GameManager* gm = manager()) rpc::Send<BL_CALL(AI, SyncHostileKilledNetwork)>(view(), gm->hostilesKilled);
}
void AI::SyncHostileKilledNetwork(int32_t value) {
  if (GameManager* gm = manager()) gm->hostilesKilled = value;
}
void AI::SyncUnAuthorizedCountRPC() {
  if (GameManager* gm = manager())
    rpc::Send<BL_CALL(AI, SyncUnAuthorizedCountNetwork)>(view(), gm->unAuthorizedForce);
}
void AI::SyncUnAuthorizedCountNetwork(int32_t value) {
  if (GameManager* gm = manager()) gm->unAuthorizedForce = value;
}
void AI::SyncArrestedCountRPC() {
  if (GameManager* gm = manager()) rpc::Send<BL_CALL(AI, SyncArrestedCountNetwork)>(view(), gm->hostilesArrested);
}
void AI::SyncArrestedCountNetwork(int32_t value) {
  if (GameManager* gm = manager()) gm->hostilesArrested = value;
}

}  // namespace bl
