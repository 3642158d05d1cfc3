// The shipped levels as a client loads them: every scene of the build list, the house's
// rooms, doorways and spawn points, its navigation, its mission manager's lists and what its
// surfaces are made of.
#include <gtest/gtest.h>

#include <set>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/ClientSession.h"
#include "app/ClientWorld.h"
#include "core/GameManager.h"
#include "core/Interactable.h"
#include "core/MatchManager.h"
#include "core/PlayerSpawner.h"
#include "core/SpawnManager.h"
#include "core/Tags.h"
#include "effects/ImpactSelector.h"
#include "effects/ObjectPooling.h"
#include "effects/PoolTags.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/nav/NavMesh.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Light.h"
#include "platform/render/PostProcessVolume.h"
#include "player/Player.h"
#include "support/GameWorld.h"

namespace bl::test {
namespace {

constexpr const char* kHouse = "SUBURBAN HOUSE";

struct Levels : ::testing::Test {
  std::unique_ptr<World> world;

  void SetUp() override {
    world = MakeGameWorld();
    ASSERT_TRUE(world);
  }
  SceneManager& scenes() { return *SceneManager::Of(*world); }
  void Load(std::string_view name) {
    auto failure = scenes().LoadScene(name);
    ASSERT_FALSE(failure) << *failure;
  }
  // The children of a group, active or not.
  std::vector<SceneObject*> Children(std::string_view group) {
    std::vector<SceneObject*> out;
    if (SceneObject* g = world->FindAny(group))
      for (Transform* t : g->transform().children()) out.push_back(&t->gameObject());
    return out;
  }
  template <class T>
  T* Only() {
    std::vector<T*> found;
    for (const auto& o : world->objects())
      if (!o->destroyed())
        for (T* c : o->GetComponents<T>()) found.push_back(c);
    EXPECT_EQ(found.size(), 1u) << "scene \"" << scenes().activeScene() << "\"";
    return found.empty() ? nullptr : found.front();
  }
};

std::string Names(const std::vector<Ref<SceneObject>>& list) {
  std::string out;
  for (const auto& r : list) out += (r ? r->name() : std::string("null")) + " ";
  return out;
}

// The screen-wide effects a mission manager switches: each volume there and off at the start.
void ExpectPostEffectsWired(const GameManager& manager) {
  for (const Ref<SceneObject>* volume : {&manager.postEffects, &manager.postEffectsFlash, &manager.postEffectsGas,
                                         &manager.postEffectsNVG, &manager.postEffectsUDC}) {
    ASSERT_TRUE(*volume);
    EXPECT_TRUE((*volume)->GetComponent<PostProcessVolume>()) << (*volume)->name();
    EXPECT_FALSE((*volume)->activeSelf()) << (*volume)->name();
  }
  ASSERT_TRUE(manager.directionLight);
  EXPECT_EQ(manager.directionLight->lightType, LightType::Directional);
}

TEST_F(Levels, EveryBuildSceneLoadsAndEveryLevelHasAMeshSpawnerAndGuard) {
  ASSERT_GE(scenes().buildList().size(), 3u);
  for (int i = 0; i < static_cast<int>(scenes().buildList().size()); ++i) {
    const std::string& name = scenes().buildList()[static_cast<size_t>(i)].name;
    SCOPED_TRACE(name);
    auto failure = scenes().LoadScene(i);
    ASSERT_FALSE(failure) << *failure;
    // Scene views share one id space on every client.
    std::set<int32_t> ids;
    for (const auto& o : world->objects())
      if (auto* view = o->GetComponent<net::NetworkView>(); view && !o->destroyed() && view->isSceneView()) {
        EXPECT_GT(view->viewId(), 0) << o->path();
        EXPECT_LT(view->viewId(), 100000) << o->path();
        EXPECT_TRUE(ids.insert(view->viewId()).second) << o->path() << " repeats view id " << view->viewId();
      }
    if (i == 0) continue;  // the menu is no level
    EXPECT_TRUE(NavMesh::Of(*world).isBaked());
    Only<MatchManager>();
    // Online, only a level's mission manager lifts the loading screens.
    if (auto* manager = Only<GameManager>()) {
      EXPECT_TRUE(manager->gameObject().GetComponent<net::NetworkView>());
      EXPECT_GT(manager->noOfEnemies, 0) << "the mission would count as accomplished on arrival";
      ExpectPostEffectsWired(*manager);
    }
    if (auto* spawner = Only<PlayerSpawner>()) {
      EXPECT_EQ(spawner->characterTemplate, "Player");
      EXPECT_GE(spawner->spawnPoints.size(), 4u);
      for (const auto& point : spawner->spawnPoints) EXPECT_TRUE(point) << Names(spawner->spawnPoints);
      EXPECT_TRUE(spawner->gameObject().GetComponent<net::NetworkView>());
    }
  }
}

TEST_F(Levels, TheHouseHasItsRoomsDoorwaysAndSpawnPoints) {
  Load(kHouse);
  EXPECT_GE(Children("Rooms").size(), 10u);
  EXPECT_GE(Children("Doorways").size(), 8u);
  EXPECT_GE(Children("Hostages").size(), 1u);
  auto* spawner = Only<PlayerSpawner>();
  auto* manager = Only<SpawnManager>();
  ASSERT_TRUE(spawner && manager);
  EXPECT_EQ(spawner->spawnPoints.size(), 4u) << Names(spawner->spawnPoints);
  EXPECT_EQ(manager->spawnPoints.size(), 5u) << Names(manager->spawnPoints);
  for (const auto& point : manager->spawnPoints) EXPECT_TRUE(point) << Names(manager->spawnPoints);
  ASSERT_TRUE(manager->gameObject().GetComponent<net::NetworkView>());

  // Each doorway marker stands in the middle of an opening in the walls 0.9 to 1.0 m wide and
  // 2.1 m high, its +z through the wall, and its door closes it.
  PhysicsWorld& physics = PhysicsWorld::Of(*world);
  physics.SyncTransforms();
  const LayerMask walls = world->layers().GetMask({"Wall"});
  for (SceneObject* door : Children("Doorways")) {
    SCOPED_TRACE(door->name());
    const Transform& t = door->transform();
    const glm::vec3 middle = t.position() + glm::vec3(0.f, 1.f, 0.f);
    const glm::vec3 side = t.TransformDirection({1.f, 0.f, 0.f});
    auto left = physics.Raycast(middle, -side, 2.f, walls), right = physics.Raycast(middle, side, 2.f, walls);
    ASSERT_TRUE(left && right) << "no jambs beside the doorway";
    EXPECT_GE(left->distance + right->distance, 0.9f - 0.01f);
    EXPECT_LE(left->distance + right->distance, 1.0f + 0.01f);
    EXPECT_NEAR(left->distance, right->distance, 0.02f) << "the marker is off the opening's centre";
    for (float way : {-1.f, 1.f}) {
      EXPECT_FALSE(physics.Raycast(middle, t.forward() * way, 0.4f, walls)) << "a wall stands in the opening";
      auto leaf = physics.Raycast(middle - t.forward() * way * 0.4f, t.forward() * way, 0.8f);
      ASSERT_TRUE(leaf) << "no door in the opening";
      EXPECT_TRUE(leaf->gameObject().CompareTag(tags::kDoor) || leaf->gameObject().CompareTag(tags::kPeekDoor) ||
                  leaf->gameObject().GetComponent<Interactable>())
          << leaf->gameObject().path();
    }
    auto head = physics.Raycast(t.position() + glm::vec3(0.f, 0.05f, 0.f), {0.f, 1.f, 0.f}, 3.f, walls);
    ASSERT_TRUE(head) << "no lintel over the doorway";
    EXPECT_NEAR(head->distance + 0.05f, 2.1f, 0.02f);
  }
}

TEST_F(Levels, EveryRoomAndSpotOfTheHouseIsReachedFromTheStreet) {
  Load(kHouse);
  const NavMesh& mesh = NavMesh::Of(*world);
  ASSERT_TRUE(mesh.isBaked());
  SceneObject* street = world->Find("Spawns/SpawnPoint0");
  ASSERT_TRUE(street);
  std::vector<SceneObject*> targets;
  for (const char* group : {"Rooms", "Hostiles", "Hostages", "BombSpots", "Traps"})
    for (SceneObject* o : Children(group)) targets.push_back(o);
  // The other spawn points too: the back-yard ones come round through the side gates.
  for (SceneObject* o : Children("Spawns")) targets.push_back(o);
  for (SceneObject* target : targets) {
    const glm::vec3 to = target->transform().position();
    NavPath path = mesh.FindPath(street->transform().position(), to);
    ASSERT_TRUE(path.status == NavPathStatus::Complete)
        << target->path() << " cannot be reached from the street (path status " << static_cast<int>(path.status) << ")";
    ASSERT_FALSE(path.corners.empty());
    const glm::vec3 end = path.corners.back();
    EXPECT_LT(glm::length(glm::vec2(end.x - to.x, end.z - to.z)), 0.3f) << target->path() << " lies off the mesh";
  }
}

TEST_F(Levels, TheHousesMissionManagerListsAreWired) {
  Load(kHouse);
  auto* manager = GameManager::instance(*world);
  ASSERT_TRUE(manager);
  auto* view = manager->gameObject().GetComponent<net::NetworkView>();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->viewId(), 1);
  EXPECT_GT(manager->noOfEnemies, 0);
  EXPECT_EQ(manager->ratingKey, "SuburbanHouseRating");
  EXPECT_TRUE(manager->weaponHolder);

