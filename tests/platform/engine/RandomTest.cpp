#include "platform/engine/Random.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace bl {
namespace {

// Pearson's statistic for counts that should all be equal.
double ChiSquared(const std::vector<int>& counts) {
  double total = 0;
  for (int c : counts) total += c;
  const double expected = total / static_cast<double>(counts.size());
  double chi = 0;
  for (int c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

// For ten bins (nine degrees of freedom) a uniform source exceeds this about once in 10^5
// seeds; the seeds here are fixed, so the check is about gross bias, not luck.
constexpr double kChiSquaredTenBins = 40.0;

std::vector<int> Histogram(int bins, int draws, auto&& drawUnit) {
  std::vector<int> counts(bins, 0);
  for (int i = 0; i < draws; ++i) {
    const double u = drawUnit();
    counts[std::min(bins - 1, static_cast<int>(u * bins))]++;
  }
  return counts;
}

TEST(Random, MatchesTheReferenceGenerator) {
  // Saved missions and replays store only their seed, so the stream must never change.
  // Expected values from the published splitmix64 and xoshiro256** reference code.
  uint64_t state = 0;
  EXPECT_EQ(Random::SplitMix64(state), 0xe220a8397b1dcdafull);
  EXPECT_EQ(Random::SplitMix64(state), 0x6e789e6aa1b965f4ull);

  const struct {
    uint64_t seed;
    std::array<uint64_t, 4> first;
  } cases[] = {
      {0,
       {0x99ec5f36cb75f2b4ull, 0xbf6e1f784956452aull, 0x1a5f849d4933e6e0ull,
        0x6aa594f1262d2d2cull}},
      {42,
       {0x15780b2e0c2ec716ull, 0x6104d9866d113a7eull, 0xae17533239e499a1ull,
        0xecb8ad4703b360a1ull}},
  };
  for (const auto& c : cases) {
    Random rng(c.seed);
    for (uint64_t expected : c.first) EXPECT_EQ(rng.NextU64(), expected) << "seed " << c.seed;
  }
}

TEST(Random, SeedDeterminesEverything) {
  auto draw = [](Random& rng) {
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
      out.push_back(static_cast<float>(rng.Range(0, 1000)));
      out.push_back(rng.Range(-5.0f, 5.0f));
      out.push_back(rng.InsideUnitSphere().x);
      out.push_back(rng.RotationUniform().w);
    }
    return out;
  };
  Random a(1234), b(1234), other(1235);
  const std::vector<float> first = draw(a);
  EXPECT_EQ(first, draw(b));
  EXPECT_NE(first, draw(other));
  a.Seed(1234);  // restarts, whatever was drawn before
  EXPECT_EQ(first, draw(a));
}

TEST(Random, IntRangeExcludesMaxAndReachesBothEnds) {
  const struct {
    int min, max;
  } cases[] = {
      {0, 10}, {-3, 3}, {7, 8}, {-100, -95}, {INT_MAX - 4, INT_MAX}, {INT_MIN, INT_MIN + 3}};
  Random rng(7);
  for (const auto& c : cases) {
    bool sawMin = false, sawLast = false;
    for (int i = 0; i < 2000; ++i) {
      const int v = rng.Range(c.min, c.max);
      ASSERT_GE(v, c.min) << c.min << ".." << c.max;
      ASSERT_LT(v, c.max) << c.min << ".." << c.max;
      sawMin |= v == c.min;
      sawLast |= v == c.max - 1;
    }
    EXPECT_TRUE(sawMin && sawLast) << c.min << ".." << c.max;
  }
}

TEST(Random, IntRangeEmptyOrInvertedGivesMin) {
  Random rng(1);
  EXPECT_EQ(rng.Range(5, 5), 5);
  EXPECT_EQ(rng.Range(5, 3), 5);
  EXPECT_EQ(rng.Range(INT_MAX, INT_MIN), INT_MAX);
}

TEST(Random, IntRangeWholeIntSpan) {
  Random rng(3);
  bool sawNegative = false, sawPositive = false;
  for (int i = 0; i < 1000; ++i) {
    const int v = rng.Range(INT_MIN, INT_MAX);
    ASSERT_NE(v, INT_MAX);
    sawNegative |= v < 0;
    sawPositive |= v > 0;
  }
  EXPECT_TRUE(sawNegative && sawPositive);
}

TEST(Random, IntRangeUnbiasedForAwkwardSpan) {
  // A span of 3 * 2^30 is where shortcuts show: taking x % span makes the lowest 2^30 offsets
  // twice as likely (1/2 instead of 1/3), and the multiply-shift without its rejection step
  // lands on multiples of 3 half of the time.
  constexpr int64_t kSpan = int64_t{3} << 30;
  const int min = INT_MIN;
  const int max = static_cast<int>(int64_t{INT_MIN} + kSpan);
  Random rng(11);
  constexpr int kDraws = 30000;
  int low = 0;
  std::vector<int> residues(3, 0);
  for (int i = 0; i < kDraws; ++i) {
    const int64_t offset = int64_t{rng.Range(min, max)} - min;
    ASSERT_LT(offset, kSpan);
    low += offset < (int64_t{1} << 30);
    residues[offset % 3]++;
  }
  EXPECT_NEAR(low / static_cast<double>(kDraws), 1.0 / 3.0, 0.02);
  for (int r : residues) EXPECT_NEAR(r / static_cast<double>(kDraws), 1.0 / 3.0, 0.02);
}

TEST(Random, IntRangeRoughlyUniform) {
  Random rng(2024);
  std::vector<int> counts(10, 0);
  for (int i = 0; i < 100000; ++i) counts[rng.Range(0, 10)]++;
  EXPECT_LT(ChiSquared(counts), kChiSquaredTenBins);
}

TEST(Random, FloatRangeStaysInsideAndReachesBothEnds) {
  const struct {
    float a, b;
  } cases[] = {{0.0f, 1.0f}, {-2.0f, 3.0f}, {3.0f, -2.0f}, {100.0f, 100.5f}, {-1e30f, 1e30f},
               {-3.4e38f, 3.4e38f}};
  Random rng(99);
  for (const auto& c : cases) {
    const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
    float seenLo = hi, seenHi = lo;
    for (int i = 0; i < 20000; ++i) {
      const float v = rng.Range(c.a, c.b);
      ASSERT_TRUE(v >= lo && v <= hi) << v << " outside " << c.a << ".." << c.b;
      seenLo = std::min(seenLo, v);
      seenHi = std::max(seenHi, v);
    }
    const float nearby = (hi - lo) * 1e-3f;
    EXPECT_LT(seenLo - lo, nearby) << c.a << ".." << c.b;
    EXPECT_LT(hi - seenHi, nearby) << c.a << ".." << c.b;
  }
}

TEST(Random, FloatRangeOfOnePointIsThatPoint) {
  Random rng(5);
  EXPECT_EQ(rng.Range(2.5f, 2.5f), 2.5f);
}

TEST(Random, ValueIsInUnitIntervalAndRoughlyUniform) {
  Random rng(8);
  const auto counts = Histogram(10, 100000, [&] {
    const float v = rng.Value();
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    return v;
  });
  EXPECT_LT(ChiSquared(counts), kChiSquaredTenBins);
}

TEST(Random, InsideUnitSphereFillsTheBall) {
  Random rng(21);
  constexpr int kDraws = 20000;
  glm::dvec3 sum(0.0);
  double sumSq = 0;
  for (int i = 0; i < kDraws; ++i) {
    const glm::vec3 p = rng.InsideUnitSphere();
    const float d = glm::dot(p, p);
    ASSERT_LE(d, 1.0f);
    sum += glm::dvec3(p);
    sumSq += d;
  }
  // Uniform in the ball: centred, and E[r^2] = 3/5 (a shell would give 1, the cube 1).
  EXPECT_LT(glm::length(sum / double{kDraws}), 0.02);
  EXPECT_NEAR(sumSq / kDraws, 0.6, 0.01);
}

TEST(Random, InsideUnitCircleFillsTheDisc) {
  Random rng(22);
  constexpr int kDraws = 20000;
  glm::dvec2 sum(0.0);
  double sumSq = 0;
  for (int i = 0; i < kDraws; ++i) {
    const glm::vec2 p = rng.InsideUnitCircle();
    const float d = glm::dot(p, p);
    ASSERT_LE(d, 1.0f);
    sum += glm::dvec2(p);
    sumSq += d;
  }
  EXPECT_LT(glm::length(sum / double{kDraws}), 0.02);
  EXPECT_NEAR(sumSq / kDraws, 0.5, 0.01);  // E[r^2] over the disc
}

TEST(Random, OnUnitSphereIsUniformOnTheSurface) {
  // On a uniform sphere every coordinate is uniform on [-1, 1] (Archimedes); normalising
  // points of the cube instead crowds the directions towards its corners.
  Random rng(23);
  std::vector<glm::vec3> points;
  for (int i = 0; i < 40000; ++i) {
    points.push_back(rng.OnUnitSphere());
    ASSERT_NEAR(glm::length(points.back()), 1.0f, 1e-5f);
  }
  for (int axis = 0; axis < 3; ++axis) {
    size_t i = 0;
    const auto counts = Histogram(10, static_cast<int>(points.size()),
                                  [&] { return (points[i++][axis] + 1.0f) / 2.0f; });
    EXPECT_LT(ChiSquared(counts), kChiSquaredTenBins) << "axis " << axis;
  }
}

TEST(Random, RotationUniformCoversOrientationsEvenly) {
  // A uniform rotation sends a fixed direction to a uniform direction, and its quaternion is
  // uniform on the 3-sphere: E[c^2] = 1/4 and E[c^4] = 1/8 for each component c.
  Random rng(24);
  constexpr int kDraws = 40000;
  std::vector<float> forwardZ;
  glm::dvec4 second(0.0), fourth(0.0);
  for (int i = 0; i < kDraws; ++i) {
    const glm::quat q = rng.RotationUniform();
    ASSERT_NEAR(glm::length(q), 1.0f, 1e-5f);
    forwardZ.push_back((q * glm::vec3(0.0f, 0.0f, 1.0f)).z);
    const glm::dvec4 c(q.w, q.x, q.y, q.z);
    second += c * c;
    fourth += c * c * c * c;
  }
  size_t i = 0;
  const auto counts = Histogram(10, kDraws, [&] { return (forwardZ[i++] + 1.0f) / 2.0f; });
  EXPECT_LT(ChiSquared(counts), kChiSquaredTenBins);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(second[k] / kDraws, 0.25, 0.01) << "component " << k;
    EXPECT_NEAR(fourth[k] / kDraws, 0.125, 0.005) << "component " << k;
  }
}

}  // namespace
}  // namespace bl
