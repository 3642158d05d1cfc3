// The reload animations hand the magazine between the gun and the left hand.
#include <gtest/gtest.h>

#include "platform/engine/MathUtil.h"
#include "player/MagParenting.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

// Compares with a small tolerance, because poses that pass through parent transforms and rotations
// pick up rounding errors.
void ExpectNear(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

struct MagCase {
  const char* name;
  // Has to match the method's registered name letter for letter, including the small h in
  // "ParentRighthand".
  const char* event;  // the animation event raised
  bool changePose;
};

// Arms, hand and gun stand apart, and the hand is turned by 90 degrees, so a local pose and a
// world pose differ clearly and a mix-up of the two fails the test. The members are built from top
// to bottom, each from those above it, so the world must stay first.
struct Hands : ::testing::TestWithParam<MagCase> {
  World world;
  SceneObject& arms = world.CreateObject("Arms");
  SceneObject& hand = world.CreateObject("LeftHand", &arms);
  SceneObject& gun = world.CreateObject("Gun");
  SceneObject& mag = world.CreateObject("Mag", &gun);
  MagParenting& parenting = arms.AddComponent<MagParenting>();

  Hands() {
    hand.transform().SetPosition({-0.2f, 1.3f, 0.3f});
    hand.transform().SetEulerAngles({0.f, 90.f, 0.f});
    gun.transform().SetPosition({0.15f, 1.4f, 0.4f});
    mag.transform().SetLocalPosition({0.f, -0.05f, 0.08f});
    parenting.leftHand = &hand;
    parenting.gun = &gun;
    parenting.mag = &mag;
    parenting.magPosition = {0.f, -0.06f, 0.09f};
    parenting.magRotation = {5.f, 0.f, 0.f};
    parenting.magPositionLeftparent = {0.02f, 0.01f, 0.03f};
    parenting.magRotationLeftParent = {10.f, 80.f, 0.f};
  }
};

TEST_P(Hands, AnAnimationEventMovesTheMagazineAndPosesItWhenAsked) {
  const MagCase& c = GetParam();
  const bool toHand = std::string_view(c.event) == "ParentLeftHand";
  if (!toHand) mag.transform().SetParent(&hand.transform());  // coming back from the hand
  // Sets both flags alike, so the result does not depend on which of them the event reads.
  parenting.changeLeftPosition = parenting.changeRightPosition = c.changePose;
  // Taken after the magazine has been put in its starting place, just before the event, so it is
  // the world position that an unposed move must keep.
  const glm::vec3 before = mag.transform().position();

  // Raised by name, as a clip raises it.
  EXPECT_EQ(arms.SendMethod(c.event, {}, static_cast<MethodKinds>(MethodKind::AnimationEvent)), 1);

  SceneObject& holder = toHand ? hand : gun;
  ASSERT_EQ(mag.parent(), &holder);
  if (c.changePose) {
    // A posed move is checked in the new holder's local space, against the pair of fields that
    // belongs to that side.
    ExpectNear(mag.transform().localPosition(), toHand ? parenting.magPositionLeftparent : parenting.magPosition);
    ExpectNear(mag.transform().localEulerAngles(),
               toHand ? parenting.magRotationLeftParent : parenting.magRotation);
  } else {
    ExpectNear(mag.transform().position(), before);  // where it was, now carried by its new holder
  }
}

// The case name becomes part of the test's name, so it has to be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(MagParenting, Hands,
                         ::testing::Values(MagCase{"IntoTheHandPosed", "ParentLeftHand", true},
                                           MagCase{"IntoTheHandWhereItIs", "ParentLeftHand", false},
                                           MagCase{"BackIntoTheGunPosed", "ParentRighthand", true},
                                           MagCase{"BackIntoTheGunWhereItIs", "ParentRighthand", false}),
                         [](const ::testing::TestParamInfo<MagCase>& info) { return std::string(info.param.name); });

TEST(MagParenting, AMissingPartDoesNothingAndAHandBelowTheMagazineIsRefused) {
  World world;
  SceneObject& gun = world.CreateObject("Gun");
  SceneObject& mag = world.CreateObject("Mag", &gun);
  // Going into the strap would make the magazine a descendant of itself, a loop in the hierarchy.
  SceneObject& strap = world.CreateObject("Strap", &mag);
  auto& parenting = world.CreateObject("Arms").AddComponent<MagParenting>();
  parenting.mag = &mag;
  parenting.ParentLeftHand();  // no hand
  EXPECT_EQ(mag.parent(), &gun);

  // Starts after the call without a hand, so the single warning counted below belongs to the
  // refused strap.
  LogCapture log;
  parenting.leftHand = &strap;
  parenting.ParentLeftHand();
  EXPECT_EQ(mag.parent(), &gun);
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_EQ(log.Warnings()[0],
            "MagParenting on \"Arms\": the magazine \"Gun/Mag\" cannot go into \"Gun/Mag/Strap\", which hangs below it.");
}

}  // namespace
}  // namespace bl::test
