/*
 * Runs a civilian who gives up after enough warnings, can be arrested and reported, and can be
 * killed. Methods ending in RPC send a call over the NetworkView, and their Network partners carry
 * it out on the copies that receive it. Those calls only set hostageState; Update later compares
 * it with currentState and runs the entry actions of the new state. The master client draws the
 * warning limit, judges damage and sends the outcomes, so the copies agree.
 */
#include "hostages/Hostage.h"

#include <cmath>

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "core/Tags.h"
#include "hostages/HostageInteraction.h"
#include "hostages/Report.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace bl {

namespace {
// The warnings and hits a hostage takes before giving up: 3 to 9.
constexpr int kFewestWarnings = 3;
constexpr int kMostWarnings = 9;
constexpr float kFlashTime = 8.f;
constexpr float kPleaDelay = 1.f;
}  // namespace

// Calls are found by these names. The Invoke calls below pass "NextState" and "PlayAudio" as
// strings, so a rename has to change both places.
void Hostage::DeclareMethods(MethodRegistrar<Hostage>& m) {
  m.RemoteCall("SetAValueNetwork", &Hostage::SetAValueNetwork);
  m.RemoteCall("GoToSurrenderNetwork", &Hostage::GoToSurrenderNetwork);
  m.RemoteCall("HostageSurrenderStateNetwork", &Hostage::HostageSurrenderStateNetwork);
  m.RemoteCall("HostageIdleStateNetwork", &Hostage::HostageIdleStateNetwork);
  m.RemoteCall("HostageArrestStateNetwork", &Hostage::HostageArrestStateNetwork);
  m.RemoteCall("HostageFlashedStateNetwork", &Hostage::HostageFlashedStateNetwork);
  m.RemoteCall("ReportNetwork", &Hostage::ReportNetwork);
  m.RemoteCall("HostageInteractionNetwork", &Hostage::HostageInteractionNetwork);
  m.RemoteCall("CanInteractTrueNetwork", &Hostage::CanInteractTrueNetwork);
  m.RemoteCall("TakeDamageNetwork", &Hostage::TakeDamageNetwork);
  m.RemoteCall("UpdateHealthNetwork", &Hostage::UpdateHealthNetwork);
  m.RemoteCall("SyncUnAuthorizedCountNetwork", &Hostage::SyncUnAuthorizedCountNetwork);
  m.AnimationEvent("CanInteractTrueRPC", &Hostage::CanInteractTrueRPC);
  // A stun that no device of the game sends; there for the level's data and the console.
  m.Method("HostageFlashedStateRPC", MethodKind::AnimationEvent | MethodKind::Button, &Hostage::HostageFlashedStateRPC);
  m.DelayedCall("NextState", &Hostage::NextState);
  m.DelayedCall("PlayAudio", &Hostage::PlayAudio);
}

void Hostage::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("hostageState", hostageState);
  v("currentState", currentState);
  v("hostageInteraction", hostageInteraction);
  v("checkRadius", checkRadius);
  v("swatLayer", swatLayer);
  v("obstructionMask", obstructionMask);
  v("hostagePleaseClips", hostagePleaseClips);
  v("hostageSurrenderClips", hostageSurrenderClips);
  v("anim", anim);
  v("health", health);
  v("audioSource", audioSource);
  v("a", a);
  v("b", b);
  v("report", report);
}

net::NetworkView* Hostage::view() const { return gameObject().GetComponent<net::NetworkView>(); }

// Without a network service nobody counts as master, and the master's steps are skipped.
bool Hostage::IsMaster() const {
  const auto* s = net::NetworkService::Of(world());
  return s && s->IsMasterClient();
}

void Hostage::Start() {
  rpc::CheckHasView(*this, "it can never give up, be cuffed or die");
  checkCollider.fill(nullptr);
  // Only the master draws the number, otherwise each copy would send a different one.
  if (IsMaster()) SetAValueRPC();
}

void Hostage::Update() {
  if (!Dead()) CheckCurrentState();
}

// ---- the state and its entry actions ----

void Hostage::SetState(HostageState next) {
  // Arrest and death are final, and surrender leads only to arrest. A late idle or flashed call,
  // such as one sent just before the hostage gave up, is therefore dropped.
  if (Dead() || hostageState == HostageState::arrested) return;
  if (hostageState == HostageState::surrender && next != HostageState::arrested) return;
  hostageState = next;
}

