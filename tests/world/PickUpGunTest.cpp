// Securing a gun alone: the offline client is its own master, counts it and removes the gun;
// a gun without its view does nothing at all.
#include <gtest/gtest.h>

#include "world/DoorRig.h"
#include "world/PickUpGun.h"

namespace bl::test {
namespace {

PickUpGun& DroppedGun(DoorRig& rig, bool withView) {
  World::AwakeGuard guard(*rig.world);
  SceneObject& o = rig.world->CreateObject("DroppedGun");
  auto& gun = o.AddComponent<PickUpGun>();
  if (withView) {
    auto& view = o.AddComponent<net::NetworkView>();
    view.SetViewId(7000);
    gun.pv = &view;
  }
  return gun;
}

TEST(PickUpGun, SecuringAGunCountsItOnTheMasterAndTakesItAway) {
  DoorRig rig;
  PickUpGun& gun = DroppedGun(rig, true);
  rig.Step();
  gun.BaseInteract(DoorRig::kFrontView);
  rig.Step();
  EXPECT_EQ(rig.manager->weaponsSecured, 1);
  EXPECT_EQ(rig.world->Find("DroppedGun"), nullptr);
}

TEST(PickUpGun, AGunWithoutItsViewStaysAndCountsNothing) {
  DoorRig rig;
  PickUpGun& gun = DroppedGun(rig, false);
  rig.Step();
  gun.BaseInteract(DoorRig::kFrontView);
  rig.Step();
  EXPECT_EQ(rig.manager->weaponsSecured, 0);
  EXPECT_NE(rig.world->Find("DroppedGun"), nullptr);
}

}  // namespace
}  // namespace bl::test
