/*
 * Checks that the layer table in the game data loads with usable indices, and that Parse rejects
 * malformed tables with an error giving both the source name and the fault.
 */
#include <gtest/gtest.h>

#include "platform/engine/GameDataDir.h"
#include "platform/engine/Layers.h"

namespace bl::test {
namespace {

TEST(Layers, TheGameLayerFileLoads) {
  std::string error;
  auto layers = Layers::Load(bl::GameDataDir() + "/layers.json", error);
  ASSERT_TRUE(layers) << error;
  EXPECT_EQ(layers->NameToLayer("Default"), 0);
  int player = layers->NameToLayer("Player");
  // A negative index must stop the test here, because the shift below would be undefined.
  ASSERT_GT(player, 0);
  EXPECT_EQ(layers->LayerToName(player), "Player");
  // An unknown name adds no bit: with player at 3 the mask is 1 | 8 = 9.
  EXPECT_EQ(layers->GetMask({"Default", "Player", "NoSuchLayer"}), 1u | (1u << player));
}

TEST(Layers, BadFilesSayWhatIsWrong) {
  struct Case {
    std::string json;
    std::string message;
  };
  std::string tooMany = R"({"layers": [)";
  // Builds L0 to L32, 33 distinct names, so the size limit is broken without repeating a name.
  for (int i = 0; i < 33; ++i) tooMany += (i ? ",\"L" : "\"L") + std::to_string(i) + "\"";
  tooMany += "]}";
  const std::vector<Case> cases = {
      {"{", "is not valid JSON"},
      {R"({"names": []})", "field \"layers\" must be an array"},
      {R"({"layers": ["Default", 3]})", "layers[1]"},
      {R"({"layers": ["Default", "Wall", "Wall"]})", "repeats the name \"Wall\""},
      {tooMany, "at most 32"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Layers::Parse(c.json, "layers.json", error)) << c.json;
    EXPECT_NE(error.find("layers.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bl::test
