// Remote calls that need the hub's own control of time. The rest run over every transport:
// tests/shared/RemoteCallBehaviourTest.cpp.
#include <gtest/gtest.h>

#include "NetFixtures.h"

namespace bl::test {
namespace {

constexpr int32_t kSceneView = 7;

struct Calls : ::testing::Test {
  Room room{3};
  std::vector<Counter*> counters;
  void SetUp() override {
    for (int i = 0; i < 3; ++i) counters.push_back(&AddSceneCounter(room.world(i), kSceneView));
  }
};

TEST_F(Calls, OneSendersCallsArriveInOrderEvenWhenLate) {
  room.hub.SetDelay(room.world(2), 3);
  for (int32_t n = 1; n <= 5; ++n) {
    std::vector<Value> args{n};
    counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, args);
  }
  room.hub.Step(3);
  EXPECT_TRUE(counters[2]->log.empty());
  EXPECT_EQ(counters[1]->log, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  room.hub.Step();
  EXPECT_EQ(counters[2]->log, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace bl::test
