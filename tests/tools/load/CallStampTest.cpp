// What the load tool's figures are made of: the stamp every call carries, the ledger that
// turns arrivals into deliveries and the percentiles of their latency.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/load/CallLedger.h"
#include "tools/load/CallStamp.h"
#include "tools/load/LatencyStats.h"

namespace bl::load {
namespace {

TEST(CallStamp, SurvivesARotationArgumentExactly) {
  const CallStamp cases[] = {
      {0, 0, 0},
      {999'999, 1, 3},                                          // the last microsecond of a second
      {1'000'000, 2, 1},                                        // the first of the next
      {16'777'215LL * 1'000'000 + 999'999, (1u << 24) - 1, 2},  // the last second a float holds exactly
  };
  for (const CallStamp& c : cases) {
    auto back = StampFromRotation(StampToRotation(c));
    ASSERT_TRUE(back) << c.sentUs;
    EXPECT_EQ(*back, c);
  }
  // The sequence wraps where floats stop being exact; order checks see the wrap as a restart.
  EXPECT_EQ(StampFromRotation(StampToRotation({5, 1u << 24, 0}))->sequence, 0u);
}

TEST(CallStamp, ARotationThatIsNoStampIsRefused) {
  const glm::quat cases[] = {
      glm::quat(1, 0, 0, 0.5f),       // a member that is no whole number
      glm::quat(1, 0, 0, 4),          // no such member
      glm::quat(-1, 0, 0, 0),         // before the run began
      glm::quat(1, 1'000'000, 0, 0),  // a microsecond part of a whole second
      glm::quat(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0),
      glm::quat(0.5f, 0.5f, -0.5f, 0.5f),  // an ordinary aim
  };
  for (const glm::quat& q : cases) EXPECT_FALSE(StampFromRotation(q)) << q.w << " " << q.x << " " << q.y << " " << q.z;
}

TEST(CallStamp, SurvivesBytesAndRefusesTooFew) {
  const CallStamp stamp{123'456'789, 42, 2};
  uint8_t bytes[kStampBytes + 4] = {};
  WriteStamp(stamp, bytes);
  EXPECT_EQ(ReadStamp(bytes), stamp);
  EXPECT_FALSE(ReadStamp(std::span<const uint8_t>(bytes, kStampBytes - 1)));
  bytes[12] = 7;  // member 7
  EXPECT_FALSE(ReadStamp(bytes));
}

TEST(CallLedger, CountsOnlyOtherMembersCallsSentInTheWindow) {
  LoadTally tally;
  const Window window{1'000, 2'000};
  CallLedger ledger(1, tally, window);
  EXPECT_EQ(ledger.Stamp(999).sequence, 0u);  // warm-up: sent, not counted
  ledger.Stamp(1'000);
  ledger.Stamp(1'999);
  ledger.Stamp(2'000);  // the window is over
  EXPECT_EQ(tally.sent, 2u);

  ledger.Heard({1'500, 0, 1}, 1'500);  // its own call to all, run at once
  ledger.Heard({500, 0, 0}, 1'200);    // sent in the warm-up
  ledger.Heard({1'100, 1, 0}, 1'350);
  ledger.Heard({1'200, 0, 2}, 2'500);  // sent in the window, arrived after it: counted
  EXPECT_EQ(tally.delivered, 2u);
  ASSERT_EQ(tally.latency.count(), 2u);
  EXPECT_DOUBLE_EQ(tally.latency.MaxMs(), 1.3);
  EXPECT_EQ(tally.outOfOrder, 0u);

  ledger.Heard({1'300, 1, 0}, 1'400);  // member 0's call 1 again
  ledger.Heard({1'310, 0, 0}, 1'410);  // and an older one
  EXPECT_EQ(tally.outOfOrder, 2u);
}

TEST(LatencyStats, PercentilesAreNearestRank) {
  LatencyStats stats;
  EXPECT_EQ(stats.PercentileMs(99), 0);                            // nothing measured
  for (int us = 100'000; us >= 1'000; us -= 1'000) stats.Add(us);  // 1 ms to 100 ms, backwards
  LatencyStats more;
  more.Add(-5);  // clocks never run backwards here, but a sample never goes below zero
  stats.Merge(more);
  // 101 samples: 0 and 1..100 ms.
  EXPECT_EQ(stats.PercentileMs(50), 50);
  EXPECT_EQ(stats.PercentileMs(99), 99);
  EXPECT_EQ(stats.PercentileMs(100), 100);
  EXPECT_EQ(stats.PercentileMs(0), 0);
  EXPECT_EQ(stats.MaxMs(), 100);
}

}  // namespace
}  // namespace bl::load
