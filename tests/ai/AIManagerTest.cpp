// The hostile manager's random door locks: the draw over many seeds, the master client as the
// only one that draws, and the instance slot that a second manager leaves alone.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ai/AIManager.h"
#include "platform/net/NetFixtures.h"
#include "platform/net/NetworkService.h"
#include "world/DoorMain.h"

namespace bl::test {
namespace {

constexpr int32_t kManagerView = 40;

// A level's doors and its hostile manager; the manager wakes last, as in a level file.
struct Level {
  Level(World& world, int doorCount, int32_t viewId = kManagerView) {
    World::AwakeGuard guard(world);
    for (int i = 0; i < doorCount; ++i) {
      SceneObject& door = world.CreateObject("Door" + std::to_string(i));
      door.AddComponent<net::NetworkView>().SetViewId(viewId * 1000 + i);
      doors.push_back(&door.AddComponent<DoorMain>());
    }
    SceneObject& o = world.CreateObject("AIManager" + std::to_string(viewId));
    auto& view = o.AddComponent<net::NetworkView>();
    view.SetViewId(viewId);
    manager = &o.AddComponent<AIManager>();
    manager->netView = &view;
    for (DoorMain* d : doors) manager->doors.push_back(&d->gameObject());
  }
  std::vector<bool> Locks() const {
    std::vector<bool> out;
    for (DoorMain* d : doors) out.push_back(d->isLocked);
    return out;
  }
  int Locked() const {
    int n = 0;
    for (DoorMain* d : doors) n += d->isLocked;
    return n;
  }
  std::vector<DoorMain*> doors;
  AIManager* manager = nullptr;
};

std::unique_ptr<World> OfflineWorld(uint64_t seed) {
  auto world = std::make_unique<World>(WorldOptions{.seed = seed});
  auto& service = world->AddService<net::NetworkService>(*world);
  service.SetOfflineMode(true);
  service.CreateRoom("OfflineRoom", {});
  return world;
}

// What a lone master client of that seed locks.
std::vector<bool> LocksOfSeed(uint64_t seed, int doorCount) {
  auto world = OfflineWorld(seed);
  return Level(*world, doorCount).Locks();
}

TEST(AIManager, LockedDoorsFollowTheBinomialLawOverSeeds) {
  constexpr int kSeeds = 3000;
  constexpr double kP = 0.1;
  struct Case {
    int doors;
  };
  for (Case c : {Case{1}, Case{2}, Case{10}}) {
    SCOPED_TRACE(c.doors);
    std::vector<int> levels(static_cast<size_t>(c.doors + 1), 0);  // levels by locked doors
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      auto world = OfflineWorld(seed);
      ++levels[static_cast<size_t>(Level(*world, c.doors).Locked())];
    }
    // Every count near its binomial share, within four standard deviations.
    double choose = 1.0;
    for (int k = 0; k <= c.doors; ++k) {
      if (k > 0) choose = choose * (c.doors - k + 1) / k;
      const double share = choose * std::pow(kP, k) * std::pow(1.0 - kP, c.doors - k);
      const double expected = kSeeds * share;
      EXPECT_NEAR(levels[static_cast<size_t>(k)], expected, 4.0 * std::sqrt(expected * (1.0 - share)) + 1.0)
          << k << " locked";
    }
    EXPECT_GT(levels[0], 0) << "a level may start with no door locked";
    if (c.doors <= 2) {
      EXPECT_GT(levels[static_cast<size_t>(c.doors)], 0) << "or with every door locked";
    }
  }
}

TEST(AIManager, OnlyTheMasterClientDrawsAndEveryClientLocksTheSameDoors) {
  constexpr int kDoors = 30;
  // The two clients' own seeds would lock different doors.
  ASSERT_NE(LocksOfSeed(1, kDoors), LocksOfSeed(2, kDoors));
  Room room(2);
  ASSERT_TRUE(room.service(0).IsMasterClient());
  Level master(room.world(0), kDoors);
  Level other(room.world(1), kDoors);
  room.hub.Step(3);
  EXPECT_EQ(master.Locks(), LocksOfSeed(1, kDoors));
  EXPECT_EQ(other.Locks(), master.Locks());
}

TEST(AIManager, ASecondManagerLeavesTheSlotButStillLocksFromItsOwnList) {
  auto world = OfflineWorld(1);
  Level first(*world, 0);
  Level second(*world, 100, kManagerView + 1);
  EXPECT_EQ(AIManager::instance(*world), first.manager);
  EXPECT_GT(second.Locked(), 0);
  // A manager destroyed with its level no longer holds the slot.
  world->Destroy(first.manager->gameObject());
  world->Step();
  EXPECT_EQ(AIManager::instance(*world), nullptr);
  Level next(*world, 0, kManagerView + 2);
  EXPECT_EQ(AIManager::instance(*world), next.manager);
}

TEST(AIManager, ALockCallOutsideTheListIsIgnored) {
  auto world = OfflineWorld(1);
  Level level(*world, 3);
  const std::vector<bool> before = level.Locks();
  for (int32_t bad : {-1, 3, 1 << 30}) level.manager->LockDoorNetwork(bad);
  EXPECT_EQ(level.Locks(), before);
  level.manager->LockDoorNetwork(2);
  EXPECT_TRUE(level.doors[2]->isLocked);
}

}  // namespace
}  // namespace bl::test
