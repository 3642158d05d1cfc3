#pragma once
// What the effect tests share: a world with a couple of code-made templates for pools.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/EffectsComponents.h"
#include "effects/GenericObject.h"
#include "effects/ObjectPooling.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/engine/World.h"

namespace bl::test {

// "Spark" carries a GenericObject, "Plain" nothing of the pool's.
struct PoolWorld : ::testing::Test {
  World world;
  TemplateLibrary& library = world.AddService<TemplateLibrary>(world);

  void SetUp() override {
    RegisterEffectsComponents();
    library.Add("Spark", [](World& w) -> SceneObject& {
      SceneObject& o = w.CreateObject("Spark");
      o.AddComponent<GenericObject>();
      return o;
    });
    library.Add("Plain", [](World& w) -> SceneObject& { return w.CreateObject("Plain"); });
  }

  static MyPooler::Pool Def(std::string tag, std::string prefab, int32_t amount, bool expand = true, int32_t limit = 0) {
    return {std::move(tag), std::move(prefab), amount, expand, limit};
  }

  // Fields set before it wakes, as a scene file does.
  MyPooler::ObjectPooling& MakePooler(std::vector<MyPooler::Pool> pools, bool debug = true) {
    World::AwakeGuard guard(world);
    SceneObject& o = world.CreateObject("ObjectPooler");
    auto& pooler = o.AddComponent<MyPooler::ObjectPooling>();
    pooler.pools = std::move(pools);
    pooler.isDebug = debug;
    return pooler;
  }
};

}  // namespace bl::test
