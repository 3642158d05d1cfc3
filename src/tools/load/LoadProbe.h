#pragma once
// The scene object every client of a load room has: it receives the stamped calls and hands
// them to its client's ledger.
#include <string_view>

#include "platform/engine/Component.h"
#include "tools/load/CallLedger.h"
#include "tools/load/LoadClock.h"

namespace bl::load {

// Its view id, the same on every client, as a scene file would give it.
constexpr int32_t kProbeViewId = 1;
// 18 characters: with two rotation arguments the call is 64 bytes on the wire.
constexpr std::string_view kProbeMethod = "StampedCallNetwork";

class LoadProbe : public Component {
  BL_COMPONENT(LoadProbe, Component)
 public:
  static void DeclareMethods(MethodRegistrar<LoadProbe>& m) {
    m.RemoteCall(kProbeMethod, &LoadProbe::StampedCallNetwork);
  }

  // aim stands in for what a game call would carry besides; it is not looked at.
  void StampedCallNetwork(glm::quat stamp, glm::quat aim);

  void Attach(CallLedger& ledger, const LoadClock& clock) {
    ledger_ = &ledger;
    clock_ = &clock;
  }

 private:
  CallLedger* ledger_ = nullptr;
  const LoadClock* clock_ = nullptr;
};

}  // namespace bl::load
