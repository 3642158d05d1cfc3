/*
 * Checks how a controller name turns into a loaded controller that animators share. Tests that
 * need their own files write them to a temporary folder and point a library at it, either as a
 * world's service or standing alone. A good name leads to a JSON file that is parsed once and kept
 * until the name is forgotten. A direct lookup that fails returns null and fills in a message,
 * while animators that fail to load log it as a warning.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "AnimTestSupport.h"
#include "platform/engine/GameDataDir.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kTiny = R"({"layers": [{"name": "Base", "defaultState": "a",
  "states": [{"name": "a", "clip": {"name": "A", "length": 1}}]}]})";

TEST(AnimationLibrary, LoadsByNameFromItsDataFolderOnceAndShares) {
  TempDir dir;
  dir.Write("animation/Crate.json", kTiny);
  World world;
  auto& library = world.AddService<AnimationLibrary>(dir.Path().string());
  EXPECT_EQ(library.PathOf("Crate"), dir.Path().string() + "/animation/Crate.json");
  auto first = library.Get("Crate");
  ASSERT_NE(first, nullptr);
  // kTiny holds no controller name, so this one comes from the file name.
  EXPECT_EQ(first->name(), "Crate");
  // Edits on disk are not seen until the name is forgotten.
  dir.Write("animation/Crate.json", "{}");
  EXPECT_EQ(library.Get("Crate"), first);
  library.Forget("Crate");
  std::string error;
  EXPECT_EQ(library.Get("Crate", &error), nullptr);
  EXPECT_THAT(error, HasSubstr("Crate.json: layers is missing"));
}

TEST(AnimationLibrary, ReportsABadOrMissingControllerOnceWhateverTheNumberOfUsers) {
  TempDir dir;
  dir.Write("animation/Broken.json", R"({"layers": []})");
  World world;
  world.AddService<AnimationLibrary>(dir.Path().string());
  LogCapture log;
  std::vector<Animator*> users;
  for (const char* name : {"Broken", "Broken", "Broken", "Missing", "Missing"}) {
    auto& a = world.CreateObject("User").AddComponent<Animator>();
    a.controller = name;
    users.push_back(&a);
  }
  // The names were set after the components were added, so loading waits for this step. Five users
  // yield two warnings, one per name.
  world.Step();
  const std::string folder = dir.Path().string();
  EXPECT_THAT(log.Warnings(),
              ElementsAre(folder + "/animation/Broken.json: layers must list at least one layer.",
                          folder + "/animation/Missing.json: cannot be read (no such file, or no permission)."));
  for (Animator* a : users) EXPECT_EQ(a->runtimeController(), nullptr);
}

TEST(AnimationLibrary, RefusesNamesThatLeaveTheAnimationFolder) {
  TempDir dir;
  dir.Write("Secret.json", kTiny);
  AnimationLibrary library((dir.Path() / "data").string());
  for (const char* name : {"../Secret", "sub/Door", "", ".."}) {
    std::string error;
    EXPECT_EQ(library.Get(name, &error), nullptr) << name;
    // The message is about the name itself, not an unreadable file, so the form of the name alone
    // is enough to refuse it.
    EXPECT_THAT(error, HasSubstr("is not a controller name")) << name;
  }
}

TEST(AnimationLibrary, WorldWithoutOneGetsTheDefaultDataFolder) {
  World world;
  AnimationLibrary& library = AnimationLibrary::Of(world);
  EXPECT_EQ(library.dataFolder(), bl::GameDataDir());
  // The first call put the library into the world, so later lookups must find that same instance.
  EXPECT_EQ(&AnimationLibrary::Of(world), &library);
  EXPECT_EQ(world.GetService<AnimationLibrary>(), &library);
}

// Every controller the game ships must load, so a broken file fails here, not in a level.
TEST(AnimationLibrary, EveryShippedControllerLoads) {
  AnimationLibrary library(bl::GameDataDir());
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(bl::GameDataDir() + "/animation")) {
    if (entry.path().extension() != ".json") continue;
    std::string error;
    EXPECT_NE(library.Get(entry.path().stem().string(), &error), nullptr) << error;
    ++count;
  }
  // Without this count, a folder holding no .json files would pass with nothing checked.
  EXPECT_GE(count, 2);
}

}  // namespace
}  // namespace bl::test
