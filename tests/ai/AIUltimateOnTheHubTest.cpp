// The advanced hostile on four clients of the in-process hub: a hostage's execution, by the
// countdown, by a hit or by a shout, is decided once and every client agrees on it; a hit
// lowers morale by the same amount on every copy, whatever the room's size.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/AIUltimateRig.h"
#include "platform/net/Hub.h"
#include "support/GameWorld.h"

namespace bl::test {
namespace {

constexpr int32_t kHostileView = 700;
constexpr int32_t kHostageView = 710;

struct UltimateRoom {
  // n clients in one room, each with the same hostage taker, its hostage and a player in sight.
  explicit UltimateRoom(int n, glm::vec3 player = {0.f, 0.f, 10.f}) {
    clients = GameClientsInOneRoom(hub, n, "House");
    for (World* w : clients) {
      StandInHostage& hostage = AddStandInHostage(*w, kHostageView);
      hostages.push_back(&hostage);
      hostiles.push_back(&AddUltimate(*w, kHostileView, glm::vec3(0.f), [&](AIUltimate& a) {
        a.aIUltimateState = a.currentAiUltimateState = AIUltimateState::holdingHostage;
        a.holdingHostage = true;
        a.hostageUltimate = &hostage;
      }));
      players.push_back(&AddTarget(*w, player));
      {
        World::AwakeGuard guard(*w);
        players.back()->AddComponent<net::NetworkView>().SetViewId(900);
      }
    }
  }
  void Seconds(float s) { hub.Step(static_cast<int>(std::ceil(s * 60.f - 1e-3f))); }
  // Every copy agrees: the hostage dead once, the hostile let go of it or not.
  void ExpectExecutedOnce(bool released) {
    int sent = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
      SCOPED_TRACE("client " + std::to_string(i + 1));
      EXPECT_TRUE(hostages[i]->dead);
      EXPECT_EQ(hostages[i]->received, 1);
      EXPECT_EQ(hostiles[i]->holdingHostage, !released);
      sent += hostages[i]->sent;
    }
    EXPECT_EQ(sent, 1);
  }

  net::Hub hub;
  std::vector<World*> clients;
  std::vector<StandInHostage*> hostages;
  std::vector<AIUltimate*> hostiles;
  std::vector<SceneObject*> players;
};

TEST(UltimateOnTheHub, TheCountdownsExecutionIsTheMastersAndTheSameOnEveryClient) {
  UltimateRoom room(4);
  room.hub.Step(2);
  const int32_t chance = room.hostiles[0]->waitChance;
  ASSERT_TRUE(chance == 2 || chance == 3);
  for (AIUltimate* ai : room.hostiles) EXPECT_EQ(ai->waitChance, chance);
  room.Seconds(chance == 2 ? 3.8f : 6.8f);
  for (StandInHostage* h : room.hostages) EXPECT_FALSE(h->dead);
  room.Seconds(0.5f);
  room.ExpectExecutedOnce(false);
  EXPECT_EQ(room.hostages[0]->sent, 1);
  for (AIUltimate* ai : room.hostiles) EXPECT_EQ(ai->waitValue, -1);
}

TEST(UltimateOnTheHub, AHitFromAnyClientExecutesTheHostageOnceAndLowersMoraleOnceAfter) {
  UltimateRoom room(4, {0.f, 0.f, -40.f});
  room.hub.Step(2);
  // Client 3's player hits the hostile from out of its sight.
  room.hostiles[2]->TakeDamageRPC(10.f, *room.players[2]);
  room.hub.Step(3);
  room.ExpectExecutedOnce(true);
  for (AIUltimate* ai : room.hostiles) {
    EXPECT_FLOAT_EQ(ai->health, 90.f);
    EXPECT_FLOAT_EQ(ai->morale, 1.f);
  }
  room.hostiles[1]->TakeDamageRPC(10.f, *room.players[1]);
  room.hub.Step(3);
  for (size_t i = 0; i < room.clients.size(); ++i) {
    SCOPED_TRACE("client " + std::to_string(i + 1));
    EXPECT_NEAR(room.hostiles[i]->morale, 0.8f, 1e-6f);
    EXPECT_EQ(room.hostiles[i]->aIUltimateState, AIUltimateState::damage);
    EXPECT_EQ(room.hostiles[i]->latestTarget.get(), room.players[i]);
  }
}

TEST(UltimateOnTheHub, AShoutThatBreaksTheHostageTakerExecutesOnceFromTheShoutingClient) {
  UltimateRoom room(4, {0.f, 0.f, -40.f});
  room.hub.Step(2);
  for (int i = 0; i < 7; ++i) room.hostiles[3]->WarnCheck(*room.players[3]);
  room.hub.Step(3);
  room.ExpectExecutedOnce(true);
  EXPECT_EQ(room.hostages[3]->sent, 1);
  room.hostiles[3]->WarnCheck(*room.players[3]);
  room.hub.Step(3);
  for (AIUltimate* ai : room.hostiles) EXPECT_EQ(ai->aIUltimateState, AIUltimateState::surrender);
}

}  // namespace
}  // namespace bl::test
