// Three players in the house on the in-process hub: a door changed on one client changes
// the same way on every client, and a secured gun is counted once and gone everywhere.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/net/NetworkService.h"
#include "world/HouseRoom.h"
#include "world/PickUpGun.h"

namespace bl::test {
namespace {

class DoorsOnTheHub : public HouseRoom {
 protected:
  static constexpr int kClients = 3;
  void SetUp() override { Start(kClients); }
  // Puts member `client`'s character at the spot and waits until every copy stands there.
  void Place(int client, glm::vec3 feet, glm::vec3 target) {
    StandAndLook(Me(client), feet, target);
    Seconds(0.6f);
    for (int c = 1; c <= kClients; ++c)
      ASSERT_LT(glm::distance(CharacterOf(c, client).gameObject().transform().position(), feet), 0.05f)
          << "client " << c << " has not seen member " << client << " move";
  }
};

TEST_F(DoorsOnTheHub, AKickOnClientTwoSwingsTheDoorTheSameWayOnEveryClient) {
  Place(2, kOnThePorch, OnLeaf(DoorAt(2, kFront), kKickSpot));
  Press(2, KeyCode::F);
  Seconds(1.f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(DoorAt(c, kFront).opened);
    EXPECT_NEAR(Yaw(DoorAt(c, kFront)), 90.f, 1e-3f);
  }
  // The kick is heard and felt on the kicker's client only.
  EXPECT_EQ(Sounds(2, "DoorKick"), 1);
  EXPECT_EQ(Sounds(1, "DoorKick"), 0);
  EXPECT_EQ(Sounds(3, "DoorKick"), 0);
}

TEST_F(DoorsOnTheHub, AChargePlacedOnClientThreeBlastsOnEveryClient) {
  Place(3, kOnThePorch, OnLeaf(DoorAt(3, kFront), kChargeSpot));
  Press(3, KeyCode::F);
  Seconds(2.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    SceneObject& door = DoorAt(c, kFront).gameObject();
    EXPECT_TRUE(door.transform().Find("Leaf/C2Negative")->gameObject().activeSelf()) << "on the placer's side";
    EXPECT_FALSE(door.transform().Find("Leaf/C2Positive")->gameObject().activeSelf());
    // Each client counts its own player's charges.
    EXPECT_EQ(GameManager::instance(world(c))->noOfCharges, c == 3 ? 0 : 1);
  }
  Seconds(4.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Sounds(c, "C2Blast"), 1);
    EXPECT_FALSE(DoorAt(c, kFront).door) << "the leaf is gone";
  }
}

TEST_F(DoorsOnTheHub, AGunSecuredOnClientTwoIsCountedOnceAndGoneEverywhere) {
  constexpr int32_t kGunView = 7000;
  for (int c = 1; c <= kClients; ++c) {
    World::AwakeGuard guard(world(c));
    SceneObject& gun = world(c).CreateObject("DroppedGun");
    auto& view = gun.AddComponent<net::NetworkView>();
    view.SetViewId(kGunView);
    gun.AddComponent<PickUpGun>().pv = &view;
  }
  session->Step();
  auto* gun = world(2).Find("DroppedGun")->GetComponent<PickUpGun>();
  gun->BaseInteract(Me(2).gameObject().GetComponent<net::NetworkView>()->viewId());
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(GameManager::instance(world(c))->weaponsSecured, 1);
    EXPECT_EQ(world(c).Find("DroppedGun"), nullptr);
  }
}

}  // namespace
}  // namespace bl::test
