// Locomotion, stance, jumping and peeking of the character this client drives, through the
// input it reads.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "player/OfflineMission.h"
#include "player/PlayerRig.h"

namespace bl::test {
namespace {

float GroundSpeed(const PlayerRig& rig) {
  glm::vec3 v = rig.me.capsule->velocity();
  return glm::length(glm::vec2(v.x, v.z));
}

TEST(Locomotion, WithoutInputTheSpeedDecaysPastZeroAndTheNextInputRampsFromThere) {
  PlayerRig rig;
  Player& p = rig.player();
  const float gain = p.speedGain / 60.f, decay = 10.f / 60.f;
  rig.Axes(0.f, 1.f);
  rig.Step(6);
  ASSERT_NEAR(p.currentSpeed, 6 * gain, 1e-4f);
  rig.Axes(0.f, 0.f);
  rig.Step(8);  // it stops decaying once it is not above zero
  EXPECT_NEAR(p.currentSpeed, 6 * gain - 5 * decay, 1e-4f);
  EXPECT_LT(p.currentSpeed, 0.f);
  rig.Axes(1.f, 0.f);
  rig.Step();
  EXPECT_NEAR(p.currentSpeed, 6 * gain - 5 * decay + gain, 1e-4f);
}

TEST(Locomotion, AnyDeflectionOnTheGroundMovesAtTheFullRampedSpeed) {
  struct Stick {
    float horizontal, vertical;
  };
  for (Stick s : {Stick{0.f, 1.f}, Stick{0.2f, 0.f}, Stick{0.f, -0.1f}, Stick{0.05f, 0.05f}, Stick{1.f, 1.f}}) {
    PlayerRig rig;
    rig.Axes(s.horizontal, s.vertical);
    rig.StepFor(0.5f);  // 0.25 s of ramp, then at the cap
    ASSERT_TRUE(rig.me.capsule->isGrounded());
    EXPECT_NEAR(rig.player().currentSpeed, rig.player().walkSpeed, 1e-5f) << s.horizontal << ", " << s.vertical;
    EXPECT_NEAR(GroundSpeed(rig), rig.player().walkSpeed, 0.02f) << s.horizontal << ", " << s.vertical;
  }
}

// The house's floors are on the level's own layers: the ground alignment must see them, or a
// small deflection walks at a fraction of the speed.
TEST_F(OfflineMission, ASmallDeflectionWalksAtFullSpeedOnTheHousesFloor) {
  Input::Of(world()).SetAxis("Horizontal", 0.3f);
  Input::Of(world()).SetAxis("Vertical", 0.3f);
  Seconds(0.6f);
  ASSERT_TRUE(player->characterController->isGrounded());
  glm::vec3 v = player->characterController->velocity();
  EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), player->walkSpeed, 0.05f);
}

TEST(Locomotion, TheHeavyVestSlowsEveryGait) {
  struct Case {
    bool vest;
    float walk, crouch, peek;
  };
  for (Case c : {Case{false, 2.f, 1.f, 1.f}, Case{true, 1.4f, 0.8f, 0.85f}}) {
    PlayerRig rig({.heavyArmor = c.vest});
    Player& p = rig.player();
    EXPECT_TRUE(p.heavyVest == c.vest);
    EXPECT_FLOAT_EQ(p.walkSpeed, c.walk);
    EXPECT_FLOAT_EQ(p.crouchSpeed, c.crouch);
    EXPECT_FLOAT_EQ(p.peekSpeed, c.peek);
    EXPECT_FLOAT_EQ(p.speed, c.walk);
    rig.Axes(0.f, 1.f);
    rig.StepFor(0.5f);
    EXPECT_NEAR(GroundSpeed(rig), c.walk, 0.02f) << "vest " << c.vest;
  }
}

// Jumps with Space and waits until the landing has cleared the jump.
void JumpAndLand(PlayerRig& rig) {
  rig.Tap("Space");
  for (int i = 0; i < 120 && (rig.player().isJumping || !rig.me.capsule->isGrounded()); ++i) rig.Step();
  ASSERT_FALSE(rig.player().isJumping);
}

TEST(Stamina, SixJumpsLeaveTenTheSeventhEndsRunningForGood) {
  PlayerRig rig;
  Player& p = rig.player();
  for (int i = 0; i < 6; ++i) JumpAndLand(rig);
  EXPECT_FLOAT_EQ(p.stamina, 10.f);
  p.RunningTrue();  // the run button's latch
  rig.Axes(0.f, 1.f);
  rig.StepFor(0.3f);
  EXPECT_FALSE(p.isWalking);
  EXPECT_EQ(p.movementStatus, PlayerMoveStatus::Running);

  rig.Axes(0.f, 0.f);
  rig.StepFor(0.3f);
  JumpAndLand(rig);
  EXPECT_FLOAT_EQ(p.stamina, -5.f);
  rig.Axes(0.f, 1.f);
  for (int i = 0; i < 120; ++i) {
    rig.Step();
    ASSERT_TRUE(p.isWalking) << "frame " << i;
  }
  EXPECT_TRUE(p.running);
  EXPECT_EQ(p.movementStatus, PlayerMoveStatus::Walking);
}

