#pragma once
// What a flash or gas grenade asks of the people its sensor detects. The advanced hostile and
// the advanced hostage implement these; the grenade finds them on the detected object, reads
// the state to skip whoever is already stunned or out of the fight, and sends the stun.
#include "core/Vocabulary.h"

namespace bl {

// An advanced hostile.
class StunnableHostile {
 public:
  virtual ~StunnableHostile() = default;
  virtual AIUltimateState CurrentUltimateState() const = 0;
  // Stuns the hostile on every client.
  virtual void FlashedUltimateStateRPC() = 0;
};

// An advanced hostage.
class StunnableHostage {
 public:
  virtual ~StunnableHostage() = default;
  virtual HostageUltimateState CurrentHostageUltimateState() const = 0;
  // Stuns the hostage on every client.
  virtual void HostageUltimateFlashedStateRPC() = 0;
};

}  // namespace bl
