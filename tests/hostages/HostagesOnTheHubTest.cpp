// Four players in the house on the in-process hub deal with the civilians from different
// clients: one stuns, one shouts, one cuffs, one reports, one shoots; every client ends with
// the same state, the same flags and the same count of unauthorised force.
#include <gtest/gtest.h>

#include "hostages/HostageRig.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/ui/Label.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

class HostagesOnTheHub : public HouseRoom {
 protected:
  static constexpr int kClients = 4;
  void SetUp() override { Start(kClients); }
  int32_t ViewOf(int client) { return Me(client).gameObject().GetComponent<net::NetworkView>()->viewId(); }
  Label& BannerText(int client) { return *GameManager::instance(world(client))->reportText; }
  // Out of the house, where nobody walks.
  static constexpr glm::vec3 kAside{0.f, -20.f, 0.f};
};

TEST_F(HostagesOnTheHub, AStunAShoutAnArrestAndAReportFromFourClientsEndAlikeEverywhere) {
  HostageUltimate* h[kClients + 1] = {};
  for (int c = 1; c <= kClients; ++c) h[c] = &AddAdvancedHostage(world(c), 7600, kAside);
  session->Step();
  // Each client's copy of the grenade finds the hostage.
  for (int c = 1; c <= kClients; ++c) h[c]->HostageUltimateFlashedStateRPC();
  Seconds(0.2f);
  // Two shouts by the player of client 3 break a stunned hostage.
  h[3]->WarnCheck();
  h[3]->WarnCheck();
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(h[c]->hostageUltimateState, HostageUltimateState::surrender);
    EXPECT_FLOAT_EQ(h[c]->morale, 0.f);
    EXPECT_TRUE(h[c]->surrender);
  }
  // The surrender pose ends on every client; client 4's player cuffs.
  for (int c = 1; c <= kClients; ++c) h[c]->CanInteractTrueRPC();
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) EXPECT_TRUE(h[c]->hostageInteraction->canInteract) << c;
  h[4]->hostageInteraction->BaseInteract(ViewOf(4));
  Seconds(1.3f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(h[c]->hostageUltimateState, HostageUltimateState::arrested);
    EXPECT_TRUE(h[c]->hostageInteraction->surrenderReported);
  }
  // The cuffed pose ends; client 2's player reports.
  for (int c = 1; c <= kClients; ++c) h[c]->CanInteractTrueRPC();
  Seconds(0.2f);
  h[2]->hostageInteraction->BaseInteract(ViewOf(2));
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    const HostageInteraction& i = *h[c]->hostageInteraction;
    EXPECT_FALSE(i.canInteract);
    EXPECT_TRUE(i.arrestReported);
    EXPECT_EQ(h[c]->hostageUltimateState, HostageUltimateState::arrested);
    EXPECT_EQ(BannerText(c).gameObject().activeSelf(), c == 2) << "the banner is the reporter's own";
  }
  EXPECT_EQ(BannerText(2).text, "Hostage Arrested");
}

TEST_F(HostagesOnTheHub, APlainCivilianGivesUpAtTheSameWarningAndDiesAsOneUnauthorisedForceEverywhere) {
  Hostage* h[kClients + 1] = {};
  for (int c = 1; c <= kClients; ++c) h[c] = &AddPlainHostage(world(c), 7700, kAside);
  session->Step();
  Seconds(0.2f);
  for (int c = 2; c <= kClients; ++c) EXPECT_EQ(h[c]->a, h[1]->a) << "the master's draw";
  // Client 3's player stands by the hostage and shouts; client 4's player hits it once.
  World& shouter = world(3);
  AddSwat(shouter, kAside + glm::vec3(0.f, 0.f, 3.f));
  SceneObject& shout = shouter.CreateObject("Shout");
  shout.SetTag(std::string(tags::kWarnAudioCollider));
  auto& volume = shout.AddComponent<BoxCollider>();
  PhysicsWorld::Of(shouter).SyncTransforms();
  h[4]->TakeDamageRPC(30.f);
  Seconds(0.2f);
  const int warnings = h[1]->a - 1;
  for (int i = 0; i < warnings; ++i) {
    h[3]->OnTriggerEnter(volume);
    Seconds(0.1f);
  }
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(h[c]->b, h[c]->a);
    EXPECT_EQ(h[c]->hostageState, HostageState::surrender);
    EXPECT_FLOAT_EQ(h[c]->health, 70.f);
  }
  // Two players shoot it in the same frame; the second hit finds a body.
  h[2]->TakeDamageRPC(50.f);
  h[4]->TakeDamageRPC(50.f);
  Seconds(0.3f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(h[c]->Dead());
    EXPECT_FLOAT_EQ(h[c]->health, -30.f);
    EXPECT_EQ(GameManager::instance(world(c))->unAuthorizedForce, 1);
    EXPECT_TRUE(h[c]->report->isUnauthorized);
    EXPECT_TRUE(h[c]->report->canInteract);
  }
}

}  // namespace
}  // namespace bl::test
