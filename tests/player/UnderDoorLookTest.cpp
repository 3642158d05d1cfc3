// The look of the under-door camera: while it is in use the look input turns the camera, not
// the character, within the yaw limit.
#include <gtest/gtest.h>

#include "player/PlayerRig.h"

namespace bl::test {
namespace {

struct UnderDoorLook : ::testing::Test {
  UnderDoorLook() {
    rig.manager->udcCameraObject = &camera;
    rig.player().usingUDC = true;
  }
  float Yaw() const {
    float yaw = camera.transform().localEulerAngles().y;
    return yaw > 180.f ? yaw - 360.f : yaw;
  }
  PlayerRig rig;
  SceneObject& camera = rig.world.CreateObject("UnderDoorCamera");
};

TEST_F(UnderDoorLook, TheMouseTurnsTheCameraUpToTheLimitAndTheBodyStays) {
  Player& p = rig.player();
  const glm::quat body = rig.body().rotation();
  rig.input.SetAxis("Mouse X", 1.f);
  rig.Step();
  // One frame turns by the axis scaled as the normal look scales it.
  EXPECT_NEAR(Yaw(), p.sensitivity * p.sensitivityMultiplier / 60.f, 1e-3f);
  rig.Step(240);
  EXPECT_NEAR(Yaw(), p.yClamp, 1e-3f);
  rig.input.SetAxis("Mouse X", -1.f);
  rig.Step(480);
  EXPECT_NEAR(Yaw(), -p.yClamp, 1e-3f);
  EXPECT_EQ(rig.body().rotation(), body);
  EXPECT_TRUE(camera.activeSelf());  // in use, nobody hides it
}

TEST_F(UnderDoorLook, AFingerOnTheRightHalfTurnsItByItsDeltaScaledTwiceOneOnTheLeftDoesNot) {
  Player& p = rig.player();
  const float right = rig.input.screenSize().x * 0.75f, left = rig.input.screenSize().x * 0.25f;
  ASSERT_TRUE(rig.input.BeginTouch(1, {left, 300.f}));
  rig.Step();
  ASSERT_TRUE(rig.input.MoveTouch(1, {left + 40.f, 300.f}));
  rig.Step();
  EXPECT_EQ(Yaw(), 0.f);  // a finger on the left half moves, it does not look
  ASSERT_TRUE(rig.input.BeginTouch(2, {right, 300.f}));
  rig.Step();
  ASSERT_TRUE(rig.input.MoveTouch(2, {right + 6.f, 300.f}));
  rig.Step();
  // The touch delta is scaled twice.
  const float once = p.sensitivity * p.sensitivityMultiplier / 60.f;
  EXPECT_NEAR(Yaw(), 6.f * once * once, 1e-3f);
}

TEST_F(UnderDoorLook, OutOfUseTheCameraGoesAndTheMouseTurnsTheBodyAgain) {
  rig.player().usingUDC = false;
  const glm::quat body = rig.body().rotation();
  rig.input.SetAxis("Mouse X", 1.f);
  rig.Step();
  EXPECT_FALSE(camera.activeSelf());
  EXPECT_NE(rig.body().rotation(), body);
}

}  // namespace
}  // namespace bl::test
