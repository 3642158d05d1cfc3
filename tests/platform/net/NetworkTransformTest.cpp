/*
 * Checks that a transform shared over the network follows the master client's pose. Worlds hold
 * objects with the same view id; the test moves one copy, steps the hub and compares the others.
 * It covers ordinary following, a jump over a long distance, a change of master and updates that
 * cannot be decoded into a pose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "platform/net/NetworkTransform.h"
#include "platform/net/NetFixtures.h"

namespace bl::test {
namespace {

// Call it once per world with the same id: the id is what makes the separate objects copies of
// one.
SceneObject& SharedObject(World& world, int32_t viewId) {
  World::AwakeGuard guard(world);
  SceneObject& o = world.CreateObject("Walker");
  o.AddComponent<net::NetworkView>().SetViewId(viewId);
  o.AddComponent<net::NetworkTransform>();
  return o;
}

TEST(NetworkTransform, CopiesFollowTheMastersPoseAndNeverSpeakForIt) {
  Room room(3);
  std::vector<SceneObject*> walkers;
  for (int i = 0; i < 3; ++i) walkers.push_back(&SharedObject(room.world(i), 900));
  room.hub.Step(2);
  const glm::vec3 goal{4.f, 0.f, 2.f};
  const glm::quat turned = glm::angleAxis(glm::radians(90.f), glm::vec3{0, 1, 0});
  walkers[0]->transform().SetPositionAndRotation(goal, turned);
  // The copies move themselves too; the master's pose wins.
  for (int f = 0; f < 60; ++f) {
    // Left alone, this drift would add up to 0.6 m over the 60 frames, far outside the 0.05 m
    // allowed below.
    walkers[1]->transform().SetPosition(walkers[1]->transform().position() + glm::vec3{0.01f, 0, 0});
    room.hub.Step();
  }
  for (int i = 1; i < 3; ++i) {
    EXPECT_LT(glm::distance(walkers[static_cast<size_t>(i)]->transform().position(), goal), 0.05f) << "client " << i + 1;
    // A quaternion and its negative are the same rotation, hence the absolute value. Above 0.999
    // means within about 5 degrees.
    EXPECT_GT(std::abs(glm::dot(walkers[static_cast<size_t>(i)]->transform().rotation(), turned)), 0.999f);
  }
  EXPECT_EQ(walkers[0]->transform().position(), goal);  // nobody pulls the master's copy
}

TEST(NetworkTransform, AFarPoseIsJumpedToAndTheNewMasterTakesOver) {
  Room room(2);
  SceneObject& a = SharedObject(room.world(0), 901);
  SceneObject& b = SharedObject(room.world(1), 901);
  room.hub.Step(2);
  a.transform().SetPosition({20.f, 0.f, 0.f});
  room.hub.Step(6);
  EXPECT_EQ(b.transform().position(), glm::vec3(20.f, 0.f, 0.f));  // beyond snapDistance: no glide through walls
  // Client 0 created the room and was its master; the steps that follow give client 1 time to
  // learn of the loss and take over.
  room.hub.Drop(room.world(0));
  room.hub.Step(4);
  ASSERT_TRUE(room.service(1).IsMasterClient());
  b.transform().SetPosition({1.f, 0.f, 1.f});
  room.hub.Step(10);
  EXPECT_EQ(b.transform().position(), glm::vec3(1.f, 0.f, 1.f));  // the new master's own pose stands
}

TEST(NetworkTransform, MalformedUpdatesAreDroppedAndThePoseKept) {
  Room room(2);
  SceneObject& b = SharedObject(room.world(1), 902);
  {
    // The master's copy speaks only through the test's own updates.
    World::AwakeGuard guard(room.world(0));
    room.world(0).CreateObject("Walker").AddComponent<net::NetworkView>().SetViewId(902);
  }
  room.hub.Step(2);
  // A pose away from the origin, so that an all-zero update applied by mistake would show.
  b.transform().SetPosition({1.f, 2.f, 3.f});
  net::NetworkView& masters = *room.service(0).FindView(902);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first row holds a NaN. The second is all zeros, so its rotation has no length, and
  // normalising it would divide by zero and give the NaN that the last check looks for.
  const float bad[][7] = {{nan, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0}};
  for (const auto& values : bad) {
    uint8_t bytes[net::NetworkTransform::kStateSize];
    std::memcpy(bytes, values, sizeof bytes);
    room.service(0).SendState(masters, bytes);
  }
  // Three bytes cannot hold even one float, so a receiver that read a full state from them would
  // run past the end.
  const uint8_t shortUpdate[3] = {1, 2, 3};
  room.service(0).SendState(masters, shortUpdate);
  room.hub.Step(3);
  EXPECT_EQ(b.transform().position(), glm::vec3(1.f, 2.f, 3.f));
  EXPECT_FALSE(std::isnan(b.transform().rotation().w));
}

}  // namespace
}  // namespace bl::test
