// The markers an entry behaviour reads: which side of its door a point is on, and where the
// last collider to enter a trigger volume was.
#include <gtest/gtest.h>

#include "ai/EnemyTrigger.h"
#include "ai/EntryController.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "world/DoorRig.h"

namespace bl::test {
namespace {

// The same point behind the door is asked about before and after the door is assigned, so the
// change from false to true comes from the door. False also means the front side, so a caller
// cannot tell it from a missing door.
TEST(EntryController, TellsTheSideOfItsDoorByTheDoorsOwnPlane) {
  DoorRig rig;
  SceneObject& o = rig.world->CreateObject("Entry");
  auto& entry = o.AddComponent<EntryController>();
  EXPECT_FALSE(entry.GetDoorSide(rig.back->transform().position())) << "without a door, no side";
  entry.door = &rig.door->gameObject();
  rig.Step();
  EXPECT_TRUE(entry.GetDoorSide(rig.back->transform().position())) << "behind the door, its positive side";
  EXPECT_FALSE(entry.GetDoorSide(rig.front->transform().position()));
}

TEST(EnemyTrigger, RemembersWhereTheLastColliderToEnterWas) {
  DoorRig rig;
  EnemyTrigger* trigger = nullptr;
  {
    World::AwakeGuard guard(*rig.world);
    SceneObject& volume = rig.world->CreateObject("Hallway");
    volume.transform().SetPosition({10.f, 1.f, 10.f});
    auto& box = volume.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {4.f, 2.f, 4.f};
    trigger = &volume.AddComponent<EnemyTrigger>();
  }
  // Adds a small kinematic box, which stays exactly where it is put, so positions can be compared
  // without tolerance.
  auto walker = [&](const char* name, glm::vec3 at) {
    World::AwakeGuard guard(*rig.world);
    SceneObject& o = rig.world->CreateObject(name);
    o.transform().SetPosition(at);
    o.AddComponent<BoxCollider>().size = {0.4f, 0.4f, 0.4f};
    o.AddComponent<Rigidbody>().isKinematic = true;
    return &o;
  };
  rig.Step();
  // Zero is the answer before anything has entered, the same as for an entry at the origin.
  EXPECT_EQ(trigger->ReturnPosition(), glm::vec3(0.f));
  walker("First", {9.f, 1.f, 11.f});
  rig.Step();
  EXPECT_EQ(trigger->ReturnPosition(), glm::vec3(9.f, 1.f, 11.f));
  // The first walker is still inside the volume, so the answer follows the latest entry, not the
  // earliest occupant.
  walker("Second", {11.5f, 0.5f, 9.f});
  rig.Step();
  EXPECT_EQ(trigger->ReturnPosition(), glm::vec3(11.5f, 0.5f, 9.f));
}

}  // namespace
}  // namespace bl::test
