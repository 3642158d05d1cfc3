// Four players and the house's own hostage taker on the in-process hub: the taker the
// mission's variation leaves sees a player, counts down and executes his hostage, and every
// client agrees on the dead hostage, the counters and the rating of the mission that follows.
#include <gtest/gtest.h>

#include "ai/AI.h"
#include "ai/AIUltimate.h"
#include "core/GameManager.h"
#include "hostages/HostageUltimate.h"
#include "platform/ui/Label.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

constexpr int kClients = 4;

class CastOnTheHub : public HouseRoom {
 protected:
  void SetUp() override { Start(kClients); }

  // The hostage taker the master's variation left, on that client.
  AIUltimate* Taker(int client) const {
    for (const auto& spot : GameManager::instance(world(client))->hostileHostage)
      if (spot->activeSelf()) return spot->GetComponentsInChildren<AIUltimate>().front();
    return nullptr;
  }
  // Only the master's taker and his hostage stay, on every client, as the master's removal
  // meant; the mission counts nothing else.
  void KeepTheTaker() {
    const auto& kept = GameManager::instance(world(1))->hostileHostage;
    for (int c = 1; c <= kClients; ++c) {
      GameManager* manager = GameManager::instance(world(c));
      for (int j = 0; j < static_cast<int>(manager->enemies.size()); ++j) manager->DeActivateHostileRPC(j);
      for (int j = 0; j < static_cast<int>(kept.size()); ++j)
        if (!kept[static_cast<size_t>(j)]->activeSelf()) manager->DeActivateHostileHostageRPC(j);
      world(c).Find("Patrollers")->SetActive(false);
      manager->noOfEnemies = 0;
    }
  }
  void PatchUp() {
    for (int member = 1; member <= kClients; ++member)
      if (Me(member).isAlive && Me(member).health < 100) {
        Me(member).health = 100;
        Me(member).SyncHealthRPC();
      }
  }
};

TEST_F(CastOnTheHub, TheHouseTakerExecutesItsHostageAndEveryClientAgreesOnTheDeadAndTheRating) {
  KeepTheTaker();
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(Taker(c));
    EXPECT_EQ(Taker(c)->gameObject().path(), Taker(1)->gameObject().path());
  }
  AIUltimate& taker = *Taker(1);
  auto* hostage = dynamic_cast<HostageUltimate*>(taker.hostageUltimate.get());
  ASSERT_TRUE(hostage);
  const std::string hostagePath = hostage->gameObject().path();

  // Member 3 stands in front of him, 3 m out, in his cone: the countdown runs on the master.
  const Transform& t = taker.transform();
  StandAndLook(Me(3), t.position() + t.forward() * 3.f, t.position() + glm::vec3(0.f, 1.4f, 0.f));
  bool executed = false;
  for (int f = 0; f < 60 * 12 && !executed; ++f) {
    session->Step();
    if (f % 30 == 0) PatchUp();
    executed = true;
    for (int c = 1; c <= kClients; ++c) executed = executed && world(c).Find(hostagePath) == nullptr;
  }
  ASSERT_TRUE(executed) << "the hostage still lives on some client after 12 s in his sight";
  Seconds(0.5f);

  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    const GameManager& m = *GameManager::instance(world(c));
    EXPECT_EQ(m.unAuthorizedForce, 0) << "an executed hostage is not the team's doing";
    EXPECT_EQ(m.hostilesKilled, 0);
    EXPECT_EQ(m.hostilesArrested, 0);
    EXPECT_EQ(m.noOfEnemies, 0);
    AIUltimate* copy = Taker(c);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->waitValue, -1) << "the hostage was shot once, by the countdown";
    EXPECT_FALSE(copy->isDead);
  }

  // The mission closes for everybody: every client rates it alike.
  Me(1).SetMissionPanelActive();
  Seconds(0.5f);
  const std::string title = Me(1).missionText->text, letter = Me(1).rating->text;
  EXPECT_EQ(title, "MISSION ACCOMPLISHED");
  EXPECT_EQ(letter, "A");
  for (int c = 2; c <= kClients; ++c) {
    EXPECT_EQ(Me(c).missionText->text, title) << "client " << c;
    EXPECT_EQ(Me(c).rating->text, letter) << "client " << c;
  }
}

}  // namespace
}  // namespace bl::test
