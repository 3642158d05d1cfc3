// The item records on weapon objects and the hit-zone record on bodies.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/SceneLoader.h"
#include "platform/render/Light.h"
#include "player/BodyCollider.h"
#include "player/Healing.h"
#include "player/PlayerComponents.h"
#include "player/Throwable.h"
#include "player/Weapon.h"

namespace bl::test {
namespace {

// The file gives the weapon type 2 and the other two type 1. After waking, each must report its
// own kind, while the fields that are not about the kind, such as itemName and healthvalue, keep
// what the file said.
TEST(Items, EachKindSaysWhatItIsWhenItWakes) {
  RegisterPlayerComponents();
  World world;
  SceneLoader loader(world);
  std::string error;
  // Every record claims to be something else in the file; waking puts it right.
  std::optional<std::vector<SceneObject*>> roots;
  {
    // The checks wait until this scope has closed, which is why roots is declared outside it.
    World::AwakeGuard guard(world);
    roots = loader.BuildScene(nlohmann::json::parse(R"({"objects": [
      {"name": "M4", "components": [{"type": "Weapon", "fields": {"type": 2, "itemName": "M4", "amount": 1}}]},
      {"name": "FlashGrenade", "components": [{"type": "Throwable", "fields": {"type": 1}}]},
      {"name": "Syringe", "components": [{"type": "Healing", "fields": {"type": 1, "healthvalue": 25}}]}]})"),
                              "records.json", error);
  }
  ASSERT_TRUE(roots) << error;
  ASSERT_EQ(roots->size(), 3u);
  // Asking for the base class Item finds the Weapon, so callers can read the kind without knowing
  // the concrete record.
  EXPECT_EQ(roots->at(0)->GetComponent<Item>()->itemType, ItemType::Weapon);
  EXPECT_EQ(roots->at(0)->GetComponent<Item>()->itemName, "M4");
  EXPECT_EQ(roots->at(1)->GetComponent<Item>()->itemType, ItemType::Throwable);
  auto* healing = roots->at(2)->GetComponent<Healing>();
  ASSERT_NE(healing, nullptr);
  EXPECT_EQ(healing->itemType, ItemType::Healing);
  EXPECT_EQ(healing->healthvalue, 25);
}

TEST(BodyCollider, NamesItsOwnersComponentInData) {
  RegisterPlayerComponents();
  // The scene below names Light as a component type, so it is registered before the loader builds
  // anything.
  ComponentRegistry::Global().Register<Light>();
  World world;
  SceneLoader loader(world);
  std::string error;
  // The owners' classes stand in as any component until they exist.
  auto roots = loader.BuildScene(nlohmann::json::parse(R"({"objects": [
      {"name": "Guard", "components": [{"type": "Light"}], "children": [
        {"name": "Head", "tag": "hDamage", "components": [
          {"type": "BodyCollider", "fields": {"hostile2": true, "aIUltimate": {"object": "Guard", "component": "Light"}}}]}]}]})"),
                                 "guard.json", error);
  ASSERT_TRUE(roots) << error;
  SceneObject* head = world.Find("Guard/Head");
  ASSERT_NE(head, nullptr);
  auto* zone = head->GetComponent<BodyCollider>();
  ASSERT_NE(zone, nullptr);
  EXPECT_TRUE(zone->hostile);  // its default
  EXPECT_TRUE(zone->hostile2);
  // The file gives an object name and a component name; the loader must turn them into a pointer
  // to that very Light, here one on the parent.
  EXPECT_EQ(zone->aIUltimate.get(), world.Find("Guard")->GetComponent<Light>());
  // References the file leaves out stay empty, so code using a zone has to test which owner is
  // set.
  EXPECT_FALSE(zone->ai);
  EXPECT_FALSE(zone->hAi);
}

}  // namespace
}  // namespace bl::test
