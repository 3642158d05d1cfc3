#pragma once
// What a hostage taker and the hostage it holds ask of each other. The advanced hostile
// implements HostageTaker, the advanced hostage HeldHostage; each reaches the other through a
// component reference, since the two classes live in different areas. The taker kills its
// hostage through the hostage's HostageShotReceiver::TakeDamageRPC.
#include "core/Vocabulary.h"

namespace bl {

class HostageTaker {
 public:
  virtual ~HostageTaker() = default;
  virtual bool IsDead() const = 0;
  virtual AIUltimateState CurrentUltimateState() const = 0;
  // The held hostage died: the taker is alerted.
  virtual void AlertAI() = 0;
};

class HeldHostage {
 public:
  virtual ~HeldHostage() = default;
  virtual bool IsDead() const = 0;
};

}  // namespace bl
