/*
 * Checks Curve, a list of keys joined by cubic Hermite segments, against values worked out by
 * hand. The helpers Linear, EaseInOut and Constant build curves, AddKey and the list constructor
 * keep keys sorted, and Evaluate reads a value, holding the end values outside the keys.
 * EvaluateLooped wraps the time into the keys' span first. Infinite and NaN times are tried as
 * well as ordinary ones.
 */
#include "platform/engine/Curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace bl {
namespace {

// Serves both as a sample time and as the tangent that turns a segment into a step.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Sample {
  float t, expected;
};

void ExpectSamples(const Curve& curve, const std::vector<Sample>& samples,
                   float tolerance = 1e-5f) {
  for (const auto& s : samples) {
    EXPECT_NEAR(curve.Evaluate(s.t), s.expected, tolerance) << "t=" << s.t;
  }
}

TEST(Curve, EmptyIsZeroAndOneKeyIsFlat) {
  const Curve empty;
  for (float t : {-1.0f, 0.0f, 3.0f, kNaN}) EXPECT_EQ(empty.Evaluate(t), 0.0f);
  // A key lists time, value, in tangent and out tangent. With no second key the tangents 5 and -5
  // have no segment to shape, so the value is 7 at any time, NaN included.
  const Curve one{{2.0f, 7.0f, 5.0f, -5.0f}};
  for (float t : {-kInf, -1.0f, 2.0f, 3.0f, kInf, kNaN}) EXPECT_EQ(one.Evaluate(t), 7.0f) << t;
}

TEST(Curve, LinearIsExactLerpAndClampedOutside) {
  // The arguments are start time, start value, end time, end value. The slope is 8 / 2 = 4, so 1.5
  // gives 2 + 0.5 * 4 = 4.
  ExpectSamples(Curve::Linear(1.0f, 2.0f, 3.0f, 10.0f),
                {{-5.0f, 2.0f}, {1.0f, 2.0f}, {1.5f, 4.0f}, {2.0f, 6.0f}, {2.9f, 9.6f},
                 {3.0f, 10.0f}, {40.0f, 10.0f}, {kInf, 10.0f}, {-kInf, 2.0f}});
  ExpectSamples(Curve::Linear(0.0f, 5.0f, 4.0f, -3.0f), {{1.0f, 3.0f}, {3.0f, -1.0f}});
}

TEST(Curve, EaseInOutFollowsSmoothstep) {
  // Zero tangents: v0 + (v1 - v0) * (3s^2 - 2s^3).
  ExpectSamples(Curve::EaseInOut(0.0f, 0.0f, 2.0f, 4.0f),
                {{0.5f, 0.625f}, {1.0f, 2.0f}, {1.5f, 3.375f}, {-1.0f, 0.0f}, {3.0f, 4.0f}});
  // Time 12 is s = 0.2, where 3 * 0.04 - 2 * 0.008 = 0.104 of the way from 1 to -1 is covered.
  ExpectSamples(Curve::EaseInOut(10.0f, 1.0f, 20.0f, -1.0f), {{12.0f, 1.0f - 2.0f * 0.104f}});
}

TEST(Curve, DegenerateHelpers) {
  // Equal start and end times leave no segment, so a single key with the first value remains.
  EXPECT_EQ(Curve::Linear(1.0f, 3.0f, 1.0f, 9.0f).keys().size(), 1u);
  EXPECT_EQ(Curve::EaseInOut(1.0f, 3.0f, 1.0f, 9.0f).Evaluate(5.0f), 3.0f);
  ExpectSamples(Curve::Constant(0.0f, 1.0f, 4.5f), {{-1.0f, 4.5f}, {0.3f, 4.5f}, {2.0f, 4.5f}});
}

TEST(Curve, TangentsArePerUnitTime) {
  // Keys (0, 0, out 1) and (2, 1, in -1): over a segment of length 2 the Hermite slopes are
  // 2 and -2. By hand at s = 1/4: h10 = 0.140625, h01 = 0.15625, h11 = -0.046875, giving
  // 0.140625 * 2 + 0.15625 * 1 + (-0.046875) * (-2) = 0.53125.
  const Curve curve{{0.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 1.0f, -1.0f, 0.0f}};
  ExpectSamples(curve, {{0.5f, 0.53125f}, {1.0f, 1.0f}});
  // Measures the slope over a short stretch at each end; the curve bends within it, hence the
  // loose tolerance.
  const float h = 1e-3f;
  EXPECT_NEAR((curve.Evaluate(h) - curve.Evaluate(0.0f)) / h, 1.0f, 1e-2f);
  EXPECT_NEAR((curve.Evaluate(2.0f) - curve.Evaluate(2.0f - h)) / h, -1.0f, 1e-2f);
}

