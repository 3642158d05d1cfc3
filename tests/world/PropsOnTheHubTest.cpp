// The house's props with two players on the in-process hub: a wire cut, the laptop taken or
// the bomb defused on one client is so on both, and the bomb's blast hurts whoever stands in
// its radius, whichever client owns them.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/MeshRenderer.h"
#include "world/C4.h"
#include "world/HouseRoom.h"
#include "world/Laptop.h"
#include "world/Wire.h"

namespace bl::test {
namespace {

class PropsOnTheHub : public HouseRoom {
 protected:
  static constexpr int kClients = 2;
  void SetUp() override { Start(kClients); }
  // Every client's copy of the same scene object, found even while inactive.
  template <class T>
  T& On(int client, std::string_view path) {
    SceneObject* o = world(client).FindAny(path);
    EXPECT_TRUE(o) << path;
    return *o->GetComponent<T>();
  }
  int32_t ViewOf(int client) { return Me(client).gameObject().GetComponent<net::NetworkView>()->viewId(); }

  // The study's trap, the wire across its doorway on the room side.
  static constexpr const char* kStudyWire = "Traps/Trap0/Wire";
  static constexpr glm::vec3 kInTheStudy{-7.5f, 0.15f, 1.8f};
  static constexpr glm::vec3 kOnTheStudyWire{-7.5f, 0.15f, 0.75f};
};

TEST_F(PropsOnTheHub, AWireCutOnClientTwoIsDisarmedOnBoth) {
  Wire& wire = On<Wire>(2, kStudyWire);
  const glm::vec3 onTheWire = wire.gameObject().transform().TransformPoint({0.f, 0.2f, 0.f});
  // Into the study before the wire is armed: player one's client sees him glide in across it.
  StandAndLook(Me(2), kInTheStudy, onTheWire);
  Seconds(0.6f);
  // Each client draws its own traps; this one is armed on both here.
  for (int c = 1; c <= kClients; ++c) world(c).FindAny("Traps/Trap0")->SetActive(true);
  // Aimed again from where the body settled: the wire is thin.
  StandAndLook(Me(2), Me(2).gameObject().transform().position(), onTheWire);
  Press(2, KeyCode::F);
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    Wire& copy = On<Wire>(c, kStudyWire);
    EXPECT_FALSE(copy.canInteract);
    EXPECT_FALSE(copy.meshRenderer->enabled());
    EXPECT_FALSE(copy.capsuleCollider->enabled());
    EXPECT_EQ(Sounds(c, "WireCut"), 1);
  }
  // Player one walks through it on his own client: nothing goes off.
  StandAndLook(Me(1), kOnTheStudyWire, kInTheStudy + glm::vec3(0.f, 1.f, 0.f));
  Seconds(0.5f);
  EXPECT_EQ(Sounds(1, "Explosion", kStudyWire), 0);
  EXPECT_EQ(Me(1).health, 100);
}

TEST_F(PropsOnTheHub, AnArmedWireHurtsThePlayerWhoWalksIntoItOnEveryClient) {
  for (int c = 1; c <= kClients; ++c) world(c).FindAny("Traps/Trap0")->SetActive(true);
  StandAndLook(Me(1), kOnTheStudyWire, kInTheStudy + glm::vec3(0.f, 1.f, 0.f));
  Seconds(0.5f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Sounds(c, "Explosion", kStudyWire), 1) << "every client hears its copy go off";
    EXPECT_EQ(CharacterOf(c, 1).health, 60) << "the owner's hit, told to the other client";
  }
}

TEST_F(PropsOnTheHub, TheStudyDoorSwungOpenFromTheHallSetsOffItsWire) {
  constexpr glm::vec3 kInTheHall{-7.5f, 0.15f, -0.4f};
  StandAndLook(Me(1), kInTheHall, OnLeaf(DoorAt(1, "Doorway_Study"), kKickSpot));
  Seconds(0.6f);
  for (int c = 1; c <= kClients; ++c) world(c).FindAny("Traps/Trap0")->SetActive(true);
  Seconds(0.1f);
  DoorAt(1, "Doorway_Study").KickDoorRPC(ViewOf(1));
  Seconds(1.f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(DoorAt(c, "Doorway_Study").opened);
    EXPECT_EQ(Sounds(c, "Explosion", kStudyWire), 1) << "the leaf swings through the wire";
  }
  EXPECT_LT(Me(1).health, 100) << "the kicker stands within its radius";
}

TEST_F(PropsOnTheHub, TheLaptopTakenOnBothClientsAtOnceCountsOnceForTheTeam) {
  const int32_t before = GameManager::instance(world(1))->noOfEnemies;
  ASSERT_EQ(GameManager::instance(world(2))->noOfEnemies, before);
  for (int c = 1; c <= kClients; ++c) On<Laptop>(c, "Laptop").BaseInteract(ViewOf(c));
  Seconds(0.3f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(GameManager::instance(world(c))->noOfEnemies, before - 1);
    EXPECT_EQ(world(c).FindAny("Laptop"), nullptr);
  }
}

TEST_F(PropsOnTheHub, TheLaptopTakenByLookingAtItOnClientTwoIsGoneEverywhere) {
  const int32_t before = GameManager::instance(world(1))->noOfEnemies;
  SceneObject& laptop = *world(2).FindAny("Laptop");
  StandAndLook(Me(2), {-8.6f, 0.15f, 1.1f}, laptop.transform().TransformPoint({0.f, 0.1f, 0.f}));
  Seconds(0.2f);
  Press(2, KeyCode::F);
  Seconds(0.3f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(GameManager::instance(world(c))->noOfEnemies, before - 1);
    EXPECT_EQ(world(c).FindAny("Laptop"), nullptr);
  }
}

TEST_F(PropsOnTheHub, ABombDefusedOnClientTwoNeverGoesOffAnywhere) {
  On<C4>(2, "Bomb").BaseInteract(ViewOf(2));
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) EXPECT_EQ(world(c).FindAny("Bomb"), nullptr) << c;
}

TEST_F(PropsOnTheHub, TheBlastKillsThePlayerInItsRadiusAndSparesTheOneOutside) {
  constexpr glm::vec3 kBombAt{-9.f, 0.15f, -6.2f};
  for (int c = 1; c <= kClients; ++c) {
    C4& bomb = On<C4>(c, "Bomb");
    bomb.gameObject().transform().SetPosition(kBombAt);  // the spot is each client's draw
    bomb.timeToExplode = bomb.timer + 1.f;
  }
  StandAndLook(Me(1), kBombAt + glm::vec3(2.f, 0.f, 0.f), kBombAt);
  StandAndLook(Me(2), {0.f, 0.15f, -12.f}, kBombAt);
  Seconds(1.5f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Sounds(c, "BombBlast"), 1);
    EXPECT_LE(CharacterOf(c, 1).health, 0);
    EXPECT_EQ(CharacterOf(c, 2).health, 100);
  }
}

}  // namespace
}  // namespace bl::test
