#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/render/Terrain.h"

namespace bl::test {
namespace {

using ::testing::HasSubstr;

TEST(Terrain, FindsTheSurfaceLayerUnderAPosition) {
  World world;
  SceneObject& o = world.CreateObject("Garden");
  o.transform().SetPosition({-10, 0, 100});
  auto& terrain = o.AddComponent<Terrain>();
  terrain.size = {20, 5, 40};
  terrain.alphamapResolution = 2;
  terrain.alphamapLayers = 3;  // grass, gravel, mud
  terrain.alphamaps = {
      1.0f, 0.0f, 0.0f, /* x0 z0 */ 0.2f, 0.7f, 0.1f,  // x1 z0
      0.3f, 0.3f, 0.4f, /* x0 z1 */ 0.5f, 0.5f, 0.0f,  // x1 z1: a tie goes to the first
  };
  ASSERT_EQ(terrain.Validate(), "");
  EXPECT_EQ(terrain.DominantLayerAt({-5, 0, 105}), 0);
  EXPECT_EQ(terrain.DominantLayerAt({5, 0, 105}), 1);
  EXPECT_EQ(terrain.DominantLayerAt({-5, 0, 130}), 2);
  EXPECT_EQ(terrain.DominantLayerAt({5, 0, 130}), 0);
  EXPECT_EQ(terrain.DominantLayerAt({500, 0, 500}), 0);  // off the edge: the nearest cell
  EXPECT_FLOAT_EQ(terrain.GetAlphamapWeight(1, 0, 2), 0.1f);
  EXPECT_EQ(terrain.GetAlphamapWeight(2, 0, 0), 0.f);

  terrain.alphamaps.pop_back();
  EXPECT_THAT(terrain.Validate(), HasSubstr("Terrain on \"Garden\": alphamaps has 11 weights"));
  EXPECT_THAT(terrain.Validate(), HasSubstr("is 12"));
  EXPECT_EQ(terrain.DominantLayerAt({-5, 0, 105}), -1);
}

}  // namespace
}  // namespace bl::test
