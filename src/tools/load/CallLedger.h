#pragma once
// One client's books: it stamps what the client sends and times what reaches it from the
// other members of its room.
#include <array>
#include <cstdint>

#include "tools/load/CallStamp.h"
#include "tools/load/LoadTally.h"

namespace bl::load {

class CallLedger {
 public:
  CallLedger(int member, LoadTally& tally, const Window& window) : member_(member), tally_(tally), window_(window) {
    lastSequence_.fill(-1);
  }

  CallStamp Stamp(int64_t nowUs) {
    if (window_.Contains(nowUs)) ++tally_.sent;
    return CallStamp{nowUs, nextSequence_++, member_};
  }
  // The sender's own copy of a call to all runs at once, on the sender; it is no delivery.
  void Heard(const CallStamp& stamp, int64_t nowUs) {
    if (stamp.member == member_) return;
    int64_t& last = lastSequence_[static_cast<size_t>(stamp.member)];
    if (static_cast<int64_t>(stamp.sequence) <= last) ++tally_.outOfOrder;
    last = stamp.sequence;
    if (!window_.Contains(stamp.sentUs)) return;
    ++tally_.delivered;
    tally_.latency.Add(nowUs - stamp.sentUs);
  }
  void Unreadable() { ++tally_.unreadable; }
  int member() const { return member_; }

 private:
  int member_;
  uint32_t nextSequence_ = 0;
  std::array<int64_t, kRoomSize> lastSequence_;
  LoadTally& tally_;
  const Window& window_;
};

}  // namespace bl::load
