/*
 * Starts a session without a profile directory, runs it for half a second and then looks up the
 * player by tag, so a test begins with a character already in the level. Tests drive it through
 * key taps and simulated time.
 */
#pragma once
// The game's own character in an offline mission in the house, started as `--scene` starts it.
#include <gtest/gtest.h>

#include "app/ClientSession.h"
#include "platform/input/Input.h"
#include "player/Gun.h"
#include "player/Player.h"

namespace bl::test {

class OfflineMission : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionOptions options;
    options.scene = "SUBURBAN HOUSE";
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    Seconds(0.5f);
    SceneObject* o = world().FindWithTag("Player");
    ASSERT_NE(o, nullptr);
    player = o->GetComponent<Player>();
    ASSERT_NE(player, nullptr);
  }
  World& world() const { return session->world(1); }
  void Seconds(float s) {
    // Counts 60 steps to the second and drops a fraction: 0.12 gives 7 steps.
    for (int f = 0; f < static_cast<int>(s * 60.f); ++f) session->Step();
  }
  void Tap(KeyCode key) {
    Input::Of(world()).PressKey(key);
    session->Step();
    Input::Of(world()).ReleaseKey(key);
  }
  Gun& Entry(size_t i) const { return *player->gunsInInventory.at(i)->GetComponent<Gun>(); }

  std::unique_ptr<ClientSession> session;
  Player* player = nullptr;
};

}  // namespace bl::test
