#include "PhysicsTestSupport.h"

namespace bl::test {
namespace {

constexpr float kSkin = 0.08f;  // the default skinWidth: how far the capsule floats

struct WalkScene : PhysicsScene {
  SceneObject& player;
  CharacterController& cc;
  WalkScene() : player(Object("Player", {0, 0.5f, 0})), cc(player.AddComponent<CharacterController>()) {
    Floor();
    cc.center = {0, 1, 0};  // the object stands at the capsule's feet
    physics.SyncTransforms();
    world.Step();
  }
  glm::vec3 feet() const { return player.transform().position(); }
  // Walks for n frames at speed along dir with a little gravity, as a game would.
  CollisionFlags Walk(glm::vec3 velocity, int frames) {
    CollisionFlags flags = CollisionFlags::None;
    for (int i = 0; i < frames; ++i) {
      world.Step();
      flags = cc.Move((velocity + glm::vec3(0, -2, 0)) / 60.f);
    }
    return flags;
  }
  // A ramp rising along +x from the floor at x = 1, angle in degrees.
  void Ramp(float degrees) {
    const float length = 8.f;
    const float a = glm::radians(degrees);
    Box("Ramp", {1.f + std::cos(a) * length / 2.f, std::sin(a) * length / 2.f - 0.25f * std::cos(a), 0},
        {length, 0.5f, 4.f}, 0, {0, 0, degrees});
  }
};

TEST(PhysicsCharacterController, StandsOnAFlatFloor) {
  WalkScene s;
  EXPECT_FALSE(s.cc.isGrounded());
  const CollisionFlags flags = s.cc.Move({0, -1, 0});
  EXPECT_EQ(flags, CollisionFlags::Below);
  EXPECT_TRUE(s.cc.isGrounded());
  EXPECT_NEAR(s.feet().y, kSkin, 0.01f);
  // Moving on stays grounded and the velocity is that of the move.
  s.Walk({3, 0, 0}, 30);
  EXPECT_TRUE(s.cc.isGrounded());
  EXPECT_NEAR(s.feet().x, 1.5f, 0.01f);
  EXPECT_NEAR(s.cc.velocity().x, 3.f, 0.01f);
  EXPECT_NEAR(s.feet().y, kSkin, 0.01f);
  // Lifted off the ground it falls only when the game says so: no gravity of its own.
  s.cc.Move({0, 1, 0});
  s.world.Step();
  EXPECT_NEAR(s.feet().y, 1.f + kSkin, 0.01f);
  EXPECT_FALSE(s.cc.isGrounded());
}

TEST(PhysicsCharacterController, Slopes) {
  struct Case {
    float degrees;
    bool climbs;
  };
  for (const Case c : {Case{20.f, true}, Case{35.f, true}, Case{60.f, false}}) {
    WalkScene s;
    s.Ramp(c.degrees);
    s.cc.Move({0, -1, 0});
    s.Walk({3, 0, 0}, 90);  // 4.5 m if nothing stopped it
    const float x = s.feet().x;
    if (c.climbs) {
      EXPECT_GT(x, 3.5f) << c.degrees;
      EXPECT_NEAR(s.feet().y, (x - 1.f) * std::tan(glm::radians(c.degrees)), 0.35f) << c.degrees;
      EXPECT_TRUE(s.cc.isGrounded()) << c.degrees;
    } else {
      EXPECT_LT(x, 1.f) << c.degrees;
      EXPECT_LT(s.feet().y, 0.2f) << c.degrees;
    }
  }
}

TEST(PhysicsCharacterController, StepsUpToStepOffset) {
  struct Case {
    float height;
    float speed;  // a slow walk meets the step's edge with many small moves
    bool climbs;
  };
  for (const Case c : {Case{0.2f, 3.f, true}, Case{0.2f, 0.5f, true}, Case{0.29f, 1.f, true}, Case{0.5f, 3.f, false},
                       Case{0.4f, 0.5f, false}}) {
    WalkScene s;
    s.Box("Step", {3, c.height / 2.f, 0}, {2, c.height, 4});  // from x = 2 to 4
    s.cc.Move({0, -1, 0});
    s.cc.Move({1.f, 0, 0});
    const int frames = static_cast<int>(2.f * 60.f / c.speed);  // 2 m more: onto the step, if it can
    s.Walk({c.speed, 0, 0}, frames);
    if (c.climbs) {
      EXPECT_NEAR(s.feet().x, 3.f, 0.02f) << c.height << " at " << c.speed;
      EXPECT_NEAR(s.feet().y, c.height + kSkin, 0.02f) << c.height << " at " << c.speed;
      EXPECT_TRUE(s.cc.isGrounded());
    } else {
      EXPECT_LT(s.feet().x, 2.f - 0.5f) << c.height << " at " << c.speed;  // never got over the edge
      EXPECT_NEAR(s.feet().y, kSkin, 0.02f) << c.height << " at " << c.speed;
    }
  }
  // Raising stepOffset at run time lets it up the higher step.
  WalkScene s;
  s.Box("Step", {3, 0.25f, 0}, {2, 0.5f, 4});
  s.cc.stepOffset = 0.6f;
  s.cc.Move({0, -1, 0});
  s.Walk({3, 0, 0}, 40);
  EXPECT_NEAR(s.feet().y, 0.5f + kSkin, 0.02f);
}

TEST(PhysicsCharacterController, SlidesAlongAWall) {
  WalkScene s;
  s.Box("Wall", {2.5f, 1.5f, 0}, {1, 3, 20});  // face at x = 2
  s.cc.Move({0, -1, 0});
  const CollisionFlags flags = s.Walk({3, 0, 3}, 60);
  EXPECT_EQ(flags, CollisionFlags::Sides | CollisionFlags::Below);
  EXPECT_NEAR(s.feet().x, 2.f - 0.5f - kSkin, 0.01f);
  EXPECT_NEAR(s.feet().z, 3.f, 0.05f);  // kept its speed along the wall
}

TEST(PhysicsCharacterController, HitsCeilingAndChangesHeightAtRunTime) {
  WalkScene s;
  s.Box("Beam", {3, 1.6f, 0}, {1, 0.4f, 4});  // underside at 1.4 m, from x = 2.5
  s.cc.Move({0, -1, 0});
  EXPECT_EQ(s.cc.Move({0, 1, 0}) & CollisionFlags::Above, CollisionFlags::None);  // nothing above yet

  s.Walk({3, 0, 0}, 40);
  EXPECT_LT(s.feet().x, 2.5f - 0.5f);  // 2 m tall: blocked by the beam

  s.cc.height = 1.f;  // crouch
  s.cc.center = {0, 0.5f, 0};
  s.Walk({3, 0, 0}, 40);
  EXPECT_GT(s.feet().x, 3.5f);  // passes under
  s.player.transform().SetPosition({3, s.feet().y, 0});  // back under the beam
  const CollisionFlags flags = s.cc.Move({0, 1, 0});
  EXPECT_NE(flags & CollisionFlags::Above, CollisionFlags::None);
  EXPECT_NEAR(s.feet().y, 1.4f - 1.f - kSkin, 0.02f);

  // Standing up under the beam wedges the capsule in, but it can still walk out from under.
  s.cc.Move({0, -1, 0});
  s.cc.height = 2.f;
  s.cc.center = {0, 1, 0};
  s.Walk({-3, 0, 0}, 30);
  EXPECT_LT(s.feet().x, 2.f);
  EXPECT_NEAR(s.feet().y, kSkin, 0.02f);
}

TEST(PhysicsCharacterController, IsSeenByRaysAndStopsOthers) {
  WalkScene s;
  s.cc.Move({0, -1, 0});
  auto hit = s.physics.Raycast({-5, 1, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &s.cc);
  EXPECT_NEAR(hit->point.x, -0.5f, 1e-3f);

  SceneObject& other = s.Object("Other", {3, kSkin, 0});
  auto& cc2 = other.AddComponent<CharacterController>();
  cc2.center = {0, 1, 0};
  s.physics.SyncTransforms();
  s.Walk({3, 0, 0}, 40);
  EXPECT_NEAR(s.feet().x, 3.f - 1.f - kSkin, 0.01f);  // its skin against the other's capsule
}

TEST(PhysicsCharacterController, DisabledControllerDoesNotMove) {
  WalkScene s;
  s.cc.SetEnabled(false);
  EXPECT_EQ(s.cc.Move({1, 0, 0}), CollisionFlags::None);
  EXPECT_EQ(s.feet().x, 0.f);
}

}  // namespace
}  // namespace bl::test
