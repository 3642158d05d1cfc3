/*
 * Interact picks the step from surrenderReported, sends the remote call that closes canInteract,
 * and plays the rest on the acting player's side. A cuffing that starts ends in ArrestHostage
 * after kArrestDelay, which passes the arrest on to the hostage's own state calls. The hostage's
 * class opens canInteract again for the report.
 */
#include "hostages/HostageInteraction.h"

#include "core/RemoteCalls.h"
#include "hostages/Hostage.h"
#include "hostages/HostageUltimate.h"

namespace bl {

namespace {
// The cuffing takes this long before the civilian counts as arrested.
constexpr float kArrestDelay = 1.f;
constexpr const char* kArrestPrompt = "ARREST";
constexpr const char* kReportPrompt = "REPORT";
}  // namespace

void HostageInteraction::DeclareMethods(MethodRegistrar<HostageInteraction>& m) {
  m.RemoteCall("SurrenderReportedTrueNetwork", &HostageInteraction::SurrenderReportedTrueNetwork);
  m.RemoteCall("ArrestReportedNetwork", &HostageInteraction::ArrestReportedNetwork);
  m.DelayedCall("ArrestHostage", &HostageInteraction::ArrestHostage);
}

void HostageInteraction::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("hostage", hostage);
  v("plainHostage", plainHostage);
  v("surrenderReported", surrenderReported);
  v("arrestReported", arrestReported);
  v("hostageArrestedClips", hostageArrestedClips);
}

void HostageInteraction::Start() {
  Super::Start();
  canInteract = false;
  interactionMessage = kArrestPrompt;
}

// Recomputed on each update, so a surrenderReported that arrives by remote call changes the prompt
// without a call of its own.
void HostageInteraction::Update() { interactionMessage = surrenderReported ? kReportPrompt : kArrestPrompt; }

void HostageInteraction::Interact(int32_t viewId) {
  if (!canInteract) return;
  if (surrenderReported)
    ReportStep();
  else
    ArrestStep(viewId);
}

void HostageInteraction::ReportStep() {
  ArrestReportedRPC();
  const std::string voice = RandomClip(hostageArrestedClips);
  ShowReportBanner("Hostage Arrested", "+20", true);
  PlayVoiceThenRadio(voice);
}

// The step is used up whatever the player does; only a player ready to cuff arrests.
void HostageInteraction::ArrestStep(int32_t viewId) {
  SurrenderReportedTrueRPC();
  if (StartCuffing(viewId)) Invoke("ArrestHostage", kArrestDelay);
}

// A second has passed since the use, so the plain hostage's state is tested again here. The
// advanced one does its own refusing: its arrest call sends nothing when already arrested, and its
// SetState ignores the dead.
void HostageInteraction::ArrestHostage() {
  if (hostage) {
    hostage->HostageUltimateArrestStateRPC();
    return;
  }
  if (plainHostage && plainHostage->currentState == HostageState::surrender) plainHostage->HostageArrestStateRPC();
}

void HostageInteraction::SurrenderReportedTrueRPC() {
  rpc::Send<BL_CALL(HostageInteraction, SurrenderReportedTrueNetwork)>(netView.get());
}

void HostageInteraction::SurrenderReportedTrueNetwork() {
  surrenderReported = true;
  canInteract = false;
}

void HostageInteraction::ArrestReportedRPC() {
  rpc::Send<BL_CALL(HostageInteraction, ArrestReportedNetwork)>(netView.get());
}

void HostageInteraction::ArrestReportedNetwork() {
  // HostageUltimate::CanInteractTrueRPC reads this flag; with canInteract alone, a repeated pose
  // event would offer the report again.
  arrestReported = true;
  canInteract = false;
}

}  // namespace bl