TEST(Curve, ManySegmentsReproduceACubicExactly) {
  // Hermite interpolation with true derivatives is exact for cubics, so every segment of this
  // curve must read back f(t) = t^3 - 4t, whichever one the search picks.
  std::vector<Keyframe> keys;
  // 41 keys from -10 to 10, half a unit apart, with the true derivative as both tangents.
  for (int i = 0; i <= 40; ++i) {
    const float t = -10.0f + 0.5f * static_cast<float>(i);
    const float slope = 3.0f * t * t - 4.0f;
    keys.push_back({t, t * t * t - 4.0f * t, slope, slope});
  }
  const Curve curve(keys);
  // The step of 0.0725 does not divide the key spacing, so samples land at varying places within
  // the segments.
  for (float t = -10.0f; t <= 10.0f; t += 0.0625f + 0.01f) {
    const float expected = t * t * t - 4.0f * t;
    // The tolerance grows with the value, since float error does: near t = 10 the curve is about
    // 960.
    EXPECT_NEAR(curve.Evaluate(t), expected, 1e-4f * std::max(1.0f, std::abs(expected))) << t;
  }
}

TEST(Curve, InfiniteTangentMakesAStep) {
  // Segment 0..1 steps through the left key's out tangent, 1..2 through the right key's in
  // tangent, 2..3 is smooth.
  const Curve curve{{0.0f, 1.0f, 0.0f, kInf},
                    {1.0f, 5.0f, 0.0f, 0.0f},
                    {2.0f, 3.0f, kInf, 0.0f},
                    {3.0f, 9.0f, 0.0f, 0.0f}};
  // A step holds the left value right up to the next key, whose own time already reads the new
  // value. In the smooth segment, zero tangents make the midpoint the mean: (3 + 9) / 2 = 6.
  ExpectSamples(curve, {{0.0f, 1.0f},
                        {0.5f, 1.0f},
                        {0.999f, 1.0f},
                        {1.0f, 5.0f},
                        {1.5f, 5.0f},
                        {2.0f, 3.0f},
                        {2.5f, 6.0f},
                        {3.0f, 9.0f}});
}

TEST(Curve, KeysStayOrderedAndTimesUnique) {
  Curve curve;
  // AddKey returns the index where the key landed, or -1 when it refuses a repeated or non-finite
  // time.
  EXPECT_EQ(curve.AddKey({2.0f, 20.0f}), 0);
  EXPECT_EQ(curve.AddKey({0.0f, 0.0f}), 0);
  EXPECT_EQ(curve.AddKey({1.0f, 10.0f}), 1);
  EXPECT_EQ(curve.AddKey({3.0f, 30.0f}), 3);
  EXPECT_EQ(curve.AddKey({1.0f, 99.0f}), -1);
  EXPECT_EQ(curve.AddKey({kNaN, 1.0f}), -1);
  EXPECT_EQ(curve.AddKey({kInf, 1.0f}), -1);
  ASSERT_EQ(curve.keys().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(curve.keys()[i].time, static_cast<float>(i));
    // The value 10 at time 1 also shows that the refused key with 99 changed nothing.
    EXPECT_EQ(curve.keys()[i].value, 10.0f * static_cast<float>(i));
  }

  // Out of order with a repeated time: the first one listed wins, as if added one by one.
  const Curve listed{{3.0f, 3.0f}, {1.0f, 1.0f}, {3.0f, -3.0f}, {kNaN, 0.0f}, {2.0f, 2.0f}};
  ASSERT_EQ(listed.keys().size(), 3u);
  EXPECT_EQ(listed.keys()[0].time, 1.0f);
  EXPECT_EQ(listed.keys()[2].value, 3.0f);
  EXPECT_EQ(listed.Evaluate(5.0f), 3.0f);
}

TEST(Curve, ALoopedCurveRepeatsItsKeysSpanBothWays) {
  const Curve ramp = Curve::Linear(1.0f, 0.0f, 3.0f, 4.0f);  // span 2
  EXPECT_NEAR(ramp.EvaluateLooped(2.0f), ramp.Evaluate(2.0f), 1e-5f);
  // Fifty whole spans later, the time wraps back to 2.
  EXPECT_NEAR(ramp.EvaluateLooped(2.0f + 2.0f * 50.0f), ramp.Evaluate(2.0f), 1e-4f);
  // 0.5 lies before the first key, and adding one span of 2 gives 2.5.
  EXPECT_NEAR(ramp.EvaluateLooped(0.5f), ramp.Evaluate(2.5f), 1e-5f) << "before the first key too";
  EXPECT_NEAR(ramp.EvaluateLooped(3.0f), ramp.Evaluate(1.0f), 1e-5f) << "the end is the start again";
  const Curve single{{1.0f, 7.0f}};
  EXPECT_EQ(single.EvaluateLooped(5.0f), 7.0f);
  EXPECT_EQ(Curve{}.EvaluateLooped(5.0f), 0.0f);
  // EXPECT_EQ fails on two NaNs, so this also requires a NaN time to give a real number.
  EXPECT_EQ(ramp.EvaluateLooped(kNaN), ramp.Evaluate(kNaN));
}

}  // namespace
}  // namespace bl
