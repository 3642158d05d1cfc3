#include "platform/engine/DelayedCallQueue.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Component.h"

namespace bl {

namespace {
bool Earlier(const auto& a, const auto& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; }
}  // namespace

void DelayedCallQueue::Schedule(Component& target, const MethodInfo& method, double due) {
  Component::InvokeSlot& slot = target.SlotFor(method);
  ++slot.pending;
  Slot& s = slots_[static_cast<int64_t>(std::floor(due * kSlotsPerSecond))];
  Call call{due, nextOrder_++, Ref<Component>(target), &method, slot.epoch};
  if (s.sorted && s.calls.size() > s.next && Earlier(call, s.calls.back())) s.sorted = false;
  s.calls.push_back(std::move(call));
  ++size_;
}

bool DelayedCallQueue::IsGarbage(const Call& call) {
  Component* c = call.target.get();
  return !c || c->destroyed() || c->SlotFor(*call.method).epoch != call.epoch;
}

void DelayedCallQueue::RunDue(double now) {
  const uint64_t limit = nextOrder_;
  while (!slots_.empty()) {
    auto it = slots_.begin();
    Slot& slot = it->second;  // map nodes stay put while calls schedule more
    if (static_cast<double>(it->first) / kSlotsPerSecond > now + kTimeSlack) return;
    if (!slot.sorted) {
      std::sort(slot.calls.begin() + static_cast<std::ptrdiff_t>(slot.next), slot.calls.end(),
                [](const Call& a, const Call& b) { return Earlier(a, b); });
      slot.sorted = true;
    }
    // Calls scheduled while this runs land at the end; they wait for the next run.
    const size_t end = slot.calls.size();
    while (slot.next < end) {
      const Call& head = slot.calls[slot.next];
      if (head.due > now + kTimeSlack || head.order >= limit) return;
      Call call = std::move(slot.calls[slot.next++]);
      --size_;
      Component* c = call.target.get();
      if (!c) {
        if (orphans_) --orphans_;
        continue;
      }
      Component::InvokeSlot& invokeSlot = c->SlotFor(*call.method);
      if (invokeSlot.epoch != call.epoch) {  // cancelled
        if (orphans_) --orphans_;
        continue;
      }
      --invokeSlot.pending;
      if (c->destroyed()) continue;
      call.method->invoke(*c, {});
    }
    if (slot.next < slot.calls.size()) {
      slot.sorted = false;  // what came in during the run is not in its place yet
      return;
    }
    slots_.erase(it);
  }
}

void DelayedCallQueue::NoteOrphans(uint32_t count) {
  orphans_ += count;
  // Garbage is skipped when it comes due; only sweep when it would otherwise pile up.
  if (orphans_ > 4096 && orphans_ * 2 > size_) DropOrphans();
}

void DelayedCallQueue::DropOrphans() {
  for (auto it = slots_.begin(); it != slots_.end();) {
    auto& calls = it->second.calls;
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(it->second.next));
    it->second.next = 0;
    size_ -= static_cast<size_t>(std::erase_if(calls, IsGarbage));
    it = calls.empty() ? slots_.erase(it) : std::next(it);
  }
  orphans_ = 0;
}

}  // namespace bl
