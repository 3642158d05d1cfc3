// Three players and the house's hostiles on the in-process hub: a suspect who sees a player
// takes cover, aims and fires, gives up at the shouts, is cuffed on client 2 and reported on
// client 3, and every client tells the same story; three suspects firing at once keep every
// client inside the room server's message budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <numeric>

#include "ai/AI.h"
#include "core/GameManager.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/ui/Label.h"
#include "player/HandleInteraction.h"
#include "server/RoomServer.h"
#include "world/HouseRoom.h"
#include "world/PickUpGun.h"

namespace bl::test {
namespace {

constexpr int kClients = 3;
constexpr int kLivingRoom = 5, kHallway = 6, kDining = 4;  // spots of the mission manager's list

class HostilesOnTheHub : public HouseRoom {
 protected:
  void SetUp() override { Start(kClients); }

  AI& Hostile(int client, int spot) const {
    SceneObject* o = world(client).FindAny("Hostiles/HostileSpot" + std::to_string(spot) + "/Hostile");
    EXPECT_TRUE(o) << spot;
    return *o->GetComponent<AI>();
  }
  // Leaves only these suspects in the house, on every client, as the mission manager's own
  // removal does, and makes the mission count them. The advanced suspects go too.
  void Keep(std::initializer_list<int> spots) {
    for (int c = 1; c <= kClients; ++c) {
      GameManager* manager = GameManager::instance(world(c));
      for (int j = 0; j < static_cast<int>(manager->enemies.size()); ++j)
        if (std::find(spots.begin(), spots.end(), j) == spots.end()) manager->DeActivateHostileRPC(j);
      for (int j = 0; j < static_cast<int>(manager->hostileHostage.size()); ++j) manager->DeActivateHostileHostageRPC(j);
      world(c).Find("Patrollers")->SetActive(false);
      manager->noOfEnemies = static_cast<int32_t>(spots.size());
    }
    for (int spot : spots) ASSERT_TRUE(Hostile(1, spot).gameObject().activeInHierarchy()) << "spot " << spot;
  }
  // Frames of every client, noting the living room suspect's state on each as it changes.
  void Run(float seconds) {
    for (int f = 0; f < static_cast<int>(seconds * 60.f + 0.5f); ++f) {
      session->Step();
      for (int c = 1; c <= kClients; ++c) {
        auto& states = story[static_cast<size_t>(c - 1)];
        const AiState s = Hostile(c, kLivingRoom).aiState;
        if (states.empty() || states.back() != s) states.push_back(s);
      }
    }
  }
  template <class F>
  bool RunUntil(float seconds, F done) {
    for (int f = 0; f < static_cast<int>(seconds * 60.f) && !done(); ++f) Run(1.f / 60.f);
    return done();
  }
  bool EveryClient(int spot, AiState s) const {
    for (int c = 1; c <= kClients; ++c)
      if (Hostile(c, spot).aiState != s) return false;
    return true;
  }
  // A point on the suspect's body, that high above his feet.
  static glm::vec3 OnBody(const AI& ai, float height) { return ai.transform().position() + glm::vec3(0.f, height, 0.f); }
  // Puts the member's character there, looking at the point, and lets its copies follow.
  void Place(int member, glm::vec3 feet, glm::vec3 target) {
    StandAndLook(Me(member), feet, target);
    Run(0.3f);
  }

