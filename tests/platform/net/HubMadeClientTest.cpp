// Clients whose worlds are built elsewhere around a hub link, as the game's own client worlds are.
#include <gtest/gtest.h>

#include "NetFixtures.h"

namespace bl::test {
namespace {

// A world that holds more than the network service, as a game client's does.
std::unique_ptr<World> MadeWorld(std::unique_ptr<net::Link> link) {
  auto world = std::make_unique<World>(WorldOptions{.seed = 9});
  AddCounterTemplate(*world);
  world->AddService<net::NetworkService>(*world, std::move(link));
  return world;
}

TEST(HubMadeClient, IsSteppedDelayedAndDroppedLikeTheOthers) {
  net::Hub hub;
  World& plain = hub.AddClient();
  World* made = hub.AddClient(MadeWorld);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(hub.clients().size(), 2u);
  Heard heard(net::Hub::ServiceOf(*made));
  for (World* w : {&plain, made}) net::Hub::ServiceOf(*w).Connect("1.0", "local");
  hub.SetDelay(*made, 3);
  hub.Step(2);
  EXPECT_TRUE(net::Hub::ServiceOf(plain).IsConnected());
  EXPECT_FALSE(net::Hub::ServiceOf(*made).IsConnected());  // both legs of the hello are 3 frames late
  hub.Step(6);
  ASSERT_TRUE(net::Hub::ServiceOf(*made).IsConnected());
  EXPECT_EQ(made->time().frameCount, plain.time().frameCount);

  hub.Drop(*made);
  EXPECT_EQ(hub.host().stats().connections, 1u);
  hub.Step(3);
  EXPECT_TRUE(net::Hub::ServiceOf(*made).IsConnected());  // the news of the loss is late as well
  hub.Step(1);
  EXPECT_FALSE(net::Hub::ServiceOf(*made).IsConnected());
  EXPECT_TRUE(heard.Saw("disconnected: The connection to the server was lost."));
}

TEST(HubMadeClient, AFailedMakerLeavesTheHubAsItWas) {
  net::Hub hub;
  EXPECT_EQ(hub.AddClient([](std::unique_ptr<net::Link>) { return std::unique_ptr<World>(); }), nullptr);
  // A maker that builds a world without the link: nothing to drop, nothing that breaks.
  World* unlinked = hub.AddClient([](std::unique_ptr<net::Link>) { return std::make_unique<World>(); });
  ASSERT_NE(unlinked, nullptr);
  hub.Drop(*unlinked);
  // The links of both went with them: the hub's messages reach only the client that is there.
  World& plain = hub.AddClient();
  net::Hub::ServiceOf(plain).Connect("1.0", "local");
  hub.Step(2);
  EXPECT_TRUE(net::Hub::ServiceOf(plain).IsConnected());
  EXPECT_EQ(hub.host().stats().connections, 1u);
  EXPECT_EQ(hub.clients().size(), 2u);
}

}  // namespace
}  // namespace bl::test
