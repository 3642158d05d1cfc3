#pragma once
// The cuffs and the radio on a civilian who gave up: the first use ("ARREST") cuffs them, the
// second ("REPORT") reports the arrest to command. The civilian's own class makes each step
// available; each use runs on the acting player's client and tells the others that the step is
// used up. The arrest reaches an advanced hostage through `hostage` and, when none is set, a
// plain one through `plainHostage` (whose arrest opens its radio report instead of a second
// step here).
#include <cstdint>
#include <string>
#include <vector>

#include "hostages/ReportInteractable.h"

namespace bl {

class Hostage;
class HostageUltimate;

class HostageInteraction : public ReportInteractable {
  BL_COMPONENT(HostageInteraction, ReportInteractable)
 public:
  static void DeclareMethods(MethodRegistrar<HostageInteraction>& m);
  void Visit(FieldVisitor& v) override;

  void SurrenderReportedTrueRPC();
  void SurrenderReportedTrueNetwork();
  void ArrestReportedRPC();
  void ArrestReportedNetwork();
  // The delayed end of the cuffing: the civilian becomes `arrested` on every client.
  void ArrestHostage();

  Ref<HostageUltimate> hostage;
  Ref<Hostage> plainHostage;
  bool surrenderReported = false;
  bool arrestReported = false;  // the report step is used: closed for good
  std::vector<std::string> hostageArrestedClips;

 protected:
  void Start() override;
  void Update() override;
  void Interact(int32_t viewId) override;

 private:
  void ReportStep();
  void ArrestStep(int32_t viewId);
};

}  // namespace bl
