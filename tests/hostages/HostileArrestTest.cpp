// Cuffing a hostile who gave up, with a real player character in the house: the arrest step
// is used up whatever the player does, and only a player ready to cuff arrests him, 1 s later.
#include <functional>

#include <gtest/gtest.h>

#include "core/AdvancedHostile.h"
#include "hostages/ReportRig.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

// Counts the arrest calls and nothing more, so the tests can tell which of the two hostile
// interfaces the interaction used.
class StandInAdvancedHostile : public Component, public AdvancedHostile {
  BL_COMPONENT(StandInAdvancedHostile, Component)
 public:
  void ArrestUltimateStateRPC() override { ++arrestCalls; }
  int arrestCalls = 0;
};

class HostileArrest : public HouseRoom {
 protected:
  void SetUp() override {
    Start(1);
    // The guard lives until SetUp returns, so the interaction gets its hostile while it is still
    // held.
    World::AwakeGuard guard(world(1));
    SceneObject& body = world(1).CreateObject("Suspect");
    body.transform().SetPosition({0.f, -20.f, 0.f});  // out of everybody's way
    hostile = &body.AddComponent<StandInHostile>();
    interaction = &AddInteractable<HostileInteraction>(world(1), "Cuffs", 7100, &body);
    interaction->hostile = hostile;
  }
  // The hostile's class offers the step, and the player uses it.
  void Use() {
    // The frame comes first and the step is opened after it, because an interaction starts out
    // unavailable. The view id passed on is that of the room's own player.
    session->Step();
    interaction->canInteract = true;
    interaction->BaseInteract(Me().gameObject().GetComponent<net::NetworkView>()->viewId());
  }

  // Both belong to the world and are replaced whenever SetUp runs.
  StandInHostile* hostile = nullptr;
  HostileInteraction* interaction = nullptr;
};

TEST_F(HostileArrest, OnlyAPlayerReadyToCuffArrestsButTheStepIsUsedEitherWay) {
  struct Case {
    const char* what;
    std::function<void(Player&)> before;
    bool arrests;
  };
  const Case cases[] = {
      {"a player with the weapon ready", [](Player&) {}, true},
      {"a player reloading", [](Player& p) { p.reloading = true; }, false},
      {"a player with the weapon holstered", [](Player& p) { p.holster = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs again for each case, on top of the fixture's own call, so a used step or a cuffed
    // hostile does not carry over. The player is fetched through Me() afterwards for the same
    // reason.
    SetUp();
    c.before(Me());
    Use();
    EXPECT_TRUE(interaction->surrenderReported);
    EXPECT_FALSE(interaction->canInteract) << "closed until the hostile offers the report";
    EXPECT_EQ(Me().arresting, c.arrests);
    Seconds(0.9f);
    EXPECT_EQ(hostile->state, AiState::surrender) << "not before the cuffing took its second";
    // 0.9 + 0.2 = 1.1 s, just past the one second of cuffing. The message turns to the report even
    // when the player could not arrest.
    Seconds(0.2f);
    EXPECT_EQ(hostile->arrestCalls, c.arrests ? 1 : 0);
    EXPECT_EQ(hostile->state, c.arrests ? AiState::arrested : AiState::surrender);
    EXPECT_EQ(interaction->interactionMessage, "REPORT");
    // 1.1 + 1.8 = 2.9 s after the use, past the 2.7 s for which the player is held.
    Seconds(1.8f);
    EXPECT_FALSE(Me().arresting) << "the player moves again 2.7 s after the use";
  }
}

TEST_F(HostileArrest, AnAdvancedHostileIsArrestedThroughItsOwnCall) {
  auto& advanced = hostile->gameObject().AddComponent<StandInAdvancedHostile>();
  // The plain hostile stays assigned too, so this also checks that the advanced one takes
  // precedence.
  interaction->ai = &advanced;
  Use();
  Seconds(1.1f);
  EXPECT_EQ(advanced.arrestCalls, 1);
  EXPECT_EQ(hostile->arrestCalls, 0) << "the plain hostile's arrest is for an interaction without an advanced one";
}

TEST_F(HostileArrest, WithNobodyToArrestTheStepIsStillUsedUp) {
  // Only the interaction loses its hostile; the fixture keeps its pointer to check that he was
  // left alone.
  interaction->hostile = nullptr;
  Use();
  Seconds(1.1f);
  EXPECT_TRUE(interaction->surrenderReported);
  EXPECT_EQ(hostile->arrestCalls, 0);
  EXPECT_EQ(hostile->state, AiState::surrender);
}

}  // namespace
}  // namespace bl::test
