// The people's body double as the game loads it: the template's bone list is whole, and the
// double, switched on in mid-stride, falls and lies still on the floor without sinking in.
#include <gtest/gtest.h>

#include "platform/engine/TemplateLibrary.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/Rigidbody.h"
#include "support/GameWorld.h"

namespace bl::test {
namespace {

TEST(RagdollContent, ThePersonsDoubleFallsAndLiesStillOnTheFloor) {
  std::unique_ptr<World> world = MakeGameWorld();
  ASSERT_TRUE(world);
  SceneObject& floor = world->CreateObject("Floor");
  floor.transform().SetPosition({0.f, -0.5f, 0.f});
  floor.AddComponent<BoxCollider>().size = {20.f, 1.f, 20.f};
  auto* library = world->GetService<TemplateLibrary>();
  ASSERT_TRUE(library && library->Has("PersonRagdoll"));
  SceneObject* person = nullptr;
  {
    World::AwakeGuard guard(*world);
    person = library->Create("PersonRagdoll");
  }
  ASSERT_TRUE(person);
  Ragdoll* ragdoll = person->GetComponent<Ragdoll>();
  ASSERT_TRUE(ragdoll);
  ASSERT_EQ(ragdoll->bones.size(), 11u);
  world->Step();
  PhysicsWorld& physics = PhysicsWorld::Of(*world);
  ragdoll->Activate({0.f, 0.f, 1.5f});
  EXPECT_EQ(physics.jointCount(), 10) << "every bone but the hips hangs from another";
  float lowest = 10.f;
  for (int frame = 0; frame < 300; ++frame) {
    world->Step();
    // A bone's origin is its joint, inside the body: under the floor only if it fell through.
    for (const RagdollBone& b : ragdoll->bones) lowest = std::min(lowest, b.bone->transform().position().y);
  }
  EXPECT_GT(lowest, 0.f) << "a bone's origin went under the floor";
  for (const RagdollBone& b : ragdoll->bones) {
    const Rigidbody& body = *b.bone->GetComponent<Rigidbody>();
    EXPECT_LT(glm::length(body.velocity()), 0.1f) << b.bone->name() << " still moves";
    EXPECT_LT(b.bone->transform().position().y, 0.45f) << b.bone->name() << " lies down";
  }
  // The body lies where its model is: a ray down onto each bone meets the body, not the floor.
  for (const RagdollBone& b : ragdoll->bones) {
    const glm::vec3 at = b.bone->transform().position();
    auto hit = physics.Raycast(at + glm::vec3(0.f, 2.f, 0.f), {0.f, -1.f, 0.f});
    ASSERT_TRUE(hit) << b.bone->name();
    EXPECT_NE(&hit->collider->gameObject(), &floor) << b.bone->name() << " has no body round it";
  }
}

}  // namespace
}  // namespace bl::test
