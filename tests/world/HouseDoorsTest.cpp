// A player at the house's doors, offline: each way in, through the interaction key and the
// shot as a player would use them.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/ShotReceivers.h"
#include "platform/engine/MathUtil.h"
#include "platform/kits/CameraShaker.h"
#include "platform/physics/BoxCollider.h"
#include "platform/ui/Label.h"
#include "player/BodyCollider.h"
#include "player/Gun.h"
#include "player/HandleInteraction.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

class HouseDoors : public HouseRoom {
 protected:
  void SetUp() override { Start(1); }
};

TEST_F(HouseDoors, TheKickFreezesTheKickerSwingsTheDoorAwayAndGivesControlBack) {
  DoorMain& door = DoorAt(1, kFront);
  StandAndLook(Me(), kOnThePorch, OnLeaf(door, kKickSpot));
  // A few frames for the interaction to pick up the part now in view; without them the key press
  // could find no target.
  Seconds(0.1f);
  auto& driver = *Me().gameObject().GetComponent<HandleInteraction>();
  ASSERT_TRUE(driver.interactable1);
  EXPECT_EQ(driver.text->text, "KICK");
  Press(1, KeyCode::F);
  EXPECT_TRUE(Me().kicking);
  EXPECT_FALSE(Me().warning) << "a kick is no shout";
  // The foot has landed by now, but the door still counts as closed, because its flags change only
  // when the swing ends at about 0.7 s.
  Seconds(0.45f);
  EXPECT_EQ(Sounds(1, "DoorKick"), 1);
  EXPECT_TRUE(door.closed);
  Seconds(0.3f);
  EXPECT_TRUE(door.opened);
  EXPECT_NEAR(Yaw(door), 90.f, 1e-3f) << "into the house, away from the porch";
  // The way in is clear: the leaf's colliders went with it.
  Transform& root = door.gameObject().transform();
  const glm::vec3 middle = root.position() + glm::vec3(0.f, 1.f, 0.f);
  // The ray runs 1 m through the doorway at a height of 1 m, from half a metre behind the door's
  // plane to half a metre past it. A collider left in the frame on either layer would stop it.
  EXPECT_FALSE(PhysicsWorld::Of(world(1)).Raycast(middle - root.forward() * 0.5f, root.forward(), 1.f,
                                                  world(1).layers().GetMask({"Door", "Interactable"})));
  Seconds(0.5f);
  EXPECT_FALSE(Me().kicking) << "the view came back and the player moves again";
}

// The kicker's own view: it levels out for the kick with the weapon raised, then both come back.
TEST_F(HouseDoors, TheKickLevelsTheKickersViewRaisesTheWeaponAndBringsBothBack) {
  DoorMain& door = DoorAt(1, kFront);
  StandAndLook(Me(), kOnThePorch, OnLeaf(door, kKickSpot));
  Seconds(0.1f);
  Player& p = Me();
  const Transform& view = p.viewRoot->transform();
  const Transform& weapon = p.kickPivot->transform();
  // Copied by value before the kick, while view and weapon are references that follow the live
  // transforms. The copy is what the view must return to.
  const glm::quat looking = view.localRotation();
  const glm::quat level(1.f, 0.f, 0.f, 0.f);
  // If the player already looked level, the levelling check below would pass without any movement.
  // The next line guards the weapon's raise in the same way.
  ASSERT_GT(math::AngleBetween(looking, level), 5.f) << "looking down at the kick spot";
  ASSERT_GT(glm::length(p.weaponUpPosition), 0.f);
  Press(1, KeyCode::F);
  Seconds(0.3f);
  EXPECT_LT(math::AngleBetween(view.localRotation(), level), 0.01f);
  EXPECT_LT(glm::distance(weapon.localPosition(), p.weaponUpPosition), 1e-5f);
  // About 1.1 s after the key, by when the kick must be over and both transforms back where they
  // were.
  Seconds(0.8f);
  EXPECT_FALSE(p.kicking);
  EXPECT_LT(math::AngleBetween(view.localRotation(), looking), 0.05f);
  EXPECT_LT(glm::length(weapon.localPosition()), 1e-6f);
}

TEST_F(HouseDoors, PeekAtTheEdgeThenOpenAtTheHandle) {
  DoorMain& door = DoorAt(1, kFront);
  StandAndLook(Me(), kOnThePorch, OnLeaf(door, kPeekSpot));
  Seconds(0.1f);
  Press(1, KeyCode::F);
  Seconds(0.8f);
  ASSERT_TRUE(door.halfOpened);
  EXPECT_NEAR(Yaw(door), 15.f, 1e-3f);
  // The player aims again because the peek has turned the leaf by 15 degrees and the handle has
  // moved with it.
  StandAndLook(Me(), kOnThePorch, OnLeaf(door, kHandleSpot));
  Seconds(0.1f);
  EXPECT_EQ(Me().gameObject().GetComponent<HandleInteraction>()->text->text, "OPEN");
  Press(1, KeyCode::F);
  // Opening from half open skips the 0.4 s delay, so the 0.8 s turn fits with a little to spare.
  Seconds(0.9f);
  EXPECT_TRUE(door.opened);
  EXPECT_NEAR(Yaw(door), 90.f, 1e-3f);
}

