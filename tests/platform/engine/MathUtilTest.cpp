#include "platform/engine/MathUtil.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace bl::math {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const glm::vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

void ExpectVecNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation, whichever of q and -q each one is: they must move the axes alike.
void ExpectSameRotation(const glm::quat& actual, const glm::quat& expected,
                        float tolerance = 1e-4f) {
  for (const glm::vec3& axis : {kX, kY, kZ}) {
    ExpectVecNear(actual * axis, expected * axis, tolerance);
  }
}

TEST(MathUtil, ScalarHelpers) {
  EXPECT_EQ(Clamp(5.0f, 0.0f, 3.0f), 3.0f);
  EXPECT_EQ(Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
  EXPECT_EQ(Clamp01(0.25f), 0.25f);
  EXPECT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
  EXPECT_EQ(Lerp(2.0f, 4.0f, 1.5f), 4.0f);
  EXPECT_EQ(Lerp(2.0f, 4.0f, -1.0f), 2.0f);
  EXPECT_EQ(LerpUnclamped(2.0f, 4.0f, 1.5f), 5.0f);
  EXPECT_EQ(InverseLerp(2.0f, 4.0f, 3.5f), 0.75f);
  EXPECT_EQ(InverseLerp(4.0f, 2.0f, 3.5f), 0.25f);
  EXPECT_EQ(InverseLerp(2.0f, 4.0f, 9.0f), 1.0f);
  EXPECT_EQ(InverseLerp(3.0f, 3.0f, 3.0f), 0.0f);
}

TEST(MathUtil, MoveTowardsLandsExactly) {
  const struct {
    float current, target, maxDelta, expected;
  } cases[] = {{0, 10, 3, 3}, {10, 0, 3, 7}, {9, 10, 3, 10}, {0.1f, 0.3f, 5, 0.3f}, {4, 4, 1, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(MoveTowards(c.current, c.target, c.maxDelta), c.expected)
        << c.current << "->" << c.target;
  }
}

TEST(MathUtil, RepeatWrapsIntoHalfOpenRange) {
  const struct {
    float t, length, expected;
  } cases[] = {{370, 360, 10},  {-10, 360, 350}, {720, 360, 0}, {-720, 360, 0},
               {5.5f, 2, 1.5f}, {-0.5f, 2, 1.5f}, {3, 0, 0},    {3, -2, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Repeat(c.t, c.length), c.expected) << c.t;
  // A hair below zero must not come back as the length itself.
  for (float t : {-1e-6f, -1e-20f, -0.0f, 1e7f + 0.5f}) {
    const float r = Repeat(t, 360.0f);
    EXPECT_TRUE(r >= 0.0f && r < 360.0f) << t << " -> " << r;
  }
  EXPECT_FALSE(std::signbit(Repeat(-0.0f, 360.0f)));
}

TEST(MathUtil, DeltaAngleIsShortestSignedTurn) {
  const struct {
    float current, target, expected;
  } cases[] = {{10, 350, -20}, {350, 10, 20},  {0, 180, 180}, {0, -180, 180}, {0, 540, 180},
               {30, 750, 0},   {-90, 90, 180}, {0, 179, 179}, {0, 181, -179}, {1000, -1000, 160}};
  for (const auto& c : cases) {
    EXPECT_NEAR(DeltaAngle(c.current, c.target), c.expected, 1e-3f)
        << c.current << "->" << c.target;
  }
}

TEST(MathUtil, LerpAngleGoesTheShortWay) {
  EXPECT_FLOAT_EQ(LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
  EXPECT_FLOAT_EQ(LerpAngle(10.0f, 350.0f, 0.25f), 5.0f);
  EXPECT_FLOAT_EQ(LerpAngle(0.0f, 90.0f, 2.0f), 90.0f);
}

TEST(MathUtil, VectorLerpClamps) {
  ExpectVecNear(Lerp(glm::vec3(0), glm::vec3(2, 4, 6), 0.5f), glm::vec3(1, 2, 3));
  ExpectVecNear(Lerp(glm::vec3(0), glm::vec3(2, 4, 6), 3.0f), glm::vec3(2, 4, 6));
}

TEST(MathUtil, VectorSlerpTurnsAndScales) {
  const float h = std::sqrt(0.5f);
  // A quarter turn from x to z with the length going from 1 to 3.
  ExpectVecNear(Slerp(kX, 3.0f * kZ, 0.5f), 2.0f * glm::vec3(h, 0, h));
  ExpectVecNear(Slerp(kX, 3.0f * kZ, 0.0f), kX);
  ExpectVecNear(Slerp(kX, 3.0f * kZ, 7.0f), 3.0f * kZ);
  const glm::vec3 third = Slerp(kX, kY, 1.0f / 3.0f);
  EXPECT_NEAR(glm::degrees(std::atan2(third.y, third.x)), 30.0f, 1e-3f);
  // Opposite directions turn round world up: front to back passes through the side.
  const glm::vec3 half = Slerp(kZ, -2.0f * kZ, 0.5f);
  EXPECT_NEAR(half.y, 0.0f, 1e-5f);
  EXPECT_NEAR(half.z, 0.0f, 1e-5f);
  EXPECT_NEAR(std::abs(half.x), 1.5f, 1e-5f);
  // Nowhere to turn from: plain lerp.
  ExpectVecNear(Slerp(glm::vec3(0), 4.0f * kY, 0.25f), kY);
  ExpectVecNear(Slerp(2.0f * kY, 4.0f * kY, 0.5f), 3.0f * kY);
}

TEST(MathUtil, QuaternionSlerpShortestPath) {
  const glm::quat from = QuaternionFromEuler({0, 0, 0});
  const glm::quat to = QuaternionFromEuler({0, 90, 0});
  ExpectSameRotation(Slerp(from, to, 0.5f), QuaternionFromEuler({0, 45, 0}));
  // -to is the same rotation: the result must not go the long way round.
  ExpectSameRotation(Slerp(from, -to, 0.5f), QuaternionFromEuler({0, 45, 0}));
  ExpectSameRotation(Slerp(from, to, 2.0f), to);
  ExpectSameRotation(Slerp(from, to, -1.0f), from);
  // 350 -> 10 degrees of yaw passes through 0, not 180.
  ExpectSameRotation(Slerp(QuaternionFromEuler({0, 350, 0}), QuaternionFromEuler({0, 10, 0}), 0.5f),
                     glm::quat(1, 0, 0, 0));
  EXPECT_NEAR(glm::length(Slerp(from, QuaternionFromEuler({10, 20, 30}), 0.3f)), 1.0f, 1e-6f);
}

// Three steps from a starting state, computed by hand (in double) from the spring's formula.
struct DampCase {
  float current, target, velocity, smoothTime, deltaTime, maxSpeed;
  struct {
    float position, velocity;
  } steps[3];
};
const DampCase kDampCases[] = {
    {0, 10, 0, 1, 0.1f, kInf,
     {{0.17263406f, 3.27578865f}, {0.61055765f, 5.36539563f}, {1.21204896f, 6.59096328f}}},
    // maxSpeed 5 with smoothTime 1: the target is pulled to within 5 of the position.
    {0, 10, 0, 1, 0.1f, 5,
     {{0.08631703f, 1.63789432f}, {0.30676895f, 2.71097345f}, {0.61510038f, 3.41400953f}}},
    // Moving away at first, then pulled back.
    {5, -1, 2, 0.3f, 1.0f / 60, kInf,
     {{4.99628018f, -2.38657918f}, {4.92715042f, -5.87375266f}, {4.80639213f, -8.60206242f}}},
};

TEST(MathUtil, SmoothDampMatchesHandComputedSteps) {
  for (const auto& c : kDampCases) {
    float x = c.current, v = c.velocity;
    for (const auto& step : c.steps) {
      x = SmoothDamp(x, c.target, v, c.smoothTime, c.deltaTime, c.maxSpeed);
      EXPECT_NEAR(x, step.position, 1e-5f);
      EXPECT_NEAR(v, step.velocity, 1e-4f);
    }
  }
}

TEST(MathUtil, VectorSmoothDampMatchesTheScalarAlongALine) {
  // Along a line the vector spring is the scalar one; off the axes, a speed cap applied per
  // component instead of by distance would not match.
  const glm::vec3 dir = glm::vec3(1, 2, 2) / 3.0f;
  for (const auto& c : kDampCases) {
    glm::vec3 x = c.current * dir, v = c.velocity * dir;
    for (const auto& step : c.steps) {
      x = SmoothDamp(x, c.target * dir, v, c.smoothTime, c.deltaTime, c.maxSpeed);
      ExpectVecNear(x, step.position * dir, 1e-5f);
      ExpectVecNear(v, step.velocity * dir, 1e-4f);
    }
  }
}

TEST(MathUtil, SmoothDampConverges) {
  float x = 0, v = 0;
  glm::vec3 p(0), pv(0);
  for (int i = 0; i < 180; ++i) {
    x = SmoothDamp(x, 10.0f, v, 0.25f, 1.0f / 60);
    p = SmoothDamp(p, glm::vec3(10, -4, 2), pv, 0.25f, 1.0f / 60);
  }
  EXPECT_NEAR(x, 10.0f, 1e-3f);
  EXPECT_NEAR(v, 0.0f, 1e-2f);
  ExpectVecNear(p, glm::vec3(10, -4, 2), 1e-3f);
  ExpectVecNear(pv, glm::vec3(0), 1e-2f);
}

TEST(MathUtil, SmoothDampNeverOvershoots) {
  // A plain approach closes in for ever; thrown at the target, or stepped coarsely, the
  // spring would cross it and must stop on it instead.
  const struct {
    float current, target, velocity, smoothTime, deltaTime;
    bool lands;
  } cases[] = {
      {0, 10, 0, 0.3f, 1.0f / 60, false}, {10, 0, 0, 0.3f, 1.0f / 60, false},
      {5, 0, -100, 0.5f, 1.0f / 60, true}, {0, 5, 100, 0.5f, 1.0f / 30, true},
      {0, 1, 0, 0.1f, 1.0f, true},         {0, 1, 0, 0.0f, 1.0f / 60, true},
  };
  for (const auto& c : cases) {
    const float side = c.target > c.current ? 1.0f : -1.0f;
    float x = c.current, v = c.velocity;
    glm::vec3 p(c.current), pv(c.velocity);
    bool arrived = false;
    for (int i = 0; i < 600; ++i) {
      x = SmoothDamp(x, c.target, v, c.smoothTime, c.deltaTime);
      ASSERT_LE((x - c.target) * side, 0.0f) << "from " << c.current << " step " << i;
      if (arrived) {
        ASSERT_EQ(x, c.target) << "left the target after reaching it";
      }
      arrived |= x == c.target;

      p = SmoothDamp(p, glm::vec3(c.target), pv, c.smoothTime, c.deltaTime);
      ASSERT_LE((p.x - c.target) * side, 0.0f) << "vector from " << c.current << " step " << i;
    }
    if (c.lands) {
      EXPECT_TRUE(arrived) << "from " << c.current;
    }
  }
}

TEST(MathUtil, SmoothDampRespectsMaxSpeed) {
  constexpr float kMax = 10.0f, kDt = 1.0f / 60;
  float x = 0, v = 0;
  glm::vec3 p(0), pv(0);
  for (int i = 0; i < 600; ++i) {
    const float before = x;
    x = SmoothDamp(x, 1000.0f, v, 0.5f, kDt, kMax);
    ASSERT_LE((x - before) / kDt, kMax * 1.0001f) << "step " << i;
    const glm::vec3 from = p;
    p = SmoothDamp(p, glm::vec3(1000, 1000, 0), pv, 0.5f, kDt, kMax);
    ASSERT_LE(glm::length(p - from) / kDt, kMax * 1.0001f) << "step " << i;
  }
  EXPECT_GT(x, 0.9f * kMax * 600 * kDt - kMax);  // and it does get going
}

TEST(MathUtil, SmoothDampWithoutTimeChangesNothing) {
  float v = 3.0f;
  EXPECT_EQ(SmoothDamp(0.1f, 10.0f, v, 0.3f, 0.0f), 0.1f);
  EXPECT_EQ(v, 3.0f);
  v = 0.0f;
  EXPECT_EQ(SmoothDamp(2.0f, 2.0f, v, 0.3f, 0.0f), 2.0f);
  EXPECT_EQ(v, 0.0f);
  glm::vec3 pv(1, 2, 3);
  const glm::vec3 start(0.1f, 0.2f, 0.3f);
  EXPECT_EQ(SmoothDamp(start, glm::vec3(5), pv, 0.3f, 0.0f), start);
  EXPECT_EQ(pv, glm::vec3(1, 2, 3));
}

TEST(MathUtil, EulerAxesAndOrder) {
  // Positive yaw turns right, positive pitch tips the nose down, and roll applies first, then
  // pitch, then yaw: a reversed order moves these axes elsewhere.
  const struct {
    glm::vec3 euler, in, out;
  } cases[] = {
      {{0, 90, 0}, kZ, kX},  {{90, 0, 0}, kZ, -kY},  {{0, 0, 90}, kY, -kX},
      {{90, 90, 0}, kZ, -kY}, {{90, 90, 0}, kX, -kZ}, {{0, 90, 90}, kX, kY},
  };
  for (const auto& c : cases) ExpectVecNear(QuaternionFromEuler(c.euler) * c.in, c.out);
}

void ExpectAngleNear(float actual, float expected) {
  EXPECT_TRUE(actual >= 0.0f && actual < 360.0f) << actual;
  EXPECT_NEAR(DeltaAngle(actual, expected), 0.0f, 1e-3f) << actual << " vs " << expected;
}

TEST(MathUtil, EulerReadsBackWrapped) {
  EXPECT_NEAR(EulerAngles(QuaternionFromEuler({-10, 0, 0})).x, 350.0f, 1e-3f);
  const struct {
    glm::vec3 in, out;
  } cases[] = {
      {{30, 45, 60}, {30, 45, 60}},       {{-10, -20, -30}, {350, 340, 330}},
      {{45, 400, -720}, {45, 40, 0}},     {{0, 180, 0}, {0, 180, 0}},
      {{89.5f, 10, 20}, {89.5f, 10, 20}}, {{-89.5f, 10, 20}, {270.5f, 10, 20}},
      {{180, 0, 0}, {0, 180, 180}},       {{0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const glm::vec3 e = EulerAngles(QuaternionFromEuler(c.in));
    ExpectAngleNear(e.x, c.out.x);
    ExpectAngleNear(e.y, c.out.y);
    ExpectAngleNear(e.z, c.out.z);
  }
}

TEST(MathUtil, EulerAtGimbalLockPutsTheTurnInYaw) {
  // Looking straight down, roll and yaw both spin about the view axis (yaw - roll for pitch
  // 90, yaw + roll for pitch -90).
  const struct {
    glm::vec3 in, out;
  } cases[] = {
      {{90, 30, 20}, {90, 10, 0}}, {{-90, 30, 20}, {270, 50, 0}}, {{90, 0, 45}, {90, 315, 0}}};
  for (const auto& c : cases) {
    const glm::quat q = QuaternionFromEuler(c.in);
    const glm::vec3 e = EulerAngles(q);
    ExpectAngleNear(e.x, c.out.x);
    ExpectAngleNear(e.y, c.out.y);
    EXPECT_EQ(e.z, 0.0f);
    ExpectSameRotation(QuaternionFromEuler(e), q);
  }
}

TEST(MathUtil, EulerRoundTripIsTheSameRotation) {
  const glm::vec3 angles[] = {{10, 20, 30},   {-45, 170, -100}, {135, 45, 270}, {89.99f, 123, 4},
                              {-90, 10, 0},   {200, -300, 400}, {0, 0, 180},    {359, 359, 359},
                              {90.01f, 5, 6}, {-179, 1, 2}};
  for (const glm::vec3& a : angles) {
    const glm::quat q = QuaternionFromEuler(a);
    const glm::vec3 e = EulerAngles(q);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(e[i] >= 0.0f && e[i] < 360.0f) << e[i];
    ExpectSameRotation(QuaternionFromEuler(e), q);
    // Quaternions that have drifted off unit length read as the same rotation.
    ExpectSameRotation(QuaternionFromEuler(EulerAngles(q * 1.01f)), q);
  }
}

TEST(MathUtil, LookRotationOfTheAxes) {
  const struct {
    glm::vec3 forward, up, euler;
  } cases[] = {
      {kZ, kY, {0, 0, 0}},           {3.0f * kX, kY, {0, 90, 0}},  {-kX, kY, {0, 270, 0}},
      {-2.0f * kZ, kY, {0, 180, 0}}, {kY, kY, {270, 0, 0}},        {-kY, kY, {90, 0, 0}},
      {{1, 0, 1}, kY, {0, 45, 0}},   {{0, -1, 1}, kY, {45, 0, 0}}, {kZ, kX, {0, 0, 270}},
      {kZ, {0, 1, 1}, {0, 0, 0}},    {kX, kX, {0, 90, 0}},  // up along forward: world up
  };
  for (const auto& c : cases) {
    ExpectSameRotation(LookRotation(c.forward, c.up), QuaternionFromEuler(c.euler));
  }
  EXPECT_EQ(LookRotation(glm::vec3(0)), glm::quat(1, 0, 0, 0));
}

TEST(MathUtil, LookRotationAimsForwardAndKeepsUpUp) {
  const struct {
    glm::vec3 forward, up;
  } cases[] = {
      {{1, 2, 3}, kY}, {{-4, 0.5f, -1}, kY}, {{0.2f, -0.9f, 0.1f}, kY}, {{1, 1, 1}, {0, 0, 1}}};
  for (const auto& c : cases) {
    const glm::quat q = LookRotation(c.forward, c.up);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    ExpectVecNear(q * kZ, glm::normalize(c.forward));
    EXPECT_NEAR(glm::dot(q * kX, c.up), 0.0f, 1e-5f);  // right is level
    EXPECT_GT(glm::dot(q * kY, c.up), 0.0f);           // and the top is not upside down
  }
}

TEST(MathUtil, VectorAngle) {
  const struct {
    glm::vec3 a, b;
    float degrees;
  } cases[] = {{kX, kY, 90},         {kX, 5.0f * kX, 0},        {kX, -kX, 180},
               {kX, {1, 1, 0}, 45},  {kZ, {0, -1, -1}, 135},    {glm::vec3(0), kX, 0},
               // acos of a dot product this close to 1 would read 0.
               {kX, {1, 1e-4f, 0}, 0.00572958f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Angle(c.a, c.b), c.degrees, 1e-5f * std::max(1.0f, c.degrees));
  }
}

TEST(MathUtil, QuaternionAngleAndRotateTowards) {
  const glm::quat id(1, 0, 0, 0);
  const glm::quat yaw90 = QuaternionFromEuler({0, 90, 0});
  EXPECT_NEAR(AngleBetween(id, yaw90), 90.0f, 1e-3f);
  EXPECT_NEAR(AngleBetween(id, QuaternionFromEuler({0, 270, 0})), 90.0f, 1e-3f);
  EXPECT_NEAR(AngleBetween(yaw90, -yaw90), 0.0f, 1e-3f);
  const glm::quat roll = QuaternionFromEuler({0, 0, 20});
  EXPECT_NEAR(AngleBetween(roll, QuaternionFromEuler({0, 0, 20.01f})), 0.01f, 1e-4f);

  ExpectSameRotation(RotateTowards(id, yaw90, 30.0f), QuaternionFromEuler({0, 30, 0}));
  EXPECT_EQ(RotateTowards(id, yaw90, 100.0f), yaw90);
  EXPECT_EQ(RotateTowards(id, yaw90, -5.0f), id);
  // Turning a few degrees at a time gets there in the expected number of steps.
  glm::quat q = QuaternionFromEuler({0, 0, 0});
  const glm::quat target = QuaternionFromEuler({30, 60, 10});
  const float total = AngleBetween(q, target);
  int steps = 0;
  while (q != target && steps < 1000) {
    q = RotateTowards(q, target, 5.0f);
    ++steps;
  }
  EXPECT_EQ(steps, static_cast<int>(std::ceil(total / 5.0f)));
}

}  // namespace
}  // namespace bl::math
