#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EffectsTestSupport.h"
#include "effects/PoolTags.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/SceneManager.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

namespace fs = std::filesystem;
using MyPooler::ObjectPooling;

const fs::path kTemplates = fs::path(bl::GameDataDir()) / "templates";

// Other areas keep their templates in the same folder; these are the effects' own.
std::vector<std::string> OurTemplates() {
  std::vector<std::string> names(std::begin(pooltags::kAll), std::end(pooltags::kAll));
  names.emplace_back(ObjectPooling::kObjectName);
  return names;
}

// The effects draw with particles and quads.
void RegisterWhatTheTemplatesUse() {
  RegisterEffectsComponents();
  ComponentRegistry::Global().Register<ParticleSystem>();
  ComponentRegistry::Global().Register<MeshRenderer>();
}

TEST(EffectTemplates, EachIsAPooledEffectThatReturnsToItsTag) {
  RegisterWhatTheTemplatesUse();
  World world;
  SceneLoader loader(world);
  for (std::string_view tag : pooltags::kAll) {
    SCOPED_TRACE(tag);
    const std::string file = (kTemplates / (std::string(tag) + ".json")).string();
    std::string error;
    auto doc = SceneLoader::ReadJson(file, error);
    ASSERT_TRUE(doc) << error;
    ASSERT_TRUE(loader.AddTemplate(std::string(tag), *doc, file, error)) << error;
    World::AwakeGuard guard(world);
    SceneObject* effect = loader.BuildTemplate(tag, nullptr, error);
    ASSERT_NE(effect, nullptr) << error;
    // Waits in its pool until handed out.
    EXPECT_FALSE(effect->activeSelf());
    auto* generic = effect->GetComponent<GenericObject>();
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->poolTag, tag);
    EXPECT_GT(generic->defTimerToDestroy, 0.f);
  }
}

// A data folder of our own with the effects' templates, so that only our classes are needed.
struct PoolerAcrossScenes : ::testing::Test {
  TempDir dir;
  World world;
  SceneManager& scenes = world.AddService<SceneManager>(world, dir.Path().string());

  void SetUp() override {
    RegisterWhatTheTemplatesUse();
    fs::create_directories(dir / "templates");
    for (const std::string& name : OurTemplates())
      fs::copy_file(kTemplates / (name + ".json"), dir / "templates" / (name + ".json"));
    dir.Write("build.json", R"({"scenes": [{"name": "Menu", "file": "scenes/menu.json"},
                                       {"name": "House", "file": "scenes/house.json"},
                                       {"name": "Range", "file": "scenes/range.json"}]})");
    dir.Write("scenes/menu.json", R"({"objects": [{"name": "Menu"}]})");
    dir.Write("scenes/house.json", R"({"objects": [{"name": "House"}]})");
    // A level with a pooler of its own that goes with the level.
    dir.Write("scenes/range.json", R"({"objects": [{"template": "ObjectPooler", "name": "RangePools",
      "overrides": [{"component": "ObjectPooling", "fields": {"shouldDestroyOnLoad": true}}]}]})");
    std::string error;
    ASSERT_TRUE(scenes.Init(error)) << error;
  }
};

TEST_F(PoolerAcrossScenes, IsBuiltFromDataKeptAcrossLoadsAndRemadeOnDemand) {
  ASSERT_EQ(scenes.LoadScene("Menu"), std::nullopt);
  ObjectPooling& pooler = ObjectPooling::Instance(world);
  EXPECT_EQ(pooler.gameObject().name(), "ObjectPooler");
  // Every tag the game asks for has ready effects that go back where they came from.
  for (std::string_view tag : pooltags::kAll) {
    SCOPED_TRACE(tag);
    EXPECT_GT(pooler.ReadyCount(tag), 0u);
    SceneObject* effect = pooler.GetFromPool(tag, {}, {});
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetComponent<GenericObject>()->poolTag, tag);
  }
  SceneObject* wood = pooler.activeObjects.at("WoodImpact").front().get();
  // Stuck to something of the scene, as an impact on a door is.
  Ref<SceneObject> stuck(*pooler.activeObjects.at("ConcreteImpact").front());
  stuck->transform().SetParent(&world.Find("Menu")->transform(), true);
  const size_t ready = pooler.ReadyCount("ConcreteImpact");

  ASSERT_EQ(scenes.LoadScene("House"), std::nullopt);
  EXPECT_EQ(world.FindAny("Menu"), nullptr);
  EXPECT_EQ(ObjectPooling::Live(world), &pooler);
  ASSERT_TRUE(stuck);  // taken back before the old scene went
  EXPECT_FALSE(stuck->activeSelf());
  EXPECT_EQ(stuck->parent(), pooler.parents.at("ConcreteImpact").get());
  EXPECT_EQ(pooler.ReadyCount("ConcreteImpact"), ready + 1);
  for (int i = 0; i < 180; ++i) world.Step();
  EXPECT_FALSE(wood->activeSelf());
  EXPECT_EQ(pooler.ActiveCount("WoodImpact"), 0u);

  // The level's pooler takes over and goes with the level; the next one is made when asked for.
  ASSERT_EQ(scenes.LoadScene("Range"), std::nullopt);
  ObjectPooling* range = ObjectPooling::Live(world);
  ASSERT_NE(range, nullptr);
  EXPECT_NE(range, &pooler);
  EXPECT_EQ(range->gameObject().name(), "RangePools");
  ASSERT_EQ(scenes.LoadScene("House"), std::nullopt);
  EXPECT_EQ(ObjectPooling::Live(world), nullptr);
  ObjectPooling& remade = ObjectPooling::Instance(world);
  EXPECT_NE(&remade, &pooler);
  EXPECT_TRUE(remade.gameObject().keepAcrossScenes());
  EXPECT_GT(remade.ReadyCount("WFX_BImpact Dirt"), 0u);
}

}  // namespace
}  // namespace bl::test
