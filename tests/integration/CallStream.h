#pragma once
// Play that goes on while a fault does: numbered calls from one member's counter to another's,
// one every 20 ms on each stream, sent from EnetNetwork's everyTurn. A stream is whole when its
// receiver has every call, once and in order.
#include <chrono>
#include <functional>
#include <vector>

#include "platform/net/NetFixtures.h"

namespace bl::test {

struct CallStream {
  Counter* sender = nullptr;
  Counter* receiver = nullptr;
  int32_t calls = 0;  // sent so far, numbered from 1

  bool AllArrived() const { return receiver->log.size() == static_cast<size_t>(calls); }
  // What arrived is 1, 2, 3, ...: nothing twice, nothing out of turn.
  bool InOrder() const {
    for (size_t i = 0; i < receiver->log.size(); ++i)
      if (receiver->log[i] != static_cast<int32_t>(i + 1)) return false;
    return true;
  }
};

// An everyTurn that sends the next call on every stream each 20 ms.
inline std::function<void()> SteadyCalls(std::vector<CallStream*> streams) {
  using Clock = std::chrono::steady_clock;
  return [streams = std::move(streams), next = Clock::now()]() mutable {
    if (Clock::now() < next) return;
    next += std::chrono::milliseconds(20);
    for (CallStream* s : streams) {
      std::vector<Value> args{++s->calls};
      s->sender->view().Rpc("AddNetwork", net::RpcTarget::Others, args);
    }
  };
}

}  // namespace bl::test