  std::array<std::vector<AiState>, kClients> story;
};

// The living room's suspect runs for the cover of the sofa; these are in his room.
constexpr glm::vec3 kInTheFrontDoor{-0.8f, 0.15f, -6.4f};
constexpr glm::vec3 kOnTheStreet{-0.75f, 0.f, -16.f};
constexpr glm::vec3 kBesideTheSofa{0.2f, 0.15f, -2.6f};
constexpr glm::vec3 kByTheHallWall{1.4f, 0.15f, -1.45f};

TEST_F(HostilesOnTheHub, ASuspectFightsGivesUpIsCuffedOnTwoReportedOnThreeAndEveryClientAgrees) {
  Keep({kLivingRoom});
  Run(0.5f);
  const glm::vec3 cover = Hostile(1, kLivingRoom).coverPosition->transform().position();
  const glm::vec3 chest = cover + glm::vec3(0.f, 1.2f, 0.f);

  // Seen for a moment: he runs for his cover.
  Place(1, kInTheFrontDoor, chest);
  ASSERT_TRUE(RunUntil(2.f, [&] { return EveryClient(kLivingRoom, AiState::goToCover); }) ||
              EveryClient(kLivingRoom, AiState::cover));
  Place(1, kOnTheStreet, chest);
  // Unseen behind the sofa, he comes up to aim after his time in cover.
  ASSERT_TRUE(RunUntil(6.f, [&] { return EveryClient(kLivingRoom, AiState::aim); }));
  // Seen while aiming: he goes to shoot, and once he knows he is found he fires from cover.
  Place(1, kInTheFrontDoor, chest);
  const int32_t full = Me(1).health;
  ASSERT_TRUE(RunUntil(12.f, [&] { return Me(1).health < full; })) << "no round of his hit";
  EXPECT_TRUE(Hostile(1, kLivingRoom).seenInCover);

  // Shouted at until his morale breaks on the shouting player's client: the point man steps
  // into the door, shouts while exposed and steps back out of his fire until the shout is over.
  for (int shout = 0; shout < 16 && !EveryClient(kLivingRoom, AiState::surrender); ++shout) {
    StandAndLook(Me(1), kInTheFrontDoor, chest);
    Run(2.f / 60.f);
    Press(1, KeyCode::F);
    Run(3.f / 60.f);
    StandAndLook(Me(1), kOnTheStreet, chest);
    Run(1.7f);  // the longest shout
  }
  ASSERT_TRUE(EveryClient(kLivingRoom, AiState::surrender));
  EXPECT_GT(Me(1).health, 0);
  // His surrender ends by offering his hands, on every client.
  ASSERT_TRUE(RunUntil(3.f, [&] {
    for (int c = 1; c <= kClients; ++c)
      if (!Hostile(c, kLivingRoom).hostileInteraction->canInteract) return false;
    return true;
  }));

  // Member 2 cuffs him: a second later he is arrested everywhere and counted once.
  Place(2, kBesideTheSofa, OnBody(Hostile(2, kLivingRoom), 1.1f));
  Press(2, KeyCode::F);
  ASSERT_TRUE(RunUntil(3.f, [&] { return EveryClient(kLivingRoom, AiState::arrested); }));

  // Member 3 reports the arrest by radio; the banner is his own.
  Place(3, kByTheHallWall, OnBody(Hostile(3, kLivingRoom), 1.1f));
  ASSERT_TRUE(Me(3).gameObject().GetComponent<HandleInteraction>()->interactable1 ==
              Hostile(3, kLivingRoom).report.get());
  Press(3, KeyCode::F);
  Run(0.5f);
  EXPECT_EQ(GameManager::instance(world(3))->reportText->text, "HOSTILE ARRESTED");
  EXPECT_EQ(GameManager::instance(world(3))->reportScore->text, "+150");
  Run(1.f);

  // One story on every client: found, to cover, aiming, fighting, giving up, cuffed.
  const std::vector<AiState>& master = story[0];
  for (int c = 2; c <= kClients; ++c) EXPECT_EQ(story[static_cast<size_t>(c - 1)], master) << "client " << c;
  std::vector<AiState> expected{AiState::goToCover, AiState::cover, AiState::aim, AiState::shoot, AiState::surrender,
                                AiState::arrested};
  auto at = master.begin();
  for (AiState s : expected) {
    at = std::find(at, master.end(), s);
    ASSERT_NE(at, master.end()) << "no " << static_cast<int>(s) << " in the story, in order";
  }
  EXPECT_EQ(master.back(), AiState::arrested);

  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    const GameManager& m = *GameManager::instance(world(c));
    EXPECT_EQ(m.noOfEnemies, 0);
    EXPECT_EQ(m.hostilesArrested, 1);
    EXPECT_EQ(m.hostilesKilled, 0);
    EXPECT_EQ(m.unAuthorizedForce, 0);
    EXPECT_FALSE(Hostile(c, kLivingRoom).report->canInteract) << "reported once, closed everywhere";
    EXPECT_TRUE(Hostile(c, kLivingRoom).pickUpGun->canInteract) << "his gun waits to be secured";
    for (int member = 1; member <= kClients; ++member)
      EXPECT_EQ(CharacterOf(c, member).health, Me(member).health) << "member " << member;
  }
}

// Three suspects each fighting a player: the shoot branch's animation calls go out only when
// a copy does not hold them yet, so every client stays well inside the per-connection budget.
TEST_F(HostilesOnTheHub, ThreeSuspectsFiringKeepEveryClientInsideTheServersBudget) {
  Keep({kLivingRoom, kHallway, kDining});
  for (int member = 1; member <= kClients; ++member) Me(member).heavyVest = true;  // to last the whole count
  Run(0.5f);
  Place(1, kInTheFrontDoor, Hostile(1, kLivingRoom).coverPosition->transform().position() + glm::vec3(0, 1.2f, 0));
  Place(2, {-2.5f, 0.15f, -0.3f}, Hostile(1, kHallway).transform().position() + glm::vec3(0, 1.2f, 0));
  Place(3, {2.f, 0.15f, 1.6f}, Hostile(1, kDining).coverPosition->transform().position() + glm::vec3(0, 1.2f, 0));
  Run(1.f);  // they find their players and settle into the fight

  const double budget = server::RoomServerConfig{}.messagesPerSecond;
  struct Sender {
    std::deque<uint64_t> lastSecond;  // messages of each of the last 60 frames
    uint64_t worstSecond = 0;
  };
  std::array<Sender, kClients> senders;
  const std::array<int, 3> spots{kLivingRoom, kHallway, kDining};
  std::array<float, 3> lowest{30.f, 30.f, 30.f};  // rounds left in each magazine
  auto sent = [&](int c) { return net::NetworkService::Of(world(c))->stats().messagesSent; };
  for (int f = 0; f < 3 * 60; ++f) {
    std::array<uint64_t, kClients> before{};
    for (int c = 1; c <= kClients; ++c) before[static_cast<size_t>(c - 1)] = sent(c);
    session->Step();
    for (int c = 1; c <= kClients; ++c) {
      Sender& s = senders[static_cast<size_t>(c - 1)];
      s.lastSecond.push_back(sent(c) - before[static_cast<size_t>(c - 1)]);
      if (s.lastSecond.size() > 60) s.lastSecond.pop_front();
      s.worstSecond = std::max(s.worstSecond, std::accumulate(s.lastSecond.begin(), s.lastSecond.end(), uint64_t{0}));
    }
    for (size_t i = 0; i < spots.size(); ++i) lowest[i] = std::min(lowest[i], Hostile(1, spots[i]).noOfBullets);
  }
  // All three fought, and against players still standing at the end.
  for (int member = 1; member <= kClients; ++member) EXPECT_TRUE(Me(member).isAlive) << "member " << member;
  for (size_t i = 0; i < spots.size(); ++i) EXPECT_LT(lowest[i], 30.f) << "spot " << spots[i] << " never fired";
  for (int c = 1; c <= kClients; ++c) {
    const uint64_t worst = senders[static_cast<size_t>(c - 1)].worstSecond;
    EXPECT_LT(static_cast<double>(worst), budget) << "client " << c;
    RecordProperty("client" + std::to_string(c) + "WorstSecond", static_cast<int>(worst));
  }
}

}  // namespace
}  // namespace bl::test
