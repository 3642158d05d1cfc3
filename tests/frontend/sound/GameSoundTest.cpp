// The game's own world, sounds and clip files together: what a player hears in the house.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "app/ClientSession.h"
#include "frontend/sound/SoundSystem.h"
#include "platform/engine/GameDataDir.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

TEST(GameSound, WalkingAndFiringInTheHouseAreHeard) {
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  SessionOptions options;
  options.scene = "SUBURBAN HOUSE";
  std::string error;
  auto session = ClientSession::Start(options, nullptr, error);
  ASSERT_TRUE(session) << error;
  LogCapture capture;
  auto sound = frontend::SoundSystem::Open(GameDataDir());
  ASSERT_TRUE(sound->hasDevice());
  World& world = session->world(1);
  std::set<std::string> heard;
  world.AddFrameHook(FramePhase::Draw, [&] {
    sound->Update(world);
    for (const auto& voice : sound->Playing()) heard.insert(voice.clip);
  });

  std::istringstream script("wait 1.5\naxis Vertical 1\nwait 2\naxis Vertical 0\nkey press Mouse0\nwait 0.5\n");
  std::ostringstream answers;
  session->Run(script, answers);

  // A failure here means a sound the game started was not played: a missing clip file or a
  // voice the frontend lost track of (the warnings say which).
  const bool stepped = std::any_of(heard.begin(), heard.end(), [](const std::string& clip) {
    return clip.starts_with("Footstep");
  });
  EXPECT_TRUE(stepped) << "no footstep was heard";
  EXPECT_TRUE(heard.contains("AK47Shot")) << "the rifle's shot was not heard";
  for (const std::string& warning : capture.Warnings())
    EXPECT_EQ(warning.find("plays silently"), std::string::npos) << warning;
}

}  // namespace
}  // namespace bl::test
