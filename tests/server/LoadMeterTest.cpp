#include "server/LoadMeter.h"

#include <gtest/gtest.h>

namespace bl::server {
namespace {

// Turns of `turn` seconds, `share` of each at work, for `seconds`; the number of changes of busy().
int Turns(LoadMeter& meter, double share, double seconds, double turn = 0.001) {
  int changes = 0;
  for (double t = 0; t < seconds; t += turn) changes += meter.Turn(share * turn, turn);
  return changes;
}

TEST(LoadMeter, BecomesBusyAboveItsShareAndCalmOnlyAMarginBelow) {
  LoadMeter meter({.busyShare = 0.8, .calmMargin = 0.1, .smoothingSeconds = 0.5});
  EXPECT_EQ(Turns(meter, 0.75, 5), 0);
  EXPECT_NEAR(meter.share(), 0.75, 0.01);
  EXPECT_FALSE(meter.busy());
  EXPECT_EQ(Turns(meter, 0.95, 5), 1);
  EXPECT_TRUE(meter.busy());
  EXPECT_EQ(Turns(meter, 0.75, 5), 0);  // below the threshold but within the margin: still busy
  EXPECT_TRUE(meter.busy());
  EXPECT_EQ(Turns(meter, 0.5, 5), 1);
  EXPECT_FALSE(meter.busy());
}

TEST(LoadMeter, WeighsTurnsByTheirTimeNotTheirNumber) {
  // A thousand short idle turns and one long busy one, in the same time: as loaded as idle.
  LoadMeter meter({.busyShare = 0.9, .calmMargin = 0.1, .smoothingSeconds = 2});
  for (int i = 0; i < 50; ++i) {
    for (int k = 0; k < 1000; ++k) meter.Turn(0, 0.0001);
    meter.Turn(0.1, 0.1);
  }
  EXPECT_NEAR(meter.share(), 0.5, 0.05);
}

TEST(LoadMeter, AShortBurstDoesNotMakeItBusy) {
  LoadMeter meter({.busyShare = 0.8, .calmMargin = 0.1, .smoothingSeconds = 0.5});
  Turns(meter, 0.2, 2);
  EXPECT_EQ(Turns(meter, 1.0, 0.1), 0);  // a tenth of a second flat out
  EXPECT_FALSE(meter.busy());
  EXPECT_EQ(Turns(meter, 1.0, 1.0), 1);  // a whole second is load
}

TEST(LoadMeter, ADipOfAMomentDoesNotEndBusy) {
  LoadMeter meter({.busyShare = 0.8, .calmMargin = 0.1, .calmSeconds = 1, .smoothingSeconds = 0.1});
  Turns(meter, 1.0, 1);
  ASSERT_TRUE(meter.busy());
  EXPECT_EQ(Turns(meter, 0.0, 0.6), 0);  // well below the calm line, but not for long
  EXPECT_EQ(Turns(meter, 1.0, 0.5), 0);
  EXPECT_EQ(Turns(meter, 0.0, 0.6), 0);  // the time below starts again
  EXPECT_TRUE(meter.busy());
  EXPECT_EQ(Turns(meter, 0.0, 0.6), 1);  // 1.2 s below in a row
  EXPECT_FALSE(meter.busy());
}

}  // namespace
}  // namespace bl::server
