#pragma once
// What doors and explosive charges ask of a plain hostile. The hostile class implements it;
// the door and the charge find it on the hostile's object.
#include <cstdint>

#include "core/Vocabulary.h"

namespace bl {

class PlainHostile {
 public:
  virtual ~PlainHostile() = default;
  // The side of a door the hostile opens it from (the hostile-open swing's direction).
  virtual bool Positive() const = 0;
  virtual AiState CurrentState() const = 0;
  // Stuns the hostile for `duration` seconds; the duration stays on this client's copy.
  virtual void FlashedStateRPC(int32_t duration) = 0;
};

}  // namespace bl
