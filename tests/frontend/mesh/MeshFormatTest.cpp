// Model files: what a good file gives, and the sentence each kind of bad file gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frontend/mesh/MeshModel.h"
#include "support/TempDir.h"

namespace bl::frontend {
namespace {

using ::testing::HasSubstr;

// One faulty model file: what names the case in test names and messages, json is written to disk
// as it stands, and says must occur in the error.
struct BadFile {
  const char* what;
  const char* json;
  const char* says;  // part of the error that points the designer at the fault
};

// GoogleTest finds this function by its name and argument type when it prints a parameter. Without
// it, failures would show the struct's raw bytes.
void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.what; }

class BadModelFile : public ::testing::TestWithParam<BadFile> {};

// Every case meets the same demands: no model comes back, the error contains the file's full path
// and the expected text, and it ends with a full stop. A new case needs only a new entry in the
// list below.
TEST_P(BadModelFile, IsRefusedWithASentenceNamingFilePartAndField) {
  const BadFile& bad = GetParam();
  test::TempDir dir;
  dir.Write("Gun.json", bad.json);
  std::string error;
  EXPECT_FALSE(LoadMeshModel(dir / "Gun.json", error).has_value()) << bad.what;
  EXPECT_THAT(error, HasSubstr((dir / "Gun.json").string())) << bad.what;
  EXPECT_THAT(error, HasSubstr(bad.says)) << bad.what;
  EXPECT_EQ(error.back(), '.') << bad.what << ": " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadModelFile,
    ::testing::Values(
        BadFile{"not JSON", "{\"parts\": [\n{\"shape\": }]}", "is not valid JSON (line 2)"},
        BadFile{"no parts", R"({"part": []})", "list \"parts\""},
        BadFile{"empty parts", R"({"parts": []})", "non-empty list \"parts\""},
        BadFile{"a sibling of parts", R"({"parts": [{"shape": "box", "size": [1, 1, 1], "color": "#808080"}], "scale": 2})",
                "\"scale\" is not a field of a model"},
        BadFile{"part not an object", R"({"parts": [[1, 2]]})", "parts[0] must be an object"},
        BadFile{"unknown shape", R"({"parts": [{"shape": "cone", "size": [1, 1, 1], "color": "#808080"}]})",
                "parts[0]: field \"shape\" must be one of"},
        BadFile{"shape not text", R"({"parts": [{"shape": 3, "size": [1, 1, 1], "color": "#808080"}]})",
                "field \"shape\""},
        BadFile{"missing shape", R"({"parts": [{"size": [1, 1, 1], "color": "#808080"}]})", "field \"shape\""},
        BadFile{"unknown key in the second part",
                R"({"parts": [{"shape": "box", "size": [1, 1, 1], "color": "#808080"},
                              {"shape": "box", "size": [1, 1, 1], "colour": "#808080"}]})",
                "parts[1]: \"colour\" is not a field of a part"},
        BadFile{"missing size", R"({"parts": [{"shape": "box", "color": "#808080"}]})", "parts[0]: field \"size\""},
        BadFile{"size of two", R"({"parts": [{"shape": "box", "size": [1, 1], "color": "#808080"}]})", "field \"size\""},
        BadFile{"size as text", R"({"parts": [{"shape": "box", "size": "1 1 1", "color": "#808080"}]})",
                "field \"size\""},
        BadFile{"zero size", R"({"parts": [{"shape": "sphere", "size": [1, 0, 1], "color": "#808080"}]})",
                "greater than 0"},
        BadFile{"flat plane still needs width", R"({"parts": [{"shape": "plane", "size": [0, 0, 1], "color": "#808080"}]})",
                "field \"size\""},
        BadFile{"position of strings", R"({"parts": [{"shape": "box", "position": ["0", 0, 0], "size": [1, 1, 1], "color": "#808080"}]})",
                "field \"position\""},
        BadFile{"rotation not a list", R"({"parts": [{"shape": "box", "rotation": 90, "size": [1, 1, 1], "color": "#808080"}]})",
                "field \"rotation\""},
        BadFile{"missing colour", R"({"parts": [{"shape": "box", "size": [1, 1, 1]}]})", "field \"color\""},
        BadFile{"colour without #", R"({"parts": [{"shape": "box", "size": [1, 1, 1], "color": "808080"}]})",
                "\"#rrggbb\""},
        BadFile{"colour not hex", R"({"parts": [{"shape": "box", "size": [1, 1, 1], "color": "#80g080"}]})",
                "field \"color\""},
        BadFile{"short colour", R"({"parts": [{"shape": "box", "size": [1, 1, 1], "color": "#888"}]})",
                "field \"color\""},
        BadFile{"colour as numbers", R"({"parts": [{"shape": "box", "size": [1, 1, 1], "color": [1, 0, 0]}]})",
                "field \"color\""},
        BadFile{"segments on a box", R"({"parts": [{"shape": "box", "segments": 8, "size": [1, 1, 1], "color": "#808080"}]})",
                "only for cylinders, spheres and capsules"},
        BadFile{"too few segments", R"({"parts": [{"shape": "cylinder", "segments": 2, "size": [1, 1, 1], "color": "#808080"}]})",
                "from 3 to 64"},
        BadFile{"too many segments", R"({"parts": [{"shape": "sphere", "segments": 1000, "size": [1, 1, 1], "color": "#808080"}]})",
                "from 3 to 64"},
        BadFile{"fractional segments", R"({"parts": [{"shape": "capsule", "segments": 8.5, "size": [1, 1, 1], "color": "#808080"}]})",
                "field \"segments\""}),
    [](const auto& info) {
      std::string name = info.param.what;
      // Test names may hold only letters, digits and underscores, so "not JSON" becomes not_JSON.
      // They must also be unique, so two descriptions may not differ in punctuation alone. The
      // cast is needed because isalnum is undefined for negative char values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(ModelFile, AMissingFileSaysItCannotBeRead) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(LoadMeshModel(dir / "Nothing.json", error).has_value());
  EXPECT_EQ(error, (dir / "Nothing.json").string() + ": cannot be read.");
}

TEST(ModelFile, PartsArePlacedRotatedAndColouredAsWritten) {
  test::TempDir dir;
  // A long thin box turned a quarter about y lies along x; the second part sits on top.
  dir.Write("Rail.json", R"({"parts": [
    {"shape": "box", "rotation": [0, 90, 0], "size": [0.1, 0.2, 2], "color": "#ff8000"},
    {"shape": "box", "position": [0, 1, 0], "size": [1, 1, 1], "color": "#0000FF"}]})");
  std::string error;
  const auto model = LoadMeshModel(dir / "Rail.json", error);
  ASSERT_TRUE(model.has_value()) << error;
  // Each box has 6 faces with 4 vertices of their own, 24 in all, and 2 triangles per face, 36
  // indices; two boxes double that.
  ASSERT_EQ(model->vertices.size(), 48u);
  EXPECT_EQ(model->indices.size(), 72u);
  // The turned rail spans x -1 to 1 but only 0.05 either side in z, so the z bounds come from the
  // second box. In y the rail gives the bottom, -0.1, and the second box, centred at 1, the top,
  // 1.5.
  EXPECT_NEAR(model->boundsMin.x, -1.f, 1e-5f);
  EXPECT_NEAR(model->boundsMax.x, 1.f, 1e-5f);
  EXPECT_NEAR(model->boundsMin.z, -0.5f, 1e-5f);
  EXPECT_NEAR(model->boundsMax.z, 0.5f, 1e-5f);
  EXPECT_NEAR(model->boundsMin.y, -0.1f, 1e-5f);
  EXPECT_NEAR(model->boundsMax.y, 1.5f, 1e-5f);
  // Parts are appended in file order, so the first vertex has the rail's colour and the last one
  // the second box's.
  EXPECT_NEAR(model->vertices.front().color.r, 1.f, 1e-6f);
  EXPECT_NEAR(model->vertices.front().color.g, 128.f / 255.f, 1e-6f);
  EXPECT_NEAR(model->vertices.front().color.b, 0.f, 1e-6f);
  EXPECT_NEAR(model->vertices.back().color.b, 1.f, 1e-6f);
  // Indices count through the whole model, not per part, so none may reach the total of 48.
  for (uint32_t index : model->indices) EXPECT_LT(index, model->vertices.size());
}

