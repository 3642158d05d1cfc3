#pragma once
// A client world as the game makes it, on the game's own data: offline-capable and unlinked,
// or several of them joined on the in-process hub in one room.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ClientWorld.h"
#include "platform/engine/GameDataDir.h"
#include "platform/net/Hub.h"

namespace bl::test {

inline std::unique_ptr<World> MakeGameWorld() {
  std::string error;
  ClientOptions options;
  options.dataDir = bl::GameDataDir();
  auto world = MakeClientWorld(options, nullptr, error);
  EXPECT_TRUE(world) << error;
  return world;
}

// n game clients on `hub` (seeds 1 to n, nick names P1...), all in the room `room` that the
// first makes; empty, with a test failure, when one could not be made or did not get in.
inline std::vector<World*> GameClientsInOneRoom(net::Hub& hub, int n, const std::string& room) {
  std::vector<World*> clients;
  for (int i = 0; i < n; ++i) {
    World* w = hub.AddClient([i](std::unique_ptr<net::Link> link) {
      ClientOptions options;
      options.dataDir = bl::GameDataDir();
      options.world.seed = static_cast<uint64_t>(i + 1);
      options.world.name = "client" + std::to_string(i + 1);
      std::string error;
      auto world = MakeClientWorld(options, std::move(link), error);
      EXPECT_TRUE(world) << error;
      return world;
    });
    if (!w) return {};
    clients.push_back(w);
    net::Hub::ServiceOf(*w).SetNickName("P" + std::to_string(i + 1));
    net::Hub::ServiceOf(*w).Connect("1.0", "local");
  }
  hub.Step(2);
  EXPECT_TRUE(net::Hub::ServiceOf(*clients[0]).CreateRoom(room, {}));
  hub.Step(2);
  for (size_t i = 1; i < clients.size(); ++i) EXPECT_TRUE(net::Hub::ServiceOf(*clients[i]).JoinRoom(room));
  hub.Step(2);
  for (World* w : clients)
    if (!net::Hub::ServiceOf(*w).InRoom()) {
      ADD_FAILURE() << w->name() << " is not in the room \"" << room << "\".";
      return {};
    }
  return clients;
}

}  // namespace bl::test
