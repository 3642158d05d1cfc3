/*
 * Lets a player cuff a hostile who gave up and then report the arrest. Interact chooses the step
 * by surrenderReported, and each step first sends the call that closes canInteract. The cuffing
 * ends in ArrestHostile after kArrestDelay, which asks the hostile itself to change state; the
 * report shows its banner and starts the radio. The target is held as a general component in ai or
 * hostile and cast to its interface when needed.
 */
#include "hostages/HostileInteraction.h"

#include "core/AdvancedHostile.h"
#include "core/PlainHostile.h"
#include "core/RemoteCalls.h"
#include "platform/engine/Log.h"

namespace bl {

namespace {
// The cuffing takes this long before the hostile counts as arrested.
constexpr float kArrestDelay = 1.f;
// The radio answers an arrest report this soon; there is no voice line to wait for.
constexpr float kRadioDelay = 0.1f;
constexpr const char* kArrestPrompt = "ARREST";
constexpr const char* kReportPrompt = "REPORT";
}  // namespace

void HostileInteraction::DeclareMethods(MethodRegistrar<HostileInteraction>& m) {
  m.RemoteCall("HostileSurrenderReportedTrueNetwork", &HostileInteraction::HostileSurrenderReportedTrueNetwork);
  m.RemoteCall("HostileArrestReportedNetwork", &HostileInteraction::HostileArrestReportedNetwork);
  m.DelayedCall("ArrestHostile", &HostileInteraction::ArrestHostile);
}

void HostileInteraction::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("ai", ai);
  v("hostile", hostile);
  v("canStartArrest", canStartArrest);
  v("surrenderReported", surrenderReported);
  v("hostileArrestedClips", hostileArrestedClips);
}

// Null for an unset reference as well as for a component of the wrong type, so callers need only
// one test.
AdvancedHostile* HostileInteraction::advancedHostile() const { return dynamic_cast<AdvancedHostile*>(ai.get()); }

PlainHostile* HostileInteraction::plainHostile() const { return dynamic_cast<PlainHostile*>(hostile.get()); }

void HostileInteraction::Start() {
  Super::Start();
  // A wrong reference is only logged: the prompt and both steps go on working, but ArrestHostile
  // finds no target in it.
  if (ai && !advancedHostile())
    log::Error("HostileInteraction \"{}\": \"ai\" names a {}, which is no advanced hostile; it arrests nobody.",
               gameObject().path(), ai->type().name());
  if (hostile && !plainHostile())
    log::Error("HostileInteraction \"{}\": \"hostile\" names a {}, which is no plain hostile; it arrests nobody.",
               gameObject().path(), hostile->type().name());
  canInteract = false;
  interactionMessage = kArrestPrompt;
}

void HostileInteraction::Update() { interactionMessage = surrenderReported ? kReportPrompt : kArrestPrompt; }

void HostileInteraction::Interact(int32_t viewId) {
  if (!canInteract) return;
  if (surrenderReported)
    ReportStep();
  else
    ArrestStep(viewId);
}

void HostileInteraction::ReportStep() {
  HostileArrestReportedRPC();
  ShowReportBanner("HOSTILE ARRESTED", "+150", true);
  Invoke("PlayRadio", kRadioDelay);
}

// The step is used up whatever the player does; a player with the weapon away or reloading
// cannot cuff, so the hostile stays as he is.
void HostileInteraction::ArrestStep(int32_t viewId) {
  HostileSurrenderReportedTrueRPC();
  if (StartCuffing(viewId)) Invoke("ArrestHostile", kArrestDelay);
}

// An advanced hostile takes precedence, and `hostile` is then not looked at. The plain one is
// tested when the delay ends, not when the cuffing starts, so one who has left the surrender state
// in that second is not arrested.
void HostileInteraction::ArrestHostile() {
  if (AdvancedHostile* advanced = advancedHostile()) {
    advanced->ArrestUltimateStateRPC();
    return;
  }
  PlainHostile* plain = plainHostile();
  if (plain && plain->CurrentState() == AiState::surrender) plain->ArrestStateRPC();
}

void HostileInteraction::HostileSurrenderReportedTrueRPC() {
  rpc::Send<BL_CALL(HostileInteraction, HostileSurrenderReportedTrueNetwork)>(netView.get());
}

void HostileInteraction::HostileSurrenderReportedTrueNetwork() {
  // Turns the next use into the report, while canInteract stays closed until it is set again from
  // outside this class.
  surrenderReported = true;
  canInteract = false;
}

void HostileInteraction::HostileArrestReportedRPC() {
  rpc::Send<BL_CALL(HostileInteraction, HostileArrestReportedNetwork)>(netView.get());
}

// surrenderReported stays true, so the prompt remains REPORT and setting canInteract again would
// offer the report, not a second arrest.
void HostileInteraction::HostileArrestReportedNetwork() { canInteract = false; }

}  // namespace bl
