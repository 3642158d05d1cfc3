/*
 * Checks that camera shakes move a pivot, add up, fade and leave it at rest. The fixture hangs a
 * CameraShaker on a child of a rig and steps the World at a fixed 0.01 s, so a shake's length
 * turns into a known number of frames. BounceShake can also be sampled directly at a given time,
 * which gives the expected values for what the shaker sums up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "platform/kits/CameraShaker.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

// Adds a length in metres to one in degrees, so the number has no unit. It serves to tell rest
// from motion, being zero when both parts are zero, and to compare offsets of like shape.
float Size(const ShakeOffset& o) { return glm::length(o.position) + glm::length(o.eulerAngles); }

struct ShakeTest : ::testing::Test {
  World world{WorldOptions{.fixedDeltaTime = 0.01f}};
  // From here each member's initialiser uses an earlier one, so their order matters.
  SceneObject& rig = world.CreateObject("Rig");
  SceneObject& pivot = world.CreateObject("ShakePivot", &rig);
  CameraShaker& shaker = pivot.AddComponent<CameraShaker>();
  BounceShakeParams params;
  ShakeTest() {
    rig.transform().SetPosition({0, 1.7f, 0});
    // The rest pose is neither zero nor unturned, so a shaker that reset the pivot to the origin
    // instead of to its rest pose would fail.
    pivot.transform().SetLocalPosition({0, 0.1f, 0});
    pivot.transform().SetLocalEulerAngles({0, 90, 0});
    params.frequency = 20.f;
    params.numBounces = 4;  // (4 + 1) / 20 = 0.25 s
  }
};

TEST_F(ShakeTest, ShakesThenComesBackExactlyToRest) {
  ASSERT_TRUE(shaker.AddShake(params, {0, 0, 0}));
  float largest = 0.f;
  int frames = 0;
  // The limit of 100 frames keeps the loop finite if the shake does not end; 0.25 s at 0.01 s a
  // frame should take 25.
  for (; frames < 100 && shaker.activeShakes() > 0; ++frames) {
    world.Step();
    largest = std::max(largest, Size(shaker.CurrentOffset()));
    if (frames == 10) {
      EXPECT_NE(pivot.transform().localPosition(), glm::vec3(0, 0.1f, 0));
    }
  }
  EXPECT_EQ(frames, 25);
  EXPECT_GT(largest, params.rotationStrength * 0.3f);
  // Exact equality on purpose: a small leftover would shift the camera a little with every shake.
  EXPECT_EQ(Size(shaker.CurrentOffset()), 0.f);
  EXPECT_EQ(pivot.transform().localPosition(), glm::vec3(0, 0.1f, 0));
  EXPECT_NEAR(pivot.transform().localEulerAngles().y, 90.f, 1e-4f);
}

TEST_F(ShakeTest, BouncesDieAway) {
  params.positionAxes = params.rotationAxes = glm::vec3(1.f);  // so each bounce's size is its envelope
  BounceShake shake(params, 1.f, world.random());
  float previousPeak = 1e9f;
  // At 20 bounces a second the four peaks are sampled at 0.05, 0.10, 0.15 and 0.20 s, and the
  // shake ends at 0.25 s.
  for (int bounce = 1; bounce <= params.numBounces; ++bounce) {
    // Each bounce point is reached at bounce / frequency.
    const float peak = Size(shake.Sample(static_cast<float>(bounce) / params.frequency));
    EXPECT_LT(peak, previousPeak) << "bounce " << bounce;
    EXPECT_GT(peak, 0.f);
    previousPeak = peak;
  }
  // Zero at both ends means the shake starts and stops without a jump.
  EXPECT_EQ(Size(shake.Sample(shake.duration())), 0.f);
  EXPECT_EQ(Size(shake.Sample(0.f)), 0.f);
}

TEST_F(ShakeTest, ConcurrentShakesAddUp) {
  BounceShake a(params, 1.f, world.random());
  // Changed after a was built, so a keeps 20 and b gets 12.
  params.frequency = 12.f;
  BounceShake b(params, 0.5f, world.random());
  world.Step();
  // Read just before the shakes are added, so t below is their age: 7 steps of 0.01 s, about 0.07
  // s, when both are still running.
  const double start = world.time().time;
  shaker.AddShake(a);
  shaker.AddShake(b);
  for (int i = 0; i < 7; ++i) world.Step();
  const float t = static_cast<float>(world.time().time - start);
  const ShakeOffset sum = shaker.CurrentOffset();
  const ShakeOffset expected = [&] {
    ShakeOffset e = a.Sample(t);
    e += b.Sample(t);
    return e;
  }();
  EXPECT_NEAR(glm::distance(sum.position, expected.position), 0.f, 1e-6f);
  EXPECT_NEAR(glm::distance(sum.eulerAngles, expected.eulerAngles), 0.f, 1e-5f);
  // Both parts must be non-zero, or the sum would prove nothing about adding.
  EXPECT_GT(Size(a.Sample(t)), 0.f);
  EXPECT_GT(Size(b.Sample(t)), 0.f);

  // With the 7 steps above this makes 0.37 s, which lies between the two ends.
  for (int i = 0; i < 30; ++i) world.Step();  // a is done at 0.25 s, b goes on to 0.42 s
  EXPECT_EQ(shaker.activeShakes(), 1u);
}

TEST_F(ShakeTest, APauseHoldsTheShake) {
  shaker.AddShake(params, {0, 0, 0});
  for (int i = 0; i < 5; ++i) world.Step();
  const ShakeOffset before = shaker.CurrentOffset();
  world.time().timeScale = 0.f;
  // 50 frames would be 0.5 s of game time, twice the shake's length, so it outlives them only if
  // it follows the scaled time.
  for (int i = 0; i < 50; ++i) world.Step();
  EXPECT_EQ(shaker.activeShakes(), 1u);
  EXPECT_EQ(shaker.CurrentOffset().position, before.position);
}

TEST_F(ShakeTest, DistanceWeakensAndFarSourcesDoNotShake) {
  params.fullStrengthDistance = 5.f;
  params.falloffDistance = 10.f;
  EXPECT_EQ(params.AttenuationAt(3.f), 1.f);
  // 10 is 5 past the full-strength distance, half of the falloff, hence 1 - 5 / 10. A source 20
  // away lies beyond 5 + 10 = 15, so it adds no shake.
  EXPECT_FLOAT_EQ(params.AttenuationAt(10.f), 0.5f);
  EXPECT_FALSE(shaker.AddShake(params, pivot.transform().position() + glm::vec3(20, 0, 0)));
  EXPECT_EQ(shaker.activeShakes(), 0u);
}

TEST_F(ShakeTest, BadParametersAreRefusedWithAWarning) {
  LogCapture log;
  // The shake's length is (numBounces + 1) / frequency, which has no value at zero.
  params.frequency = 0.f;
  EXPECT_FALSE(shaker.AddShake(params, {0, 0, 0}));
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_THAT(log.Warnings()[0], ::testing::HasSubstr("\"Rig/ShakePivot\" ignored a shake: frequency"));
}

TEST_F(ShakeTest, WithoutApplyingTheTransformIsLeftToTheGame) {
  // The offset is still worked out each step, but the pivot keeps its rest position.
  shaker.applyToTransform = false;
  shaker.AddShake(params, {0, 0, 0});
  for (int i = 0; i < 5; ++i) world.Step();
  EXPECT_GT(Size(shaker.CurrentOffset()), 0.f);
  EXPECT_EQ(pivot.transform().localPosition(), glm::vec3(0, 0.1f, 0));
}

}  // namespace
}  // namespace bl::test