TEST_F(HouseDoors, TheBreachingShotgunLeavesALockedDoorHalfOpenAndUnlocked) {
  DoorMain& door = DoorAt(1, "Doorway_Back");
  ASSERT_TRUE(door.isLocked) << "the house's back door starts locked";
  Transform& root = door.gameObject().transform();
  // The back door faces out of the house; the yard is on its positive side.
  const glm::vec3 yard = root.position() + root.forward() * 1.2f;
  StandAndLook(Me(), yard, OnLeaf(door, kPeekSpot));
  Seconds(0.1f);
  Press(1, KeyCode::F);  // the edge: peeking a locked door only rattles it
  // Longer than the 0.7 s of a peek, so the door would be half open by now had the lock not held.
  Seconds(1.f);
  EXPECT_TRUE(door.closed);
  EXPECT_EQ(Sounds(1, "DoorLocked"), 1);
  Press(1, KeyCode::Alpha3);
  Seconds(1.f);
  // Stops the test here if the key did not bring up the breaching gun, since another gun would
  // make the door checks below misleading.
  ASSERT_TRUE(Me().CurrentGun()->breachingShotgun);
  StandAndLook(Me(), yard, OnLeaf(door, kPeekSpot));
  Press(1, KeyCode::Mouse0);
  Seconds(0.5f);
  EXPECT_TRUE(door.halfOpened);
  EXPECT_FALSE(door.isLocked);
  // The shot comes from the positive side, so the leaf turns to the negative angle, away from the
  // yard.
  EXPECT_NEAR(Yaw(door), -15.f, 1e-3f);
}

// A body zone with someone behind it who keeps the damage.
class Target : public Component, public HostileShotReceiver {
  BL_COMPONENT(Target, Component)
 public:
  void TakeDamageRPC(float damage) override { hits.push_back(damage); }
  // One entry for each call, so a test can check how many hits arrived as well as their size.
  std::vector<float> hits;
};

TEST_F(HouseDoors, AShotThroughTheLeafReachesAHeadBehindTheDoor) {
  DoorMain& door = DoorAt(1, kFront);
  StandAndLook(Me(), kOnThePorch, OnLeaf(door, kBareLeaf));
  Target* target = nullptr;
  {
    // Holds back the new objects' awakening until the end of this block, when the tag, layer,
    // collider and receiver are all set.
    World::AwakeGuard guard(world(1));
    SceneObject& person = world(1).CreateObject("Person");
    target = &person.AddComponent<Target>();
    SceneObject& head = world(1).CreateObject("Head", &person);
    head.SetTag("hDamage");
    head.SetLayer(world(1).layers().NameToLayer("HitZone"));
    // The direction from the camera through the aimed spot on the leaf. Placing the head 1 m
    // further along it keeps the head on the line of fire, with the closed leaf in between.
    const glm::vec3 through = glm::normalize(OnLeaf(door, kBareLeaf) - Me().mainCam->transform().position());
    head.transform().SetPosition(OnLeaf(door, kBareLeaf) + through * 1.f);
    head.AddComponent<BoxCollider>().size = {0.4f, 0.4f, 0.4f};
    auto& zone = head.AddComponent<BodyCollider>();
    zone.ai = target;
  }
  Seconds(0.1f);
  Press(1, KeyCode::Mouse0);
  Seconds(0.2f);
  ASSERT_EQ(target->hits.size(), 1u);
  // The zone tagged hDamage is expected to pass on ten times the gun's maximum damage, so neither
  // the leaf nor the distance may reduce it.
  EXPECT_NEAR(target->hits[0], Me().CurrentGun()->maxDamage * 10.f, 1e-3f);
  EXPECT_TRUE(door.closed) << "a rifle does not open doors";
}

TEST_F(HouseDoors, AChargeIsHeldInPlaceBlowsTheDoorAndShakesThePlayerNearIt) {
  DoorMain& door = DoorAt(1, kFront);
  GameManager& gm = *GameManager::instance(world(1));
  ASSERT_EQ(gm.noOfCharges, 1);
  StandAndLook(Me(), kOnThePorch, OnLeaf(door, kChargeSpot));
  Seconds(0.1f);
  Press(1, KeyCode::F);
  // The key stays down while the time is sampled on both sides of the hold's end: nothing is
  // counted after 1.9 s, and the charge is gone from the count by 2.1 s.
  Seconds(1.9f);
  EXPECT_EQ(gm.noOfCharges, 1);
  Seconds(0.2f);
  EXPECT_EQ(gm.noOfCharges, 0);
  ASSERT_TRUE(door.gameObject().transform().Find("Leaf/C2Negative")->gameObject().activeSelf())
      << "on the porch's side";
  EXPECT_GT(Sounds(1, "C2Beep"), 0);
  Seconds(4.1f);
  EXPECT_EQ(Sounds(1, "C2Blast"), 1);
  EXPECT_FALSE(door.door) << "the leaf is gone";
  // Checked soon after the blast, while the shake is still running; a longer wait above could let
  // it die out first.
  EXPECT_GT(Me().cameraShaker->activeShakes(), 0u);
}

}  // namespace
}  // namespace bl::test