TEST(ModelFile, RoundShapesTakeTheirSegments) {
  test::TempDir dir;
  // 12 around by default; a cylinder has a cap fan, a side strip and a cap fan.
  dir.Write("Tubes.json", R"({"parts": [
    {"shape": "cylinder", "size": [1, 1, 1], "color": "#ffffff"},
    {"shape": "cylinder", "segments": 6, "size": [1, 1, 1], "color": "#ffffff"}]})");
  std::string error;
  const auto model = LoadMeshModel(dir / "Tubes.json", error);
  ASSERT_TRUE(model.has_value()) << error;
  // With n segments each cap fan has n triangles and the side strip 2n, together 4n: 48 for the
  // default 12 and 24 for 6.
  EXPECT_EQ(model->indices.size() / 3, 4u * 12u + 4u * 6u);
}

TEST(ModelFile, APlaneIgnoresItsHeight) {
  test::TempDir dir;
  dir.Write("Quad.json", R"({"parts": [{"shape": "plane", "size": [2, 0, 1], "color": "#ffffff"}]})");
  std::string error;
  const auto model = LoadMeshModel(dir / "Quad.json", error);
  ASSERT_TRUE(model.has_value()) << error;
  // Zero height is accepted for a plane, and both bounds stay exactly at its own height of 0.
  EXPECT_EQ(model->boundsMin.y, 0.f);
  EXPECT_EQ(model->boundsMax.y, 0.f);
  EXPECT_NEAR(model->boundsMax.x - model->boundsMin.x, 2.f, 1e-6f);
}

}  // namespace
}  // namespace bl::frontend
