// Models by name: loaded once, and a loud magenta box with one warning for a name without a
// model that loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/mesh/MeshLibrary.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl::frontend {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

constexpr const char* kDoorLeaf = R"({"parts": [{"shape": "box", "position": [0.45, 1, 0], "size": [0.9, 2, 0.05], "color": "#7a5230"}]})";

TEST(MeshLibrary, LoadsAModelOnceAndKeepsIt) {
  test::TempDir dir;
  dir.Write("Door.json", kDoorLeaf);
  MeshLibrary library(dir.Path());
  const MeshModel& first = library.Get("Door");
  EXPECT_FALSE(library.IsMissing("Door"));
  EXPECT_NEAR(first.boundsMax.y, 2.f, 1e-5f);
  // Rewriting the file does not change a model that is already loaded.
  dir.Write("Door.json", R"({"parts": [{"shape": "box", "size": [5, 5, 5], "color": "#000000"}]})");
  EXPECT_EQ(&library.Get("Door"), &first);
  EXPECT_NEAR(library.Get("Door").boundsMax.y, 2.f, 1e-5f);
}

TEST(MeshLibrary, AnUnknownNameIsAMagentaUnitBoxAndWarnsOnce) {
  test::TempDir dir;
  MeshLibrary library(dir.Path());
  test::LogCapture log;
  const MeshModel& box = library.Get("Ghost");
  library.Get("Ghost");
  EXPECT_TRUE(library.IsMissing("Ghost"));
  ASSERT_THAT(log.Warnings(), SizeIs(1));
  EXPECT_THAT(log.Warnings()[0], HasSubstr("\"Ghost\""));
  EXPECT_THAT(log.Warnings()[0], HasSubstr("magenta"));
  EXPECT_THAT(log.Warnings()[0], HasSubstr((dir / "Ghost.json").string() + ": cannot be read."));

  EXPECT_EQ(box.indices.size(), 36u);
  EXPECT_EQ(box.boundsMin, glm::vec3(-0.5f));
  EXPECT_EQ(box.boundsMax, glm::vec3(0.5f));
  EXPECT_TRUE(std::all_of(box.vertices.begin(), box.vertices.end(),
                          [](const MeshVertex& v) { return v.color == MeshLibrary::kMissingColor; }));

  library.Get("Phantom");  // another name gets its own warning
  EXPECT_THAT(log.Warnings(), SizeIs(2));
}

TEST(MeshLibrary, ABadFileFallsBackAndSaysWhatIsWrong) {
  test::TempDir dir;
  dir.Write("Broken.json", R"({"parts": [{"shape": "box", "size": [1, 1, 1], "color": "red"}]})");
  dir.Write("Door.json", kDoorLeaf);
  MeshLibrary library(dir.Path());
  test::LogCapture log;
  EXPECT_TRUE(library.IsMissing("Broken"));
  EXPECT_FALSE(library.IsMissing("Door"));  // one bad file spoils nothing else
  EXPECT_TRUE(library.IsMissing("Broken"));
  ASSERT_THAT(log.Warnings(), SizeIs(1));
  EXPECT_THAT(log.Warnings()[0], HasSubstr("parts[0]: field \"color\""));
}

}  // namespace
}  // namespace bl::frontend
