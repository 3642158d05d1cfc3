#pragma once
// What doors, explosive charges, the arrest interaction and the radio report ask of a plain
// hostile. The hostile class implements it; the others find it on the hostile's object.
#include <cstdint>

#include "core/Vocabulary.h"

namespace bl {

class PlainHostile {
 public:
  virtual ~PlainHostile() = default;
  // The side of a door the hostile opens it from (the hostile-open swing's direction).
  virtual bool Positive() const = 0;
  virtual AiState CurrentState() const = 0;
  virtual bool Alive() const = 0;
  // Stuns the hostile for `duration` seconds; the duration stays on this client's copy.
  virtual void FlashedStateRPC(int32_t duration) = 0;
  // Cuffs a surrendered hostile on every client.
  virtual void ArrestStateRPC() = 0;
};

}  // namespace bl
