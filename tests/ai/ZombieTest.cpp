// The training range's zombie figure: a hit on the head hides it and throws off a loose copy,
// every further hit another; shots on the other parts change nothing.
#include <gtest/gtest.h>

#include "ai/ZombieBodyPart.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/physics/Rigidbody.h"
#include "support/GameWorld.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

// A thrown-off copy is told from a head still on its figure by having no parent. The world keeps
// ownership, so the pointers hold only as long as the objects do.
std::vector<SceneObject*> LooseHeads(World& world) {
  std::vector<SceneObject*> out;
  for (const auto& o : world.objects())
    if (o->name() == "ZombieHead" && !o->parent()) out.push_back(o.get());
  return out;
}

TEST(ZombieBodyPart, EachHitOnTheHeadThrowsOffAnotherCopyFromTheHeadsPlace) {
  auto world = MakeGameWorld();
  SceneObject* zombie = nullptr;
  {
    // The figure gets its position while the guard is still in scope, so it is in place before the
    // guard ends and the first step runs.
    World::AwakeGuard guard(*world);
    zombie = world->GetService<TemplateLibrary>()->Create("Zombie");
    ASSERT_TRUE(zombie);
    zombie->transform().SetPosition({3.f, 0.f, 4.f});
  }
  world->Step();
  auto& head = *zombie->transform().Find("Head")->gameObject().GetComponent<ZombieBodyPart>();
  ASSERT_TRUE(head.IsHead());
  const glm::vec3 spawn = head.placeToInstantiate->transform().position();
  head.OnDamage();
  head.OnDamage();
  // No step has run since the hits, so physics has not yet moved the copies and both must still
  // lie at the spawn point, within 1e-4.
  auto copies = LooseHeads(*world);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_FALSE(head.bodyPartToBlow->activeSelf());
  EXPECT_TRUE(head.gameObject().activeSelf()) << "the part itself stays, to be hit again";
  for (SceneObject* copy : copies) EXPECT_LT(glm::distance(copy->transform().position(), spawn), 1e-4f);
  // Only the signs of the velocity along x and z are checked after one step, which leaves the
  // strength of the throw open.
  world->Step();
  for (SceneObject* copy : copies) {
    const glm::vec3 v = copy->GetComponent<Rigidbody>()->velocity();
    EXPECT_GT(v.x, 0.f);
    EXPECT_GT(v.z, 0.f);
  }
}

class ZombieOnTheRange : public HouseRoom {
 protected:
  void SetUp() override { Start(1, "Training Range"); }
  // The name is a path below the zombie, so "Head/HeadModel" works too. It must exist, because the
  // found transform is dereferenced at once.
  SceneObject& Part(std::string_view name) {
    return world(1).Find("Targets/Lane2_10m/Zombie")->transform().Find(name)->gameObject();
  }
  // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  void ShootAt(std::string_view part) {
    StandAndLook(Me(), world(1).Find("FiringLine/Lane2")->transform().position(),
                 Part(part).transform().position());
    Seconds(0.1f);
    // The shot's own ray, to know that it reaches this part and nothing before it.
    const Transform& eye = Me().mainCam->transform();
    auto hit = PhysicsWorld::Of(world(1)).Raycast(eye.position(), eye.forward(), 50.f,
                                                  static_cast<LayerMask>(Me().shootableMask));
    ASSERT_TRUE(hit && &hit->gameObject() == &Part(part)) << part;
    Press(1, KeyCode::Mouse0);
    Seconds(0.6f);
  }
};

TEST_F(ZombieOnTheRange, TwoShotsOnTheHeadLeaveTwoCopiesAndShotsElsewhereNone) {
  ASSERT_NO_FATAL_FAILURE(ShootAt("Head"));
  // The head model is hidden by now, yet the ray check in ShootAt still has to find the head part.
  ASSERT_NO_FATAL_FAILURE(ShootAt("Head"));
  EXPECT_EQ(LooseHeads(world(1)).size(), 2u);
  EXPECT_FALSE(Part("Head/HeadModel").activeSelf());
  // Three of the five other parts are shot, and all five must still be active afterwards.
  for (const char* other : {"Body", "LeftLeg", "RightHand"}) ASSERT_NO_FATAL_FAILURE(ShootAt(other));
  EXPECT_EQ(LooseHeads(world(1)).size(), 2u);
  for (const char* other : {"Body", "LeftHand", "RightHand", "LeftLeg", "RightLeg"})
    EXPECT_TRUE(Part(other).activeSelf()) << other;
}

}  // namespace
}  // namespace bl::test
