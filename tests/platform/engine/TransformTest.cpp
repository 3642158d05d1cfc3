/*
 * Transforms are checked for how local and world poses relate through a parent, how Euler angles
 * read back, what reparenting preserves, and where LookAt points. Each test builds a small
 * hierarchy in its own World and reads results without stepping it, so changes must show at once.
 * Positions and angles are compared with a tolerance because they pass through float rotations.
 */
#include <gtest/gtest.h>

#include "platform/engine/MathUtil.h"
#include "platform/engine/World.h"

namespace bl::test {
namespace {

void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, ChildFollowsParentPoseAndScale) {
  World world;
  SceneObject& car = world.CreateObject("Car");
  SceneObject& seat = world.CreateObject("Seat", &car);
  seat.transform().SetLocalPosition({1, 0, 0});
  car.transform().SetPosition({10, 0, 0});
  car.transform().SetEulerAngles({0, 90, 0});  // yaw right: local +x points to world -z
  car.transform().SetLocalScale({2, 2, 2});
  // Scale, then rotation, then translation: (1, 0, 0) doubles to (2, 0, 0), the yaw turns it to
  // (0, 0, -2), and the car's position makes it (10, 0, -2).
  ExpectNear(seat.transform().position(), {10, 0, -2});
  ExpectNear(seat.transform().forward(), {1, 0, 0});
  ExpectNear(seat.transform().lossyScale(), {2, 2, 2});
  ExpectNear(car.transform().InverseTransformPoint(seat.transform().position()), {1, 0, 0});

  // Takes a world position, so it has to be converted through the car's move, turn and scale to
  // read back unchanged.
  seat.transform().SetPosition({0, 5, 0});
  ExpectNear(seat.transform().position(), {0, 5, 0});
}

TEST(Transform, EulerAnglesReadBackInZeroTo360) {
  World world;
  Transform& t = world.CreateObject("Head").transform();
  t.SetLocalEulerAngles({-10, 0, 0});
  // Negative angles come back with a full turn added: -10 as 350, and -90 as 270 below.
  ExpectNear(t.localEulerAngles(), {350, 0, 0}, 1e-3f);
  t.SetLocalEulerAngles({0, -90, 0});
  ExpectNear(t.localEulerAngles(), {0, 270, 0}, 1e-3f);
  // Positive pitch looks down.
  t.SetLocalEulerAngles({30, 0, 0});
  EXPECT_LT(t.forward().y, 0);
}

TEST(Transform, ReparentingKeepsTheWorldPoseUnlessAskedNot) {
  World world;
  SceneObject& hand = world.CreateObject("Hand");
  hand.transform().SetPosition({0, 1, 0});
  hand.transform().SetEulerAngles({0, 45, 0});
  SceneObject& gun = world.CreateObject("Gun");
  gun.transform().SetPosition({2, 1, 0});
  gun.transform().SetParent(&hand.transform());
  ExpectNear(gun.transform().position(), {2, 1, 0});
  SceneObject& mag = world.CreateObject("Mag");
  mag.transform().SetLocalPosition({0, -0.1f, 0});
  // With false the local offset is kept instead of the world pose, so the magazine jumps to its
  // place on the gun.
  mag.transform().SetParent(&gun.transform(), false);
  ExpectNear(mag.transform().localPosition(), {0, -0.1f, 0});
  ExpectNear(mag.transform().position(), gun.transform().TransformPoint({0, -0.1f, 0}));
  EXPECT_EQ(hand.transform().Find("Gun/Mag"), &mag.transform());
}

TEST(Transform, LookAtFacesTheTarget) {
  World world;
  Transform& t = world.CreateObject("Eye").transform();
  t.SetPosition({1, 1, 1});
  t.LookAt({1, 1, -9});
  ExpectNear(t.forward(), {0, 0, -1});
  ExpectNear(t.up(), {0, 1, 0});
}

}  // namespace
}  // namespace bl::test
