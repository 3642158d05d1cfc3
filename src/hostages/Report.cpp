#include "hostages/Report.h"

#include "core/PlainHostile.h"
#include "core/RemoteCalls.h"
#include "hostages/Hostage.h"
#include "platform/physics/BoxCollider.h"

namespace bl {

void Report::DeclareMethods(MethodRegistrar<Report>& m) {
  m.RemoteCall("ReportFalseNetwork", &Report::ReportFalseNetwork);
}

void Report::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("hostage", hostage);
  v("hostile", hostile);
  v("hostageKilledClips", hostageKilledClips);
  v("hostileKilledClips", hostileKilledClips);
  v("isUnauthorized", isUnauthorized);
}

// A plain hostile's or hostage's report hangs on or below the person; one that was cuffed and
// lives is reported as an arrest, not as a kill.
Report::Banner Report::CurrentBanner() const {
  if (hostage) {
    const auto* plain = gameObject().GetComponentInParent<Hostage>();
    if (plain && !plain->Dead() && plain->currentState == HostageState::arrested) return {"Hostage Arrested", "+20", true};
    return {"Hostage Killed", "-150", false};
  }
  const auto* plain = gameObject().GetComponentInParent<PlainHostile>();
  if (plain && plain->Alive() && plain->CurrentState() == AiState::arrested) return {"HOSTILE ARRESTED", "+150", true};
  if (isUnauthorized) return {"Hostile Killed", "-150", false};
  return {"Hostile Killed", "+35", true};
}

void Report::Interact(int32_t /*viewId*/) {
  if (!canInteract) return;
  ReportFalseRPC();
  const std::string voice = RandomClip(hostage ? hostageKilledClips : hostileKilledClips);
  const Banner banner = CurrentBanner();
  ShowReportBanner(banner.text, banner.score, banner.green);
  PlayVoiceThenRadio(voice);
  // The other clients closed the report through the call; the ray's target goes here only.
  if (auto* box = gameObject().GetComponent<BoxCollider>()) box->SetEnabled(false);
}

void Report::ReportFalseRPC() { rpc::Send<BL_CALL(Report, ReportFalseNetwork)>(netView.get()); }

void Report::ReportFalseNetwork() { canInteract = false; }

}  // namespace bl
