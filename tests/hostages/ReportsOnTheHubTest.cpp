// Two players in the house on the in-process hub reach the same person at the same moment:
// each sees their own banner, and the report or arrest step ends closed on both clients.
#include <gtest/gtest.h>

#include "hostages/ReportRig.h"
#include "world/HouseRoom.h"

namespace bl::test {
namespace {

class ReportsOnTheHub : public HouseRoom {
 protected:
  static constexpr int kClients = 2;
  void SetUp() override { Start(kClients); }
  // The same object on every client, as a level places it.
  template <class T>
  T& On(int client, int32_t viewId) {
    std::string name = "Person" + std::to_string(viewId);
    if (SceneObject* o = world(client).Find(name)) return *o->GetComponent<T>();
    return AddInteractable<T>(world(client), name, viewId);
  }
  int32_t ViewOf(int client) { return Me(client).gameObject().GetComponent<net::NetworkView>()->viewId(); }
  Label& BannerText(int client) { return *GameManager::instance(world(client))->reportText; }
};

TEST_F(ReportsOnTheHub, TwoPlayersReportingInTheSameFrameBothSeeTheBannerAndTheReportCloses) {
  constexpr int32_t kView = 7200;
  for (int c = 1; c <= kClients; ++c) On<Report>(c, kView).isUnauthorized = true;
  session->Step();
  for (int c = 1; c <= kClients; ++c) On<Report>(c, kView).BaseInteract(ViewOf(c));
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    Report& r = On<Report>(c, kView);
    EXPECT_FALSE(r.canInteract);
    EXPECT_FALSE(r.gameObject().GetComponent<BoxCollider>()->enabled());
    EXPECT_EQ(BannerText(c).text, "Hostile Killed");
    EXPECT_TRUE(BannerText(c).gameObject().activeInHierarchy()) << "on the reporter's own screen";
  }
}

TEST_F(ReportsOnTheHub, AnArrestStepUsedOnOneClientIsClosedOnTheOtherToo) {
  constexpr int32_t kView = 7300;
  for (int c = 1; c <= kClients; ++c) On<HostileInteraction>(c, kView);
  session->Step();
  for (int c = 1; c <= kClients; ++c) On<HostileInteraction>(c, kView).canInteract = true;
  On<HostileInteraction>(2, kView).BaseInteract(ViewOf(2));
  Seconds(0.2f);
  // The player on client 1 comes too late: the step is closed there as well.
  On<HostileInteraction>(1, kView).BaseInteract(ViewOf(1));
  EXPECT_FALSE(Me(1).arresting);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    auto& i = On<HostileInteraction>(c, kView);
    EXPECT_TRUE(i.surrenderReported);
    EXPECT_FALSE(i.canInteract);
  }
  EXPECT_TRUE(Me(2).arresting);
  // Offered again for the report, both use it in one frame; the flags still end alike.
  for (int c = 1; c <= kClients; ++c) On<HostileInteraction>(c, kView).canInteract = true;
  for (int c = 1; c <= kClients; ++c) On<HostileInteraction>(c, kView).BaseInteract(ViewOf(c));
  Seconds(0.2f);
  for (int c = 1; c <= kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(On<HostileInteraction>(c, kView).canInteract);
    EXPECT_EQ(BannerText(c).text, "HOSTILE ARRESTED");
  }
}

}  // namespace
}  // namespace bl::test