void Hostage::CheckCurrentState() {
  // Entry actions run once per change, in the next Update. If two calls change the state between
  // two Updates, only the last one is entered.
  if (hostageState == currentState) return;
  switch (hostageState) {
    case HostageState::flashed:
      SetAnim("idle", false);
      SetAnim("flashed", true);
      Invoke("NextState", kFlashTime);
      break;
    case HostageState::arrested:
      // Every copy enters the state; one is enough to open the report for all.
      if (IsMaster()) {
        ReportRPC();
        HostageInteractionRPC();
      }
      if (audioSource)
        if (const std::string clip = RandomClip(hostageSurrenderClips); !clip.empty()) audioSource->PlayOneShot(clip);
      SetAnim("arrested", true);
      break;
    case HostageState::surrender:
      SetAnim("surrender", true);
      // The plea is the hostage's voice: every client hears it, whoever decided the surrender.
      Invoke("PlayAudio", kPleaDelay);
      break;
    // NextState has already set the idle pose, so nothing is left to do here.
    case HostageState::idle: break;
  }
  currentState = hostageState;
}

void Hostage::NextState() {
  // The timer still fires if the hostage gave up during the stun, and must not touch that pose.
  // Idle is let through because the master's call may arrive before this copy's own timer, and the
  // flashed pose still has to end.
  if (hostageState != HostageState::idle && hostageState != HostageState::flashed) return;
  SetAnim("flashed", false);
  SetAnim("idle", true);
  // Every copy ran the same timer from the same call; the master's call brings them all back.
  if (IsMaster() && hostageState != HostageState::idle) HostageIdleStateRPC();
}

void Hostage::Surrender() {
  // Shouts and warnings can go on after the decision; this keeps them from sending it again.
  if (Dead() || hostageState == HostageState::surrender || hostageState == HostageState::arrested) return;
  HostageSurrenderStateRPC();
}

void Hostage::PlayAudio() {
  if (!audioSource || Dead()) return;
  if (const std::string clip = RandomClip(hostagePleaseClips); !clip.empty()) audioSource->PlayOneShot(clip);
}

void Hostage::SetAnim(std::string_view name, bool value) {
  if (anim) anim->SetBool(name, value);
}

std::string Hostage::RandomClip(const std::vector<std::string>& clips) {
  if (clips.empty()) return {};
  // The upper bound is exclusive: three clips give an index from 0 to 2. The empty list is handled
  // above, and callers play nothing for an empty name.
  return clips[static_cast<size_t>(world().random().Range(0, static_cast<int>(clips.size())))];
}

// ---- the shout ----

void Hostage::OnTriggerEnter(Collider& other) {
  if (Dead() || !other.gameObject().CompareTag(tags::kWarnAudioCollider)) return;
  // A stunned hostage gives up at the first shout. An idle one only counts a warning, and only
  // when someone in swatLayer has a clear line to it.
  if (hostageState == HostageState::flashed)
    Surrender();
  else if (hostageState == HostageState::idle && IsTargeted())
    GoToSurrenderRPC();
}

bool Hostage::IsTargeted() {
  PhysicsWorld& physics = PhysicsWorld::Of(world());
  const glm::vec3 from = transform().position();
  // Collects nearby colliders into the member array; only the first found entries belong to this
  // search.
  const int found = physics.OverlapSphere(from, checkRadius, checkCollider, static_cast<LayerMask>(swatLayer));
  for (int i = 0; i < found; ++i) {
    const glm::vec3 to = checkCollider[static_cast<size_t>(i)]->transform().position() - from;
    const float distance = glm::length(to);
    // At the same position there is no direction to cast along, and dividing by 0 would spoil the
    // ray, so this counts as seen.
    if (distance <= 0.f) return true;
    // The ray ends at the collider: for one 5 units away, a wall at 3 blocks the view and a wall
    // at 7 does not matter. One clear line is enough.
    if (!physics.Raycast(from, to / distance, distance, static_cast<LayerMask>(obstructionMask))) return true;
  }
  return false;
}

// ---- giving up ----

void Hostage::SetAValueRPC() {
  // Range leaves out its upper bound, so the 1 added makes 9 possible.
  rpc::Send<BL_CALL(Hostage, SetAValueNetwork)>(view(), world().random().Range(kFewestWarnings, kMostWarnings + 1));
}

void Hostage::SetAValueNetwork(int32_t value) { a = value; }

void Hostage::GoToSurrenderRPC() { rpc::Send<BL_CALL(Hostage, GoToSurrenderNetwork)>(view()); }

void Hostage::GoToSurrenderNetwork() {
  if (Dead()) return;
  // With a at 3, the third warning brings b to 3 and the master sends the surrender. Further
  // warnings still count, but Surrender ignores them.
  b += 1;
  // Every copy counts the same warnings towards the same number; the master sends the outcome.
  if (b >= a && IsMaster()) Surrender();
}

