// The training range's keyed and automatic doors with two players on the hub: E swings the
// keyed door for the player at it, and the automatic door stays open while either is inside.
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/ui/Label.h"
#include "world/Door.h"
#include "world/HouseRoom.h"
#include "world/OpenCloseDoor.h"

namespace bl::test {
namespace {

class TrainingDoors : public HouseRoom {
 protected:
  static constexpr int kClients = 2;
  void SetUp() override { Start(kClients, "Training Range"); }
  // The lane's doorways, in the world (the lane stands at x 9.8).
  static constexpr glm::vec3 kBeforeKeyDoor{9.8f, 0.f, 23.2f};
  static constexpr glm::vec3 kAtAutoDoor{9.8f, 0.f, 26.3f};
  static constexpr glm::vec3 kFarOff{0.f, 0.f, -3.f};
  void Walk(int client, glm::vec3 feet) {
    StandAndLook(Me(client), feet, feet + glm::vec3(0.f, 1.6f, 1.f));
    Seconds(0.6f);
  }
};

TEST_F(TrainingDoors, EAtTheKeyedDoorSwingsItAndTheOtherClientsCopyStaysShut) {
  Door& door = *world(1).FindAny("BreachingLane/KeyDoorway/KeyDoor")->GetComponent<Door>();
  ASSERT_TRUE(door.txt);
  Press(1, KeyCode::E);
  EXPECT_FALSE(door.open) << "E far from the door does nothing";
  Walk(1, kBeforeKeyDoor);
  EXPECT_EQ(door.txt->text, "Open E");
  Press(1, KeyCode::E);
  Seconds(3.f);
  EXPECT_TRUE(door.open);
  EXPECT_EQ(door.txt->text, "Close E");
  EXPECT_NEAR(door.gameObject().transform().eulerAngles().y, 90.f, 1.f);
  // Nobody pressed E on client two, though player one's copy stands at its door.
  EXPECT_FALSE(world(2).FindAny("BreachingLane/KeyDoorway/KeyDoor")->GetComponent<Door>()->open);
  Walk(1, kFarOff);
  EXPECT_EQ(door.txt->text, " ");
}

TEST_F(TrainingDoors, TheAutomaticDoorStaysOpenUntilTheSecondPlayerLeaves) {
  auto open = [&](int client) {
    return world(client).FindAny("BreachingLane/AutoDoorway/AutoDoor")->GetComponent<Animator>()->GetBool("open");
  };
  Walk(1, kAtAutoDoor);
  Walk(2, kAtAutoDoor + glm::vec3(0.8f, 0.f, 0.f));
  for (int c = 1; c <= kClients; ++c) EXPECT_TRUE(open(c)) << c;
  Walk(1, kFarOff);
  for (int c = 1; c <= kClients; ++c) EXPECT_TRUE(open(c)) << c << ": one of two left";
  Walk(2, kFarOff + glm::vec3(3.f, 0.f, 0.f));
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(open(c));
    EXPECT_EQ(Sounds(c, "AutoDoorOpen"), 1);
    EXPECT_EQ(Sounds(c, "AutoDoorClose"), 1);
  }
}

}  // namespace
}  // namespace bl::test
