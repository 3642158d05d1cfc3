/*
 * Checks the table that gives level surfaces their colours: reading a hex colour, looking up a
 * layer with an optional material, and loading the table from JSON. Load() returns nothing on
 * failure and describes the fault in its error argument, so the tests check both.
 */
#include <gtest/gtest.h>

#include "frontend/draw/SurfaceColors.h"
#include "platform/engine/GameDataDir.h"
#include "support/TempDir.h"

namespace bl::frontend {
namespace {

TEST(HexColor, ReadsSixOrEightDigitsAndNothingElse) {
  // Without an alpha pair the colour is opaque. 0x80 is 128, so that channel is 128/255, not
  // exactly a half.
  EXPECT_EQ(ParseHexColor("#ff8000"), glm::vec4(1.f, 128.f / 255.f, 0.f, 1.f));
  EXPECT_EQ(ParseHexColor("#FF800080"), glm::vec4(1.f, 128.f / 255.f, 0.f, 128.f / 255.f));
  for (const char* bad : {"", "#", "ff8000", "#ff800", "#ff80000", "#gg8000", "#ff8000800"})
    EXPECT_FALSE(ParseHexColor(bad)) << bad;
}

TEST(Surfaces, MaterialComesBeforeTheLayerAndOtherLayersAreNoGeometry) {
  SurfaceColors s;
  s.Set("Wall", glm::vec4(0.1f));
  s.Set("Wall/wood", glm::vec4(0.2f));
  // The pair "Wall/wood" has its own entry and wins; metal and an empty material have none and
  // fall back to "Wall".
  EXPECT_EQ(s.Find("Wall", "wood"), glm::vec4(0.2f));
  EXPECT_EQ(s.Find("Wall", "metal"), glm::vec4(0.1f));
  EXPECT_EQ(s.Find("Wall", ""), glm::vec4(0.1f));
  EXPECT_FALSE(s.Find("Player", "wood"));
}

TEST(Surfaces, TheGamesFileLoads) {
  std::string error;
  auto s = SurfaceColors::Load(std::filesystem::path(GameDataDir()) / "surfaces.json", error);
  ASSERT_TRUE(s) << error;
  EXPECT_TRUE(s->Find("Wall", "concrete"));
  EXPECT_TRUE(s->Find("Ground", "wood"));
  EXPECT_LT(s->Find("Glass", "")->a, 1.f) << "windows are see-through";
}

TEST(Surfaces, ABadFileSaysWhereItIsWrong) {
  test::TempDir dir;
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[1]", "not a JSON object"},
      {R"({"surfaces": {}, "colours": {}})", "unknown key \"colours\""},
      {R"({"surfaces": [1]})", "\"surfaces\" must be an object"},
      {R"({"surfaces": {"Wall": "grey"}})", "surface \"Wall\": expected a colour"},
      {R"({"surfaces": {"Wall": 3}})", "surface \"Wall\": expected a colour"},
  };
  // Every round overwrites the same file, so one bad text cannot affect the next.
  for (const auto& c : cases) {
    dir.Write("surfaces.json", c.text);
    std::string error;
    EXPECT_FALSE(SurfaceColors::Load(dir / "surfaces.json", error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find("surfaces.json"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(SurfaceColors::Load(dir / "missing.json", error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

}  // namespace
}  // namespace bl::frontend
