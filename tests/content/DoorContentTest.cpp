// The doors the levels carry: every doorway of the house and the training range's breaching
// lane hold a door of the template, wired to its parts, its views and its sounds.
#include <gtest/gtest.h>

#include "core/Tags.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/NetworkView.h"
#include "support/GameWorld.h"
#include "world/C2.h"
#include "world/Charge.h"
#include "world/DoorKick.h"
#include "world/DoorMain.h"
#include "world/DoorOpen.h"
#include "world/DoorPeek.h"

namespace bl::test {
namespace {

// Every door under the group's doorways; each doorway holds exactly one.
std::vector<DoorMain*> DoorsUnder(World& world, std::string_view group) {
  std::vector<DoorMain*> doors;
  SceneObject* g = world.FindAny(group);
  EXPECT_TRUE(g) << group;
  // A missing group is recorded as a failure above and gives an empty list, so the callers'
  // minimum counts fail too instead of a null pointer being followed.
  if (!g) return doors;
  for (Transform* t : g->transform().children()) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // "Doorway_3" gives 0 and stays, "Old_Doorway_3" gives npos and is skipped.
    if (t->gameObject().name().rfind("Doorway_", 0) != 0) continue;
    auto found = t->gameObject().GetComponentsInChildren<DoorMain>(true);
    // A fatal assertion cannot be used in a function that returns a value. A doorway with no door
    // or two is reported, and whatever was found is still handed on to be checked.
    EXPECT_EQ(found.size(), 1u) << t->gameObject().path();
    doors.insert(doors.end(), found.begin(), found.end());
  }
  return doors;
}

// The fatal assertions here guard pointers used further down. They leave only this function, so
// the caller's loop still goes on to the next door.
void ExpectWired(World& world, DoorMain& door) {
  SCOPED_TRACE(door.gameObject().path());
  const AudioLibrary& clips = *world.GetService<AudioLibrary>();
  auto* view = door.gameObject().GetComponent<net::NetworkView>();
  ASSERT_TRUE(view);
  EXPECT_GT(view->viewId(), 0);
  ASSERT_TRUE(door.door);
  EXPECT_TRUE(door.door->CompareTag(tags::kDoor));
  EXPECT_EQ(door.door->layer(), world.layers().NameToLayer("Door"));
  EXPECT_TRUE(door.gameObject().GetComponent<AudioSource>()) << "the source its sounds play on";
  ASSERT_EQ(door.clips.size(), 4u);
  for (const std::string& clip : door.clips) EXPECT_TRUE(clips.Find(clip)) << clip;
  Transform& leaf = door.door->transform();
  // Comparing addresses, not just testing for null, catches a part that is wired to the door of
  // another doorway.
  EXPECT_EQ(leaf.Find("Kick")->gameObject().GetComponent<DoorKick>()->door.get(), &door);
  EXPECT_EQ(leaf.Find("Open")->gameObject().GetComponent<DoorOpen>()->door.get(), &door);
  SceneObject& peek = leaf.Find("Peek")->gameObject();
  EXPECT_EQ(peek.GetComponent<DoorPeek>()->door.get(), &door);
  EXPECT_TRUE(peek.CompareTag(tags::kPeekDoor)) << "the breaching shotgun's target";
  SceneObject& chargePart = leaf.Find("ChargePart")->gameObject();
  auto* charge = chargePart.GetComponent<Charge>();
  EXPECT_EQ(charge->door.get(), &door);
  EXPECT_EQ(charge->interactionType, InteractionType::Hold);
  ASSERT_TRUE(charge->pv);
  EXPECT_EQ(&charge->pv->gameObject(), &chargePart) << "the placement reaches the charge through its own view";
  EXPECT_NE(charge->pv->viewId(), view->viewId());
  // Pointers to the two references let one loop hold both sides to the same rules without copying
  // either reference.
  for (const Ref<SceneObject>* side : {&charge->c2p, &charge->c2n}) {
    ASSERT_TRUE(*side);
    EXPECT_FALSE((*side)->activeSelf());
    auto* c2 = (*side)->GetComponent<C2>();
    ASSERT_TRUE(c2);
    EXPECT_TRUE(clips.Find(c2->clip)) << c2->clip;
    EXPECT_TRUE(clips.Find(c2->timerAudioSource->clip)) << c2->timerAudioSource->clip;
    // The leaf object goes in doorObject, while holder is the object that carries the DoorMain.
    EXPECT_EQ(c2->doorObject.get(), door.door.get());
    EXPECT_EQ(c2->holder.get(), &door.gameObject());
    EXPECT_TRUE(c2->sensor && c2->sensorPlayer);
  }
}

TEST(DoorContent, EveryDoorwayOfTheHouseHasAWiredDoorAndTwoAreLocked) {
  auto world = MakeGameWorld();
  ASSERT_FALSE(SceneManager::Of(*world)->LoadScene("SUBURBAN HOUSE"));
  const auto doors = DoorsUnder(*world, "Doorways");
  // Without this minimum an empty list would pass, since the loop below would check nothing.
  EXPECT_GE(doors.size(), 15u);
  int locked = 0;
  for (DoorMain* door : doors) {
    ExpectWired(*world, *door);
    // The flag adds 0 or 1, so three locked doors among fifteen give 3.
    locked += door->isLocked;
  }
  EXPECT_GE(locked, 2);
}

TEST(DoorContent, TheTrainingRangeHasABreachingLaneWithADoorForEachWayIn) {
  auto world = MakeGameWorld();
  ASSERT_FALSE(SceneManager::Of(*world)->LoadScene("Training Range"));
  const auto doors = DoorsUnder(*world, "BreachingLane");
  EXPECT_GE(doors.size(), 4u);
  int locked = 0;
  // The lane's doors must meet the same wiring rules as those of the house.
  for (DoorMain* door : doors) {
    ExpectWired(*world, *door);
    locked += door->isLocked;
  }
  EXPECT_GE(locked, 1) << "one to kick or shoot open";
}

}  // namespace
}  // namespace bl::test
