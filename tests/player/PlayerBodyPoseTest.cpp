// The third-person body that teammates see takes the player's stance: it crouches with the
// capsule and stands up with it.
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "player/OfflineMission.h"

namespace bl::test {
namespace {

TEST_F(OfflineMission, TheThirdPersonBodyCrouchesWithThePlayerAndStandsUpAgain) {
  Animator& body = *player->playerTpsAnim;
  ASSERT_NE(body.runtimeController(), nullptr) << "the body's controller poses a part its template lacks";
  Transform* rigAt = body.gameObject().transform().Find("Rig");
  Transform* shinAt = body.gameObject().transform().Find("Rig/LeftLeg/Shin");
  ASSERT_TRUE(rigAt && shinAt);
  SceneObject* rig = &rigAt->gameObject();
  SceneObject* shin = &shinAt->gameObject();
  const float standing = rig->transform().position().y;
  Tap(KeyCode::C);
  Seconds(1.f);
  ASSERT_TRUE(player->isCrouching);
  EXPECT_LT(rig->transform().position().y, standing - 0.25f) << "the body stays up while the player crouches";
  EXPECT_GT(shin->transform().localEulerAngles().x, 60.f) << "the knees do not bend";
  Tap(KeyCode::C);
  Seconds(1.f);
  ASSERT_FALSE(player->isCrouching);
  EXPECT_NEAR(rig->transform().position().y, standing, 0.02f);
}

}  // namespace
}  // namespace bl::test
