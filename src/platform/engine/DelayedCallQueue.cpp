#include "platform/engine/DelayedCallQueue.h"

#include <algorithm>

#include "platform/engine/Component.h"

namespace bl {

void DelayedCallQueue::Schedule(Component& target, const MethodInfo& method, double due) {
  Component::InvokeSlot& slot = target.SlotFor(method);
  ++slot.pending;
  buckets_[due].calls.push_back(Call{nextOrder_++, Ref<Component>(target), &method, slot.epoch});
  ++size_;
}

bool DelayedCallQueue::IsGarbage(const Call& call) {
  Component* c = call.target.get();
  return !c || c->destroyed() || c->SlotFor(*call.method).epoch != call.epoch;
}

void DelayedCallQueue::RunDue(double now) {
  const uint64_t limit = nextOrder_;
  while (!buckets_.empty()) {
    auto it = buckets_.begin();
    if (it->first > now + kTimeSlack) return;
    Bucket& bucket = it->second;  // map nodes stay put while calls schedule more
    while (bucket.next < bucket.calls.size()) {
      if (bucket.calls[bucket.next].order >= limit) return;  // scheduled during this run
      Call call = std::move(bucket.calls[bucket.next++]);
      --size_;
      Component* c = call.target.get();
      if (!c) {
        if (orphans_) --orphans_;
        continue;
      }
      Component::InvokeSlot& slot = c->SlotFor(*call.method);
      if (slot.epoch != call.epoch) {  // cancelled
        if (orphans_) --orphans_;
        continue;
      }
      --slot.pending;
      if (c->destroyed()) continue;
      call.method->invoke(*c, {});
    }
    buckets_.erase(it);
  }
}

void DelayedCallQueue::NoteOrphans(uint32_t count) {
  orphans_ += count;
  // Garbage is skipped when it comes due; only sweep when it would otherwise pile up.
  if (orphans_ > 4096 && orphans_ * 2 > size_) DropOrphans();
}

void DelayedCallQueue::DropOrphans() {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    auto& calls = it->second.calls;
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(it->second.next));
    it->second.next = 0;
    size_ -= static_cast<size_t>(std::erase_if(calls, IsGarbage));
    it = calls.empty() ? buckets_.erase(it) : std::next(it);
  }
  orphans_ = 0;
}

}  // namespace bl
