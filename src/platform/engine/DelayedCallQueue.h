#pragma once
// Delayed calls of a method by name ("after 0.5 s, run SwitchWeapon"), on game time, run in
// due-time order and dropped with their object.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/engine/Ref.h"

namespace bl {

class Component;
struct MethodInfo;

// Frame times add up in floats: 0.1 s three times is a hair short of 0.3 s. A call due within
// this much of now counts as due, so "after 0.3 s" at 10 frames a second means three frames.
constexpr double kTimeSlack = 1e-6;

class DelayedCallQueue {
 public:
  void Schedule(Component& target, const MethodInfo& method, double due);
  // Runs the calls due at `now` that were scheduled before this run started.
  void RunDue(double now);
  // A component with pending calls was destroyed; its entries are now garbage.
  void NoteOrphans(uint32_t count);
  size_t size() const { return size_; }

 private:
  // Calls in slots of 1/1024 s of due time. Game code schedules "now + delay", so calls
  // arrive mostly in time order and a slot is appended to and walked front to back, which
  // keeps the run cache friendly where a heap of a million entries is not. A slot that got a
  // call out of order is sorted once, when it comes due.
  struct Call {
    double due;
    uint64_t order;
    Ref<Component> target;
    const MethodInfo* method;
    uint32_t epoch;
  };
  struct Slot {
    std::vector<Call> calls;
    size_t next = 0;  // calls before it have run
    bool sorted = true;
  };
  static constexpr double kSlotsPerSecond = 1024.0;
  static bool IsGarbage(const Call& call);
  void DropOrphans();

  std::map<int64_t, Slot> slots_;
  size_t size_ = 0;
  uint64_t nextOrder_ = 0;
  size_t orphans_ = 0;
};

}  // namespace bl
