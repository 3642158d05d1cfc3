#pragma once
// What the arrest interaction asks of an advanced hostile. The advanced hostile's class
// implements it; the interaction reaches it through its `ai` reference.
namespace bl {

class AdvancedHostile {
 public:
  virtual ~AdvancedHostile() = default;
  // Cuffs the hostile on every client.
  virtual void ArrestUltimateStateRPC() = 0;
};

}  // namespace bl
