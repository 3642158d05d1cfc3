/*
 * Runs the network service without a server: offline mode makes the local client the connected
 * master of its own room. The order is offline mode first, then the room, then calls and objects.
 * The calls and callbacks are those of online play, so a game needs no separate path for playing
 * alone.
 */
#include <gtest/gtest.h>

#include "NetFixtures.h"

namespace bl::test {
namespace {

struct Offline : ::testing::Test {
  World world;
  // Made without a link, which is why Connect has nothing to reach. The recorder below needs this
  // reference, so it stays declared after it.
  net::NetworkService& service = world.AddService<net::NetworkService>(world);
  Heard heard{service};
  void SetUp() override { AddCounterTemplate(world); }
};

TEST_F(Offline, ConnectedMasterOfItsOwnRoomAtOnce) {
  EXPECT_FALSE(service.Connect("1.0", "local"));  // no server to reach
  ASSERT_TRUE(service.SetOfflineMode(true));
  EXPECT_TRUE(service.IsConnected());
  // No world step has run yet: offline, the callback has already come when the mode switch
  // returns.
  EXPECT_TRUE(heard.Saw("connected"));
  ASSERT_TRUE(service.CreateRoom("OfflineRoom", {}));
  EXPECT_TRUE(service.InRoom());
  EXPECT_TRUE(service.IsMasterClient());
  EXPECT_EQ(service.currentRoom()->name, "OfflineRoom");
  ASSERT_EQ(service.members().size(), 1u);
  EXPECT_EQ(service.localMember()->actor, service.localActor());
  EXPECT_TRUE(heard.Saw("joined"));
  // Already in a room, and there is no server that could hold another.
  EXPECT_FALSE(service.JoinRoom("Elsewhere"));
}

TEST_F(Offline, CallsForAllRunLocallyAndCallsForOthersReachNobody) {
  service.SetOfflineMode(true);
  service.CreateRoom("OfflineRoom", {});
  Counter& c = AddSceneCounter(world, 5);
  std::vector<Value> one{int32_t{1}};
  c.view().Rpc("AddNetwork", net::RpcTarget::All, one);
  c.view().Rpc("AddNetwork", net::RpcTarget::Others, one);
  c.view().RpcTo(service.localActor(), "AddNetwork", one);
  world.Step();
  // The call to All counts once, the one to Others reaches nobody, and the one addressed to the
  // local actor counts once: 1 + 0 + 1 = 2.
  EXPECT_EQ(c.count, 2);
  EXPECT_TRUE(c.view().isMine());
}

TEST_F(Offline, CreatedObjectsAreLocalAndMineAndLeavingForgetsThem) {
  service.SetOfflineMode(true);
  service.CreateRoom("OfflineRoom", {});
  SceneObject* made = service.Instantiate("Counter", {0, 1, 0}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->GetComponent<net::NetworkView>()->isMine());
  EXPECT_EQ(service.Instantiate("NoSuchTemplate", {}, glm::quat(1, 0, 0, 0)), nullptr);
  service.SetLocalProperties({{"cIndex", int32_t{1}}});
  EXPECT_TRUE(heard.Saw("props 1 1"));
  EXPECT_TRUE(service.LeaveRoom());
  EXPECT_TRUE(heard.Saw("left"));
  // The count is read only after a step, so objects may be removed during it and need not vanish
  // inside LeaveRoom.
  world.Step();
  EXPECT_EQ(world.objectCount(), 0u);
  // Holds if the switch is refused or if it leaves the service disconnected; only going online and
  // still being connected fails.
  EXPECT_FALSE(service.SetOfflineMode(false) && service.IsConnected());
}

TEST_F(Offline, NothingIsSentOutsideARoom) {
  Counter& c = AddSceneCounter(world, 5);
  std::vector<Value> one{int32_t{1}};
  // Even a call to All, which includes the caller, does not run locally without a room.
  EXPECT_FALSE(c.view().Rpc("AddNetwork", net::RpcTarget::All, one));
  EXPECT_EQ(c.count, 0);
}

}  // namespace
}  // namespace bl::test
