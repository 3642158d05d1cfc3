// A real advanced hostile holding a real advanced hostage, on four clients of the house: the
// countdown's execution kills the hostage on every client into its ragdoll, and a stun of the
// holder frees the hostage on every client, who then hears warnings again.
#include <gtest/gtest.h>

#include "ai/AIUltimateRig.h"
#include "hostages/HostageRig.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

class HostageTaker : public HouseRoom {
 protected:
  static constexpr int kClients = 4;
  // Far below the house, out of the real players' sight.
  static constexpr glm::vec3 kCellar{0.f, -100.f, 0.f};
  void SetUp() override { Start(kClients); }
  // The pair on every client; a stand-in player stands in the hostile's sight when asked.
  void Place(bool playerInSight) {
    for (int c = 1; c <= kClients; ++c) {
      World& w = world(c);
      hostage[c] = &AddAdvancedHostage(w, 7800, kCellar + glm::vec3(0.5f, 0.f, 0.f));
      hostile[c] = &AddUltimate(w, 7810, kCellar, [&](AIUltimate& a) {
        a.aIUltimateState = a.currentAiUltimateState = AIUltimateState::holdingHostage;
        a.holdingHostage = true;
        a.hostageUltimate = hostage[c];
      });
      {
        World::AwakeGuard guard(w);
        hostage[c]->beingHeld = true;
        hostage[c]->aI = hostile[c];
      }
      if (playerInSight) AddTarget(w, kCellar + glm::vec3(0.f, 0.f, 8.f));
    }
    session->Step();
  }
  HostageUltimate* hostage[kClients + 1] = {};
  AIUltimate* hostile[kClients + 1] = {};
};

TEST_F(HostageTaker, TheCountdownsExecutionKillsTheHostageOnEveryClientIntoItsRagdoll) {
  Place(true);
  SceneObject* ragdoll[kClients + 1] = {};
  for (int c = 1; c <= kClients; ++c) ragdoll[c] = hostage[c]->ragdoll.get();
  Seconds(3.5f);  // short of the shorter countdown
  for (int c = 1; c <= kClients; ++c) EXPECT_FALSE(hostage[c]->isDead) << c;
  Seconds(4.f);  // past the longer one
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(world(c).Find("Shield7800"), nullptr) << "the live body is gone";
    EXPECT_TRUE(ragdoll[c]->activeSelf());
    EXPECT_EQ(hostile[c]->waitValue, -1);
  }
}

TEST_F(HostageTaker, AStunnedHolderFreesTheHostageOnEveryClientAndTheFreedHostageHearsWarnings) {
  Place(false);
  for (int c = 1; c <= kClients; ++c) {
    hostage[c]->WarnCheck();
    EXPECT_TRUE(hostage[c]->beingHeld);
  }
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) EXPECT_FLOAT_EQ(hostage[c]->morale, 1.f) << "a held hostage ignores warnings";
  hostile[2]->FlashedUltimateStateRPC();  // client 2's grenade
  Seconds(0.2f);
  hostage[3]->WarnCheck();  // client 3's shout
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(hostage[c]->beingHeld);
    EXPECT_FLOAT_EQ(hostage[c]->morale, 0.85f);
    EXPECT_FALSE(hostage[c]->isDead);
  }
}

}  // namespace
}  // namespace bl::test
