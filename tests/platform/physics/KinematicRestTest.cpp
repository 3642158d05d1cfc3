// A kinematic body that stays put sleeps, so that a level's doors at rest cost the physics
// nothing, and it still blocks, is found by queries and wakes the moment it moves.
#include "PhysicsTestSupport.h"

namespace bl::test {
namespace {

TEST(PhysicsRigidbody, AKinematicBodyAtRestSleepsYetBlocksAndWakesWhenItMoves) {
  PhysicsScene s;
  s.Floor();
  auto& leaf = s.Box("Leaf", {0, 1, 0}, {1, 2, 0.1f}).gameObject().AddComponent<Rigidbody>();
  leaf.isKinematic = true;
  s.Frames(3);
  EXPECT_TRUE(leaf.IsSleeping());
  EXPECT_EQ(leaf.velocity(), glm::vec3(0.f));
  auto& ball = s.Sphere("Ball", {0, 3, 0}, 0.04f).gameObject().AddComponent<Rigidbody>();
  s.Frames(120);
  EXPECT_NEAR(ball.transform().position().y, 2.04f, 0.02f);  // it lands on the sleeping leaf's edge
  ASSERT_TRUE(s.physics.Raycast({0, 1, -3}, {0, 0, 1}));

  // It swings away: awake while it moves, and the queries follow it.
  for (int i = 0; i < 30; ++i) {
    leaf.transform().Translate({0, 0, 2.f / 30.f}, Space::World);
    s.world.Step();
    EXPECT_FALSE(leaf.IsSleeping()) << i;
  }
  auto hit = s.physics.Raycast({0, 1, -3}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.z, 2.f - 0.05f, 1e-3f);
  s.Frames(3);
  EXPECT_TRUE(leaf.IsSleeping());
  EXPECT_EQ(leaf.velocity(), glm::vec3(0.f));
}

}  // namespace
}  // namespace bl::test
