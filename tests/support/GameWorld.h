#pragma once
// A client world as the game makes it, on the game's own data, offline-capable and unlinked.
#include <memory>

#include <gtest/gtest.h>

#include "app/ClientWorld.h"
#include "platform/engine/GameDataDir.h"

namespace bl::test {

inline std::unique_ptr<World> MakeGameWorld() {
  std::string error;
  ClientOptions options;
  options.dataDir = bl::GameDataDir();
  auto world = MakeClientWorld(options, nullptr, error);
  EXPECT_TRUE(world) << error;
  return world;
}

}  // namespace bl::test