TEST(Jump, OnlyALongFallClearsTheJump) {
  struct Case {
    float jumpSpeed;
    bool cleared;
  };
  // 7.5 m/s stays about 0.6 s in the air; 2 m/s about 0.16 s, under the 0.35 s of a landing.
  for (Case c : {Case{7.5f, true}, Case{2.f, false}}) {
    PlayerRig rig;
    Player& p = rig.player();
    p.jumpSpeed = c.jumpSpeed;
    // How far the body rises above where it stood within 20 frames of the jump inputs.
    auto rise = [&](auto&& press) {
      const float ground = rig.body().position().y;
      press();
      float top = ground;
      for (int i = 0; i < 20; ++i) {
        rig.Step();
        top = std::max(top, rig.body().position().y);
      }
      rig.Step(40);
      return top - ground;
    };
    ASSERT_GT(rise([&] { rig.Tap("Space"); }), 0.05f) << "it jumped";
    ASSERT_TRUE(rig.me.capsule->isGrounded());
    EXPECT_EQ(p.isJumping, !c.cleared) << c.jumpSpeed;

    // Space and the jump button again.
    const float again = rise([&] {
      rig.Tap("Space");
      p.JumpMobile();
    });
    EXPECT_EQ(p.stamina, c.cleared ? 70.f : 85.f) << c.jumpSpeed;
    EXPECT_EQ(again > 0.05f, c.cleared) << c.jumpSpeed;
  }
}

TEST(Peek, FromLeftToRightGoesStraightAcross) {
  PlayerRig rig;
  Player& p = rig.player();
  Transform& cameraRoot = p.cameraRoot->transform();
  rig.Tap("Q");
  rig.StepFor(0.35f);
  ASSERT_TRUE(p.canPeek);
  ASSERT_TRUE(p.peekingLeft);
  EXPECT_FLOAT_EQ(p.finalRotation.z, p.peekAngle);
  EXPECT_FLOAT_EQ(cameraRoot.localPosition().x, -p.peekDistance);

  rig.Tap("E");
  EXPECT_TRUE(p.peekingRight);
  EXPECT_FALSE(p.peekingLeft);
  EXPECT_FALSE(p.canPeek);
  // It starts from the left pose, not from the centre.
  EXPECT_FLOAT_EQ(p.finalRotation.z, p.peekAngle);
  EXPECT_FLOAT_EQ(p.cFinalRotation.z, p.cameraPeekAngle);
  EXPECT_FLOAT_EQ(cameraRoot.localPosition().x, -p.peekDistance);
  float roll = p.finalRotation.z, offset = cameraRoot.localPosition().x;
  int frames = 0;
  while (!p.canPeek && frames < 60) {
    rig.Step();
    ++frames;
    if (p.canPeek) break;
    EXPECT_LT(p.finalRotation.z, roll) << "frame " << frames;
    EXPECT_GT(cameraRoot.localPosition().x, offset) << "frame " << frames;
    roll = p.finalRotation.z;
    offset = cameraRoot.localPosition().x;
  }
  EXPECT_GT(frames, 10);  // canPeek stayed false for the whole transition
  ASSERT_TRUE(p.canPeek);
  EXPECT_FLOAT_EQ(p.finalRotation.z, -p.peekAngle);
  EXPECT_FLOAT_EQ(p.cFinalRotation.z, -p.cameraPeekAngle);
  EXPECT_FLOAT_EQ(cameraRoot.localPosition().x, p.peekDistance);
}

TEST(Peek, LeavingAPeekWhileCrouchedGivesTheWalkingSpeed) {
  PlayerRig rig({}, [](PlayerRig& r) { r.player().peekSpeed = 0.7f; });
  Player& p = rig.player();
  rig.Tap("C");
  rig.StepFor(0.3f);
  ASSERT_TRUE(p.isCrouching);
  EXPECT_FLOAT_EQ(p.speed, p.crouchSpeed);
  rig.Tap("Q");
  EXPECT_FLOAT_EQ(p.speed, 0.7f);
  rig.StepFor(0.35f);
  rig.Tap("Q");
  EXPECT_TRUE(p.isCrouching);
  EXPECT_FLOAT_EQ(p.speed, p.walkSpeed);
  rig.Axes(0.f, 1.f);
  rig.StepFor(0.5f);
  EXPECT_NEAR(GroundSpeed(rig), p.walkSpeed, 0.02f);
}

TEST(Arrest, WhileArrestingNothingMovesLooksOrReadsKeys) {
  PlayerRig rig;
  Player& p = rig.player();
  p.arresting = true;
  const glm::vec3 position = rig.body().position();
  const glm::quat rotation = rig.body().rotation();
  rig.Axes(1.f, 1.f);
  rig.input.SetAxis("Mouse X", 1.f);
  rig.input.SetAxis("Mouse Y", 1.f);
  rig.Tap("Space");
  rig.Tap("C");
  rig.Tap("Q");
  rig.Step(30);
  EXPECT_LT(glm::distance(rig.body().position(), position), 1e-4f);
  EXPECT_LT(glm::distance(glm::vec4(rig.body().rotation().x, rig.body().rotation().y, rig.body().rotation().z,
                                    rig.body().rotation().w),
                          glm::vec4(rotation.x, rotation.y, rotation.z, rotation.w)),
            1e-6f);
  EXPECT_EQ(p.xRotation, 0.f);
  EXPECT_EQ(p.currentSpeed, 0.f);
  EXPECT_EQ(p.stamina, 100.f);
  EXPECT_FALSE(p.isCrouching);
  EXPECT_FALSE(p.peekingLeft);

  p.arresting = false;  // the same input moves and turns the character once the arrest is over
  rig.Step(30);
  EXPECT_GT(glm::distance(rig.body().position(), position), 0.1f);
  EXPECT_NE(p.xRotation, 0.f);
}

}  // namespace
}  // namespace bl::test
