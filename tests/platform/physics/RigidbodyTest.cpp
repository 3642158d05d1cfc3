#include "PhysicsTestSupport.h"

namespace bl::test {
namespace {

Rigidbody& BoxBody(PhysicsScene& s, const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.f)) {
  auto& box = s.Box(name, position, size);
  return box.gameObject().AddComponent<Rigidbody>();
}

TEST(PhysicsRigidbody, FallsUnderGravityLandsAndStops) {
  PhysicsScene s;
  s.Floor();
  auto& body = BoxBody(s, "Crate", {0, 5, 0});
  s.Frames(30);  // half a second of free fall
  EXPECT_NEAR(body.transform().position().y, 5.f - 0.5f * 9.81f * 0.25f, 0.05f);
  EXPECT_NEAR(body.velocity().y, -9.81f * 0.5f, 0.05f);
  s.Frames(240);
  EXPECT_NEAR(body.transform().position().y, 0.5f, 0.03f);  // resting on the floor
  EXPECT_NEAR(glm::length(body.velocity()), 0.f, 0.01f);
  // Queries see the body where it lies.
  auto hit = s.physics.Raycast({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->rigidbody(), &body);
  EXPECT_NEAR(hit->point.y, 1.f, 0.03f);
}

TEST(PhysicsRigidbody, LandsOnAnotherBox) {
  PhysicsScene s;
  s.Floor();
  s.Box("Plinth", {0, 1, 0}, {2, 2, 2});
  auto& body = BoxBody(s, "Crate", {0.3f, 4, -0.2f}, {0.5f, 0.5f, 0.5f});
  s.Frames(240);
  ExpectNear(body.transform().position(), {0.3f, 2.25f, -0.2f}, 0.03f);
  EXPECT_TRUE(body.IsSleeping() || glm::length(body.velocity()) < 0.01f);
}

struct ForceCase {
  ForceMode mode;
  bool everyFrame;
  float expectedSpeed;  // after one second, 2 kg body, (4, 0, 0)
};

TEST(PhysicsRigidbody, ForceModes) {
  const ForceCase cases[] = {
      {ForceMode::Impulse, false, 2.f},
      {ForceMode::VelocityChange, false, 4.f},
      {ForceMode::Force, true, 2.f},
      {ForceMode::Acceleration, true, 4.f},
  };
  for (const ForceCase& c : cases) {
    PhysicsScene s;
    auto& body = BoxBody(s, "Puck", {0, 0, 0});
    body.mass = 2.f;
    body.useGravity = false;
    s.world.Step();
    if (!c.everyFrame) {
      body.AddForce({4, 0, 0}, c.mode);
      EXPECT_NEAR(body.velocity().x, c.expectedSpeed, 1e-4f) << "at once";
    }
    for (int i = 0; i < 60; ++i) {
      if (c.everyFrame) body.AddForce({4, 0, 0}, c.mode);
      s.world.Step();
    }
    EXPECT_NEAR(body.velocity().x, c.expectedSpeed, 0.01f) << static_cast<int>(c.mode);
    EXPECT_NEAR(body.velocity().y, 0.f, 1e-4f);
  }
}

TEST(PhysicsRigidbody, DragSlowsAsExpected) {
  PhysicsScene s;
  auto& body = BoxBody(s, "Puck", {0, 0, 0});
  body.useGravity = false;
  body.drag = 1.f;
  s.world.Step();
  body.SetVelocity({10, 0, 0});
  s.Frames(60);
  EXPECT_NEAR(body.velocity().x, 10.f * std::exp(-1.f), 0.02f);
}

TEST(PhysicsRigidbody, KinematicSwitchAtRunTime) {
  PhysicsScene s;
  auto& body = BoxBody(s, "Lift", {0, 10, 0});
  s.Frames(30);
  const float fallen = body.transform().position().y;
  ASSERT_LT(fallen, 9.f);

  body.SetKinematic(true);
  s.Frames(30);
  EXPECT_FLOAT_EQ(body.transform().position().y, fallen);  // gravity no longer acts
  // A kinematic body follows its transform, and queries follow it too.
  body.transform().SetPosition({3, 2, 0});
  s.Frames(2);
  ExpectNear(body.transform().position(), {3, 2, 0}, 1e-5f);
  EXPECT_NEAR(s.physics.Raycast({3, 10, 0}, {0, -1, 0})->point.y, 2.5f, 1e-4f);
  body.AddForce({0, 100, 0}, ForceMode::VelocityChange);  // ignored while kinematic
  EXPECT_EQ(body.velocity().y, 0.f);

  // Setting the field works as well; the body falls again from rest.
  body.isKinematic = false;
  s.Frames(30);
  EXPECT_NEAR(body.transform().position().y, 2.f - 0.5f * 9.81f * 0.25f, 0.05f);
}

TEST(PhysicsRigidbody, KinematicBodyPushesDynamicOnes) {
  PhysicsScene s;
  s.Floor();
  auto& pusher = BoxBody(s, "Pusher", {-2, 0.5f, 0});
  pusher.isKinematic = true;
  auto& ball = s.Sphere("Ball", {0, 0.5f, 0}, 0.5f).gameObject().AddComponent<Rigidbody>();
  s.Frames(10);
  for (int i = 0; i < 60; ++i) {
    pusher.transform().Translate({2.f / 60.f, 0, 0}, Space::World);
    s.world.Step();
  }
  EXPECT_GT(ball.transform().position().x, 0.9f);  // shoved at least as far as the pusher went into it
}

TEST(PhysicsRigidbody, TeleportAndTimeScale) {
  PhysicsScene s;
  auto& body = BoxBody(s, "Crate", {0, 0, 0});
  body.useGravity = false;
  s.world.Step();
  body.SetVelocity({1, 0, 0});
  body.transform().SetPosition({10, 0, 0});
  s.Frames(60);
  EXPECT_NEAR(body.transform().position().x, 11.f, 0.01f);  // moved on from where it was put

  s.world.time().timeScale = 0.f;
  const uint64_t steps = s.physics.subStepCount();
  s.Frames(10);
  EXPECT_EQ(s.physics.subStepCount(), steps);
  EXPECT_NEAR(body.transform().position().x, 11.f, 0.01f);
}

TEST(PhysicsRigidbody, SubStepsSplitTheFrame) {
  PhysicsScene s;
  s.world.Step();
  EXPECT_EQ(s.physics.subStepCount(), 2u);  // 1/60 s in steps of at most 1/120 s
  s.world.Step(0.05f);
  EXPECT_EQ(s.physics.subStepCount(), 8u);
  s.world.Step(1.f);  // a long hitch: capped, the physics runs slow instead
  EXPECT_EQ(s.physics.subStepCount(), 16u);
}

TEST(PhysicsRigidbody, CollidersAddedLaterAndRemovedJoinTheBody) {
  PhysicsScene s;
  s.Floor();
  SceneObject& o = s.Object("Crate", {0, 3, 0});
  auto& body = o.AddComponent<Rigidbody>();
  auto& box = o.AddComponent<BoxCollider>();
  EXPECT_EQ(box.attachedRigidbody(), &body);
  s.Frames(180);
  EXPECT_NEAR(o.transform().position().y, 0.5f, 0.03f);
  // Without a rigid body the collider stays put where the body left it.
  s.world.Destroy(body);
  s.world.Step();
  EXPECT_EQ(box.attachedRigidbody(), nullptr);
  EXPECT_NEAR(s.physics.Raycast({0, 10, 0}, {0, -1, 0})->point.y, 1.f, 0.03f);
}

}  // namespace
}  // namespace bl::test
