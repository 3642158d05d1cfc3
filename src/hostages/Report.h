#pragma once
// The radio report on a person who was killed (or, for a plain hostile or hostage, arrested):
// one use shows the banner, plays a voice line and the radio reply, closes the report on every
// client and switches off this client's box collider, the target of the interaction ray. The
// person's class enables the collider and sets `isUnauthorized` when the report is due.
#include <cstdint>
#include <string>
#include <vector>

#include "hostages/ReportInteractable.h"

namespace bl {

class Report : public ReportInteractable {
  BL_COMPONENT(Report, ReportInteractable)
 public:
  static void DeclareMethods(MethodRegistrar<Report>& m);
  void Visit(FieldVisitor& v) override;

  void ReportFalseRPC();
  void ReportFalseNetwork();

  // The banner this report shows now: its text, its score and whether it is green.
  struct Banner {
    std::string text, score;
    bool green = false;
  };
  Banner CurrentBanner() const;

  bool hostage = false;  // a hostage's report ("Hostage Killed")
  bool hostile = false;  // marks a hostile's report; the texts follow `hostage` alone
  std::vector<std::string> hostageKilledClips;
  std::vector<std::string> hostileKilledClips;
  bool isUnauthorized = false;  // set by the person's class at death

 protected:
  void Interact(int32_t viewId) override;
};

}  // namespace bl