void Hostage::HostageSurrenderStateRPC() { rpc::Send<BL_CALL(Hostage, HostageSurrenderStateNetwork)>(view()); }
void Hostage::HostageSurrenderStateNetwork() { SetState(HostageState::surrender); }
void Hostage::HostageIdleStateRPC() { rpc::Send<BL_CALL(Hostage, HostageIdleStateNetwork)>(view()); }
void Hostage::HostageIdleStateNetwork() { SetState(HostageState::idle); }
void Hostage::HostageArrestStateRPC() { rpc::Send<BL_CALL(Hostage, HostageArrestStateNetwork)>(view()); }
void Hostage::HostageArrestStateNetwork() { SetState(HostageState::arrested); }
void Hostage::HostageFlashedStateRPC() {
  // A second stun during the first is not sent, so the running timer is not started twice.
  if (hostageState != HostageState::flashed) rpc::Send<BL_CALL(Hostage, HostageFlashedStateNetwork)>(view());
}
void Hostage::HostageFlashedStateNetwork() { SetState(HostageState::flashed); }

// ---- the interactables it opens ----

void Hostage::ReportRPC() { rpc::Send<BL_CALL(Hostage, ReportNetwork)>(view()); }

// Reached by a call after an arrest, and directly from UpdateHealthNetwork after a death. The
// collider and the flag are switched on together.
void Hostage::ReportNetwork() {
  if (!report) return;
  if (auto* box = report->gameObject().GetComponent<BoxCollider>()) box->SetEnabled(true);
  report->canInteract = true;
}

void Hostage::HostageInteractionRPC() { rpc::Send<BL_CALL(Hostage, HostageInteractionNetwork)>(view()); }

// Closes the arrest step once it is done, while the report stays open.
void Hostage::HostageInteractionNetwork() {
  if (hostageInteraction) hostageInteraction->canInteract = false;
  if (report) report->canInteract = true;
}

// The pose's event fires on every client; the master offers the arrest once, to a hostage who
// gave up. Its report after the arrest is the radio report, so the step is not offered again.
void Hostage::CanInteractTrueRPC() {
  const HostageInteraction* i = hostageInteraction.get();
  if (!IsMaster() || Dead() || hostageState != HostageState::surrender || !i) return;
  if (!i->canInteract && !i->surrenderReported) rpc::Send<BL_CALL(Hostage, CanInteractTrueNetwork)>(view());
}

void Hostage::CanInteractTrueNetwork() {
  if (hostageInteraction) hostageInteraction->canInteract = true;
}

// ---- damage and death ----

void Hostage::TakeDamageRPC(float damage) { rpc::Send<BL_CALL(Hostage, TakeDamageNetwork)>(view(), damage); }

void Hostage::TakeDamageNetwork(float damage) {
  // Only the master judges a hit, so it is counted once. A NaN taken from health would leave it
  // NaN for good, hence the finite check.
  if (!IsMaster() || Dead() || !std::isfinite(damage)) return;
  UpdateHealthRPC(damage);
  // Relies on UpdateHealthRPC having already changed this copy's health when it returns; if it
  // came later, the death would not be counted here.
  if (Dead()) {
    if (GameManager* gm = GameManager::instance(world())) {
      gm->unAuthorizedForce += 1;
      SyncUnAuthorizedCountRPC();
    }
    return;
  }
  // Being hurt counts like a warning.
  if (hostageState == HostageState::idle) GoToSurrenderRPC();
}

void Hostage::UpdateHealthRPC(float damage) { rpc::Send<BL_CALL(Hostage, UpdateHealthNetwork)>(view(), damage); }

void Hostage::UpdateHealthNetwork(float damage) {
  // A further hit on the body stops here, so the steps of dying below run only once.
  if (Dead() || !std::isfinite(damage)) return;
  health -= damage;
  if (!Dead()) return;
  // Killing a civilian is always unauthorised force; the body waits for its radio report.
  CancelInvoke();
  // CancelInvoke has dropped a pending NextState or PlayAudio, so neither a pose change nor a plea
  // follows the death.
  if (report) report->isUnauthorized = true;
  // Called directly rather than sent, because each copy that takes the damage already runs this
  // code.
  ReportNetwork();
  SetAnim("dead", true);
}

void Hostage::SyncUnAuthorizedCountRPC() {
  if (GameManager* gm = GameManager::instance(world()))
    rpc::Send<BL_CALL(Hostage, SyncUnAuthorizedCountNetwork)>(view(), gm->unAuthorizedForce);
}

// Carries the whole count, not the increase, so receiving it twice does no harm and a copy that
// was behind catches up.
void Hostage::SyncUnAuthorizedCountNetwork(int32_t value) {
  if (GameManager* gm = GameManager::instance(world())) gm->unAuthorizedForce = value;
}

}  // namespace bl
