// Cuffing and reporting a civilian who gave up, with a real player character in the house: the
// arrest step is used up whatever the player does, only a player ready to cuff arrests, and the
// report step shows its banner, plays the line and the radio after it, and closes for good.
#include <functional>

#include <gtest/gtest.h>

#include "hostages/HostageRig.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/ui/Label.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

class HostageArrest : public HouseRoom {
 protected:
  void SetUp() override {
    Start(1);
    hostage = &AddAdvancedHostage(world(1), 7400, {0.f, -20.f, 0.f});  // out of everybody's way
    cuffs = hostage->hostageInteraction.get();
    session->Step();
    hostage->HostageUltimateSurrenderStateRPC();
    session->Step();
  }
  int32_t MyView() { return Me().gameObject().GetComponent<net::NetworkView>()->viewId(); }
  // The surrender pose ends and offers the step, and the player uses it.
  void Use() {
    hostage->CanInteractTrueRPC();
    cuffs->BaseInteract(MyView());
  }
  Label& Text() { return *GameManager::instance(world(1))->reportText; }
  Label& Score() { return *GameManager::instance(world(1))->reportScore; }

  HostageUltimate* hostage = nullptr;
  HostageInteraction* cuffs = nullptr;
};

TEST_F(HostageArrest, OnlyAPlayerReadyToCuffArrestsButTheStepIsUsedEitherWay) {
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
    SetUp();
    EXPECT_EQ(cuffs->interactionMessage, "ARREST");
    c.before(Me());
    Use();
    EXPECT_TRUE(cuffs->surrenderReported);
    EXPECT_FALSE(cuffs->canInteract) << "closed until the hostage offers the report";
    EXPECT_EQ(Me().arresting, c.arrests);
    Seconds(0.9f);
    EXPECT_EQ(hostage->hostageUltimateState, HostageUltimateState::surrender) << "not before the cuffing's second";
    Seconds(0.2f);
    EXPECT_EQ(hostage->hostageUltimateState, c.arrests ? HostageUltimateState::arrested : HostageUltimateState::surrender);
    EXPECT_EQ(hostage->arrested, c.arrests);
    EXPECT_EQ(cuffs->interactionMessage, "REPORT");
    EXPECT_FALSE(cuffs->canInteract);
    Seconds(1.8f);
    EXPECT_FALSE(Me().arresting);
  }
}

TEST_F(HostageArrest, TheReportShowsHostageArrestedForASecondThenTheRadioAnswersAfterTheLine) {
  Use();
  Seconds(1.1f);
  ASSERT_TRUE(hostage->arrested);
  Seconds(2.f);
  Use();  // the end of the cuffed pose offers the report
  EXPECT_FALSE(cuffs->canInteract) << "closed for good";
  EXPECT_EQ(Text().text, "Hostage Arrested");
  EXPECT_EQ(Score().text, "+20");
  EXPECT_EQ(Text().color, GameManager::instance(world(1))->reportGreenColor);
  EXPECT_TRUE(Text().gameObject().activeSelf());
  EXPECT_EQ(Sounds(1, kArrestReportLine), 1);
  Seconds(1.05f);
  EXPECT_FALSE(Text().gameObject().activeSelf());
  EXPECT_FALSE(Score().gameObject().activeSelf());
  const float line = world(1).GetService<AudioLibrary>()->Find(kArrestReportLine)->length;
  Seconds(line - 1.1f);
  EXPECT_EQ(Sounds(1, kRadioReply), 0);
  Seconds(0.1f);
  EXPECT_EQ(Sounds(1, kRadioReply), 1);
  hostage->CanInteractTrueRPC();
  cuffs->BaseInteract(MyView());
  EXPECT_EQ(Sounds(1, kArrestReportLine), 1) << "a closed report does not reopen";
}

TEST_F(HostageArrest, APlainCivilianIsCuffedAndThenReportedAsAnArrest) {
  Hostage& plain = AddPlainHostage(world(1), 7500, {3.f, -20.f, 0.f});
  session->Step();
  plain.HostageSurrenderStateRPC();
  session->Step();
  plain.CanInteractTrueRPC();
  plain.hostageInteraction->BaseInteract(MyView());
  Seconds(1.1f);
  EXPECT_EQ(plain.hostageState, HostageState::arrested);
  EXPECT_FALSE(plain.hostageInteraction->canInteract) << "its report is the radio report";
  ASSERT_TRUE(plain.report->canInteract);
  plain.report->BaseInteract(MyView());
  EXPECT_EQ(Text().text, "Hostage Arrested");
  EXPECT_EQ(Score().text, "+20");
  EXPECT_FALSE(plain.report->canInteract);
}

}  // namespace
}  // namespace bl::test
