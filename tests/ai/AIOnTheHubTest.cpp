// The hostile on several clients of the in-process hub: the calls it sends while it fights,
// outcomes that stay the same whichever order calls arrive in, a master leaving in the middle
// of a stun, and shots at real players whose health every client then shows alike.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/HostileRig.h"
#include "platform/net/Hub.h"
#include "support/GameWorld.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

constexpr int32_t kHostileView = 600;

struct HostileRoom {
  // n game clients in one room, each with the mission manager and the same hostile.
  void Start(int n, const std::function<void(AI&)>& configure, bool floor = false) {
    clients = GameClientsInOneRoom(hub, n, "Fight");
    ASSERT_EQ(clients.size(), static_cast<size_t>(n));
    for (World* w : clients) {
      if (floor) AddFloor(*w);
      {
        World::AwakeGuard guard(*w);
        SceneObject& gm = w->CreateObject("GameManager");
        gm.AddComponent<net::NetworkView>().SetViewId(1);
        managers.push_back(&gm.AddComponent<GameManager>());
        managers.back()->noOfEnemies = 1;
      }
      hostiles.push_back(&AddHostile(*w, kHostileView, glm::vec3(0.f), configure));
    }
  }
  AI& Hostile(int client) { return *hostiles[static_cast<size_t>(client - 1)]; }
  uint64_t CallsDelivered() const {
    uint64_t n = 0;
    for (World* w : clients) n += net::Hub::ServiceOf(*w).stats().callsDelivered;
    return n;
  }
  void Seconds(float s) { hub.Step(static_cast<int>(std::ceil(s * 60.f - 1e-3f))); }

  net::Hub hub;
  std::vector<World*> clients;
  std::vector<GameManager*> managers;
  std::vector<AI*> hostiles;
};

void FightingInTheOpen(AI& a) {
  a.aiState = a.currentAIState = AiState::shoot;
  a.hasCoverPosition = false;
}

TEST(HostilesOnTheHub, AHostileFiringAtAPlayerSendsNothingOnceEveryCopyHoldsItsFiringPose) {
  HostileRoom room;
  room.Start(3, FightingInTheOpen);
  auto& clients = room.clients;
  auto& hub = room.hub;
  auto Hostile = [&](int c) -> AI& { return room.Hostile(c); };
  auto CallsDelivered = [&] { return room.CallsDelivered(); };
  for (World* w : clients) AddTarget(*w, {0.f, 1.f, 6.f});
  hub.Step(10);
  for (int c = 1; c <= 3; ++c) {
    ASSERT_TRUE(Hostile(c).anim->GetBool("shoot")) << c;
    ASSERT_EQ(Hostile(c).anim->GetLayerWeight(1), 1.f) << c;
  }
  const uint64_t before = CallsDelivered();
  hub.Step(60);
  EXPECT_EQ(CallsDelivered() - before, 0u);
  // When it loses sight it holds fire everywhere, with one pair of calls per client.
  for (World* w : clients)
    for (SceneObject* t : w->FindAllWithTag("Player")) t->SetActive(false);
  const uint64_t atLoss = CallsDelivered();
  hub.Step(60);
  EXPECT_LE(CallsDelivered() - atLoss, 3u * 2u * 2u);
  for (int c = 1; c <= 3; ++c) {
    EXPECT_FALSE(Hostile(c).anim->GetBool("shoot")) << c;
    EXPECT_EQ(Hostile(c).anim->GetLayerWeight(1), 0.f) << c;
  }
}

TEST(HostilesOnTheHub, AWanderingHostileSendsItsDestinationOncePerGoal) {
  HostileRoom room;
  room.Start(
      3,
      [](AI& a) {
        FightingInTheOpen(a);
        a.shouldMove = true;
        a.wanderRadius = 8.f;
      },
      true);
  room.hub.Step(10);
  const uint64_t before = room.CallsDelivered();
  std::vector<glm::vec3> goals{room.Hostile(1).wanderPoint};
  for (int f = 0; f < 120; ++f) {
    room.hub.Step();
    if (room.Hostile(1).wanderPoint != goals.back()) goals.push_back(room.Hostile(1).wanderPoint);
  }
  // Each goal's call reaches the three clients once.
  EXPECT_LE(room.CallsDelivered() - before, 3u * goals.size());
  // The others steer to goals of their own.
  EXPECT_LT(glm::distance(room.Hostile(2).agent->destination(), room.Hostile(2).wanderPoint), 0.01f);
}

