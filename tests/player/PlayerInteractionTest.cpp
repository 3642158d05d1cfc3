// The player's side of a door kick and of an arrest: the kick's view motion and the weapon
// raise, and the cuffing with the weapon away.
#include <gtest/gtest.h>

#include "platform/engine/MathUtil.h"
#include "player/OfflineMission.h"
#include "player/PlayerRig.h"

namespace bl::test {
namespace {

TEST(PlayerKick, TheViewLevelsOutTheLongWayHoldsAndReturnsThenThePlayerMovesAgain) {
  PlayerRig rig;
  Player& p = rig.player();
  p.camDuration = 0.2f;
  p.weaponUpDuration = 0.1f;
  p.weaponUpPosition = {0.f, -0.1f, 0.f};
  p.kickPivot = rig.world.CreateObject("KickPivot", rig.me.body);
  p.xRotation = -10.f;  // looking up: reads 350
  p.viewRoot->transform().SetLocalEulerAngles({-10.f, 0.f, 0.f});
  p.kicking = true;
  p.KickDoorCam();
  p.WeaponUp();
  Transform& view = p.viewRoot->transform();
  rig.StepFor(0.1f);
  // From 350 to 0 the long way: halfway is a pitch of 175 (which reads back as 5, turned round).
  EXPECT_LT(math::AngleBetween(view.localRotation(), math::QuaternionFromEuler({175.f, 0.f, 0.f})), 6.f);
  EXPECT_NEAR(p.kickPivot->transform().localPosition().y, -0.1f, 1e-3f) << "the weapon is up";
  rig.StepFor(0.12f);
  EXPECT_NEAR(view.localEulerAngles().x, 0.f, 1e-3f);
  rig.StepFor(0.15f);
  EXPECT_GT(rig.me.shaker->activeShakes(), 0u) << "the kick shakes the view 0.1 s after it levels";
  rig.StepFor(0.45f);
  EXPECT_TRUE(p.kicking) << "held level";
  rig.StepFor(0.25f);
  EXPECT_FALSE(p.kicking);
  EXPECT_NEAR(view.localEulerAngles().x, 350.f, 0.5f) << "back where it looked";
  EXPECT_NEAR(p.kickPivot->transform().localPosition().y, 0.f, 1e-3f) << "the weapon is down";
}

TEST(PlayerArrest, TheWeaponGoesAwayForTheCuffingAndThePlayerIsFreeAfter2Point7Seconds) {
  PlayerRig rig;
  Player& p = rig.player();
  p.arresting = true;
  p.StartPlayerArrestAnimation();
  EXPECT_TRUE(p.holster);
  rig.Axes(0.f, 1.f);
  const glm::vec3 start = rig.body().position();
  rig.StepFor(1.9f);
  EXPECT_TRUE(p.holster);
  EXPECT_LT(glm::distance(rig.body().position(), start), 1e-3f) << "no moving while cuffing";
  rig.StepFor(0.75f);
  EXPECT_TRUE(p.arresting);
  rig.StepFor(0.1f);
  EXPECT_FALSE(p.arresting);
  EXPECT_FALSE(p.holster) << "drawn again";
}

// The end of an arrest gives the third-person body its upper body back.
TEST_F(OfflineMission, TheThirdPersonBodyTakesItsUpperBodyBackAfterTheCuffing) {
  Animator& body = *player->playerTpsAnim;
  ASSERT_FLOAT_EQ(body.GetLayerWeight(1), 1.f);
  player->arresting = true;
  player->StartPlayerArrestAnimation();
  Seconds(0.5f);
  EXPECT_TRUE(body.GetBool("cuff"));
  EXPECT_FLOAT_EQ(body.GetLayerWeight(1), 0.f);
  Seconds(3.f);
  EXPECT_FALSE(body.GetBool("cuff"));
  EXPECT_FLOAT_EQ(body.GetLayerWeight(1), 1.f);
}

}  // namespace
}  // namespace bl::test
