#pragma once
// The cuffs and the radio on a hostile who gave up: the first use ("ARREST") cuffs him, the
// second ("REPORT") reports the arrest to command. The hostile's own class makes each step
// available; each use runs on the acting player's client and tells the others that the step is
// used up. The arrest reaches an advanced hostile through `ai` and, when none is set, a plain
// hostile through `hostile`.
#include <cstdint>
#include <string>
#include <vector>

#include "hostages/ReportInteractable.h"

namespace bl {

class AdvancedHostile;
class PlainHostile;

class HostileInteraction : public ReportInteractable {
  BL_COMPONENT(HostileInteraction, ReportInteractable)
 public:
  static void DeclareMethods(MethodRegistrar<HostileInteraction>& m);
  void Visit(FieldVisitor& v) override;

  void HostileSurrenderReportedTrueRPC();
  void HostileSurrenderReportedTrueNetwork();
  void HostileArrestReportedRPC();
  void HostileArrestReportedNetwork();
  // The delayed end of the cuffing: the hostile becomes `arrested` on every client.
  void ArrestHostile();

  // The advanced hostile (an AdvancedHostile) and the plain one (a PlainHostile); those
  // classes live above this layer, so the references take any component and Start names a
  // wrong one.
  Ref<Component> ai;
  Ref<Component> hostile;
  bool canStartArrest = false;  // set with canInteract by the plain hostile; not read here
  bool surrenderReported = false;
  std::vector<std::string> hostileArrestedClips;  // carried; the report plays no voice line

  AdvancedHostile* advancedHostile() const;
  PlainHostile* plainHostile() const;

 protected:
  void Start() override;
  void Update() override;
  void Interact(int32_t viewId) override;

 private:
  void ReportStep();
  void ArrestStep(int32_t viewId);
};

}  // namespace bl