TEST(HostilesOnTheHub, ConflictingCallsFromTwoClientsLeaveTheSameOutcomeEverywhere) {
  struct Case {
    const char* what;
    void (AI::*first)();   // on client 1
    void (AI::*second)();  // on client 2, in the same frame
    AiState from, outcome;
  };
  const Case cases[] = {
      {"a shout and a gunshot", &AI::SurrenderStateRPC, &AI::ShootStateRPC, AiState::cover, AiState::surrender},
      {"a gunshot and a shout", &AI::ShootStateRPC, &AI::SurrenderStateRPC, AiState::cover, AiState::surrender},
      {"cuffs and a hit", &AI::ArrestStateRPC, &AI::ShootStateRPC, AiState::surrender, AiState::arrested},
      {"a reload and cuffs", &AI::ReloadStateRPC, &AI::ArrestStateRPC, AiState::surrender, AiState::arrested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileRoom room;
    room.Start(3, [&](AI& a) {
      a.aiState = a.currentAIState = c.from;
      a.TimeAfterLeaveCover = 1000.f;
    });
    (room.Hostile(1).*c.first)();
    (room.Hostile(2).*c.second)();
    room.hub.Step(10);
    for (int client = 1; client <= 3; ++client) {
      EXPECT_EQ(room.Hostile(client).aiState, c.outcome) << "client " << client;
      EXPECT_EQ(room.Hostile(client).currentAIState, c.outcome) << "client " << client;
    }
  }
}

TEST(HostilesOnTheHub, TheNewMasterEndsAStunTheOldMasterStarted) {
  HostileRoom room;
  room.Start(3, [](AI& a) {
    a.aiState = a.currentAIState = AiState::cover;
    a.TimeAfterLeaveCover = 1000.f;
  });
  auto Hostile = [&](int c) -> AI& { return room.Hostile(c); };
  Hostile(2).FlashedStateRPC(8);  // a charge set off by the second player
  room.Seconds(1.f);
  for (int c = 1; c <= 3; ++c) ASSERT_EQ(Hostile(c).currentAIState, AiState::flashed) << c;
  room.hub.Drop(*room.clients[0]);
  room.hub.Step(2);
  ASSERT_TRUE(net::Hub::ServiceOf(*room.clients[1]).IsMasterClient());
  room.Seconds(7.5f);
  EXPECT_EQ(Hostile(2).aiState, AiState::flashed) << "a full stun from the switch";
  room.Seconds(0.6f);
  for (int c = 2; c <= 3; ++c) {
    EXPECT_EQ(Hostile(c).aiState, AiState::shoot) << c;
    EXPECT_TRUE(Hostile(c).seenInCover) << c;
  }
}

// The house with three players; the same hostile on every client fires at member 1.
class HostileInTheHouse : public HouseRoom {
 protected:
  void SetUp() override { Start(kClients); }
  static constexpr int kClients = 3;
  static constexpr int32_t kView = 9600;
  static constexpr glm::vec3 kPlayerAt{-0.75f, 0.15f, -8.1f};  // on the porch
  static constexpr glm::vec3 kHostileAt{-0.75f, 0.15f, -14.1f};
};

TEST_F(HostileInTheHouse, ShotsFiredOnEveryClientHurtThePlayerOnceAndEveryClientShowsTheSameHealth) {
  StandAndLook(Me(1), kPlayerAt, kHostileAt);
  Me(1).heavyVest = false;  // the vest's share is the player's business
  Seconds(0.6f);
  std::vector<AI*> copies;
  for (int c = 1; c <= kClients; ++c)
    copies.push_back(&AddHostile(world(c), kView, kHostileAt, [](AI& a) {
      a.aiState = a.currentAIState = AiState::reload;  // the firing clip is driven below
      a.weaponRangeMin = 20.f;                          // full damage at this range
      a.maxDamage = 8.f;
      a.noOfBullets = 100.f;
    }));
  Seconds(0.2f);
  const int32_t start = Me(1).health;
  int hits = 0;
  for (int shot = 0; shot < 5; ++shot) {
    const int32_t before = Me(1).health;
    for (AI* copy : copies) copy->Shoot();  // every client plays the clip's event
    ASSERT_TRUE(copies[0]->hit);
    hits += &copies[0]->hit->gameObject() == &Me(1).gameObject();
    const int32_t drop = before - Me(1).health;
    // One client's shot counts: the owner's, with its own roll.
    EXPECT_TRUE(drop == 0 || drop == AI::ShotDamage(8.f, 0) || drop == AI::ShotDamage(8.f, 2) ||
                drop == AI::ShotDamage(8.f, 6))
        << drop;
    Seconds(0.1f);
  }
  EXPECT_EQ(hits, 5);
  EXPECT_LT(Me(1).health, start);
  for (int c = 2; c <= kClients; ++c) EXPECT_EQ(CharacterOf(c, 1).health, Me(1).health) << "client " << c;
}

}  // namespace
}  // namespace bl::test