  // Its start armed noOfTraps of the placeholders; the list keeps them all.
  ASSERT_TRUE(manager->hasTraps);
  const auto placed = Children("Traps");
  int armed = 0;
  for (SceneObject* trap : placed) armed += trap->activeSelf() ? 1 : 0;
  EXPECT_EQ(armed, manager->noOfTraps);
  EXPECT_EQ(manager->traps.size(), placed.size()) << Names(manager->traps);

  // Without a connection nobody is master, so no hostile was removed yet.
  EXPECT_EQ(manager->enemies.size(), Children("Hostiles").size());
  EXPECT_LT(manager->noOfEnemiesToDisable, static_cast<int32_t>(manager->enemies.size()));
  for (const auto& spot : manager->enemies) EXPECT_TRUE(spot && spot->activeSelf()) << Names(manager->enemies);
  EXPECT_EQ(manager->bombTransforms.size(), 3u);
  for (const auto& spot : manager->bombTransforms) EXPECT_TRUE(spot) << Names(manager->bombTransforms);

  ExpectPostEffectsWired(*manager);
  EXPECT_EQ(manager->directionLight->shadows, LightShadows::Soft);
}

// Shots and footsteps read the material of the collider's own object, so every floor, wall
// and piece of cover needs one; glass is left bare on purpose.
TEST_F(Levels, EverySolidSurfaceOfEveryLevelSaysWhatItIsMadeOf) {
  const Layers& layers = world->layers();
  const LayerMask solid = layers.GetMask({"Ground", "Wall", "Cover"});
  ASSERT_NE(solid, 0u);
  for (int i = 1; i < static_cast<int>(scenes().buildList().size()); ++i) {
    SCOPED_TRACE(scenes().buildList()[static_cast<size_t>(i)].name);
    auto failure = scenes().LoadScene(i);
    ASSERT_FALSE(failure) << *failure;
    int checked = 0;
    std::string bare;
    for (const auto& o : world->objects()) {
      if (o->destroyed() || !o->GetComponent<Collider>() || !(Layers::MaskOf(o->layer()) & solid)) continue;
      ++checked;
      const auto* s = o->GetComponent<ImpactSelector>();
      if (!s || !(s->wood || s->concrete || s->metal)) bare += "\n  " + o->path() + " (" + layers.LayerToName(o->layer()) + ")";
    }
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(bare.empty()) << "surfaces without a material:" << bare;
  }
}

// One offline round from a player standing in the living room, against the garage wall and
// down at the floor boards.
struct HouseShotCase {
  const char* name;
  float yaw, pitch;  // degrees; the body turns, the view pitches
  std::string_view pool;
  const char* surface;  // the object the mark is left on
};

TEST(HouseShots, ARoundLeavesTheImpactOfTheSurfaceItHits) {
  const HouseShotCase cases[] = {
      {"the garage wall", -90.f, 0.f, pooltags::kConcreteImpact, "House/Walls/GarageLiving/Piece0"},
      {"the floor", -90.f, 80.f, pooltags::kWoodImpact, "House/Floor"},
  };
  for (const HouseShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.scene = kHouse;
    std::string error;
    auto session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    World& w = session->world(1);
    for (int f = 0; f < 90; ++f) session->Step();
    // The house's hostiles would answer the shot with their own.
    w.Find("Hostiles")->SetActive(false);
    SceneObject* body = w.FindWithTag(tags::kPlayer);
    ASSERT_TRUE(body) << "no player character in the offline mission";
    auto* player = body->GetComponent<Player>();
    ASSERT_TRUE(player);
    body->transform().SetPosition({-0.75f, 0.2f, -4.f});  // Rooms/Room_LivingRoom
    body->transform().SetRotation(glm::angleAxis(glm::radians(c.yaw), glm::vec3(0.f, 1.f, 0.f)));
    player->xRotation = c.pitch;
    for (int f = 0; f < 30; ++f) session->Step();

    auto& pooler = MyPooler::ObjectPooling::Instance(w);
    Input& input = Input::Of(w);
    input.PressKey("Mouse0");
    input.ReleaseKey("Mouse0");
    for (int f = 0; f < 10; ++f) session->Step();

    for (std::string_view tag : pooltags::kAll)
      EXPECT_EQ(pooler.ActiveCount(tag), tag == c.pool ? 1u : 0u) << tag;
    const auto& out = pooler.activeObjects[std::string(c.pool)];
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out.front() && out.front()->parent());
    EXPECT_EQ(out.front()->parent()->path(), c.surface);
  }
}

}  // namespace
}  // namespace bl::test
