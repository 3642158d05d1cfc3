// The plain hostile's own share of a frame: its per-frame step in each state it fights in,
// outside the exposure test (which runs only on shouts and gunshots), and the exposure test
// itself with five players in reach. Then the advanced hostile's per-frame step: patrolling,
// firing its bursts, and counting down over its hostage.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ai/AI.h"
#include "ai/AIGun.h"
#include "ai/AIUltimate.h"
#include "ai/CheckPoints.h"
#include "core/HeldHostage.h"
#include "app/ClientWorld.h"
#include "core/GameManager.h"
#include "core/Tags.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/engine/GameDataDir.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SightSensor.h"

namespace {

using namespace bl;

// The step the world runs, reachable from here.
class SteppedAI : public AI {
 public:
  void Step() { Update(); }
};

std::shared_ptr<const AnimatorController> Controller() {
  static const auto c = [] {
    std::string error;
    return AnimatorController::Parse(R"({"parameters": [
        {"name": "hInput", "type": "float"}, {"name": "vInput", "type": "float"},
        {"name": "sprint", "type": "bool"}, {"name": "shoot", "type": "bool"}, {"name": "aim", "type": "bool"},
        {"name": "cover", "type": "bool"}, {"name": "reload", "type": "bool"}, {"name": "idle", "type": "bool"},
        {"name": "flashed", "type": "bool"}, {"name": "surrender", "type": "bool"},
        {"name": "arrested", "type": "bool"}, {"name": "turn", "type": "bool"}, {"name": "dead", "type": "bool"}],
      "layers": [
        {"name": "Base", "defaultState": "idle",
         "states": [{"name": "idle", "clip": {"name": "Idle", "length": 1.0, "loop": true}}]},
        {"name": "Firing", "weight": 0.0, "defaultState": "fire",
         "states": [{"name": "fire", "clip": {"name": "Fire", "length": 1.0, "loop": true}}]}]})",
                                     "BenchHostile.json", error);
  }();
  return c;
}

// An offline world with a floor and its mesh, one hostile and `players` stand-ins 6 m away,
// each with three check points; `hidden` of them behind a wall.
struct Scene {
  explicit Scene(int players, int hidden = 0) {
    std::string error;
    ClientOptions options;
    options.dataDir = GameDataDir();
    world = MakeClientWorld(options, nullptr, error);
    auto& service = *net::NetworkService::Of(*world);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
    const int playerLayer = world->layers().NameToLayer("Player");
    const int wallLayer = world->layers().NameToLayer("Wall");
    {
      SceneObject& floor = world->CreateObject("Floor");
      floor.SetLayer(world->layers().NameToLayer("Ground"));
      floor.transform().SetPosition({0.f, -0.5f, 0.f});
      floor.AddComponent<BoxCollider>().size = {40.f, 1.f, 40.f};
      NavMesh::BakeFromWorld(*world);
    }
    World::AwakeGuard guard(*world);
    SceneObject& gm = world->CreateObject("GameManager");
    gm.AddComponent<net::NetworkView>().SetViewId(1);
    gm.AddComponent<GameManager>();
    SceneObject& o = world->CreateObject("Hostile");
    o.AddComponent<net::NetworkView>().SetViewId(600);
    auto& anim = o.AddComponent<Animator>();
    auto& sensor = o.AddComponent<SightSensor>();
    sensor.targetMask = static_cast<int32_t>(Layers::MaskOf(playerLayer));
    sensor.radius = 20.f;
    auto& agent = o.AddComponent<NavMeshAgent>();
    hostile = &o.AddComponent<SteppedAI>();
    hostile->anim = &anim;
    hostile->sensor = &sensor;
    hostile->agent = &agent;
    hostile->swatLayer = static_cast<int32_t>(Layers::MaskOf(playerLayer));
    hostile->obstructionMask = static_cast<int32_t>(Layers::MaskOf(wallLayer));
    anim.SetController(Controller());
    if (hidden > 0) {
      SceneObject& wall = world->CreateObject("Wall");
      wall.SetLayer(wallLayer);
      wall.transform().SetPosition({0.f, 1.f, 4.f});
      wall.AddComponent<BoxCollider>().size = {30.f, 6.f, 0.3f};
    }
    for (int i = 0; i < players; ++i) {
      SceneObject& p = world->CreateObject("Player" + std::to_string(i));
      p.SetTag(std::string(tags::kPlayer));
      p.SetLayer(playerLayer);
      const bool behind = i < hidden;
      p.transform().SetPosition({-4.f + 2.f * static_cast<float>(i), 1.f, behind ? 6.f : -6.f});
      p.AddComponent<BoxCollider>().size = {0.6f, 1.8f, 0.6f};
      auto& checks = p.AddComponent<CheckPoints>();
      for (float y : {0.8f, 0.f, -0.8f}) {
        SceneObject& point = world->CreateObject("Point", &p);
        point.transform().SetLocalPosition({0.f, y, 0.f});
        checks.points.emplace_back(&point);
      }
    }
  }
  std::unique_ptr<World> world;
  SteppedAI* hostile = nullptr;
};

// The per-frame step of a hostile that has settled into a state; the world steps once first
// so the sensor's list and the entry actions are done.
void HostileUpdate(benchmark::State& state, AiState s, bool cover, bool seen) {
  Scene scene(seen ? 1 : 0);
  SteppedAI& ai = *scene.hostile;
  ai.aiState = ai.currentAIState = s;
  ai.hasCoverPosition = cover;
  ai.TimeAfterLeaveCover = ai.TimeAfterLeaveAim = ai.TimeAfterLeaveShoot = 1e9f;
  scene.world->Step();
  scene.world->Step();
  for (auto _ : state) ai.Step();
  state.counters["state"] = static_cast<double>(static_cast<int>(ai.aiState));
}

BENCHMARK_CAPTURE(HostileUpdate, FiringInTheOpen, AiState::shoot, false, true);
BENCHMARK_CAPTURE(HostileUpdate, HoldingFireInTheOpen, AiState::shoot, false, false);
BENCHMARK_CAPTURE(HostileUpdate, WaitingBehindCover, AiState::cover, true, false);
BENCHMARK_CAPTURE(HostileUpdate, Aiming, AiState::aim, true, false);
BENCHMARK_CAPTURE(HostileUpdate, WaitingUnseen, AiState::startState, true, false);
BENCHMARK_CAPTURE(HostileUpdate, Surrendered, AiState::surrender, true, true);

// Five players in reach: all five hidden is the longest test (every point of every player is
// tried), one in the clear the shortest.
void IsTargetedFivePlayers(benchmark::State& state) {
  const int hidden = static_cast<int>(state.range(0));
  Scene scene(5, hidden);
  scene.world->Step();
  SteppedAI& ai = *scene.hostile;
  bool exposed = false;
  for (auto _ : state) benchmark::DoNotOptimize(exposed = ai.IsTargeted());
  state.counters["exposed"] = exposed ? 1 : 0;
}
BENCHMARK(IsTargetedFivePlayers)->Arg(0)->Arg(4)->Arg(5);

// ---- the advanced hostile ----

class SteppedUltimate : public AIUltimate {
 public:
  void Step() { Update(); }
};

// A held hostage that stays alive.
class BenchHostage : public Component, public HeldHostage {
  BL_COMPONENT(BenchHostage, Component)
 public:
  bool IsDead() const override { return false; }
};

std::shared_ptr<const AnimatorController> UltimateController() {
  static const auto c = [] {
    std::string error;
    return AnimatorController::Parse(R"({"parameters": [
        {"name": "patrol", "type": "float"}, {"name": "held", "type": "trigger"},
        {"name": "hold", "type": "bool"}, {"name": "jog", "type": "bool"},
        {"name": "alert", "type": "trigger"}, {"name": "shoot", "type": "trigger"},
        {"name": "reload", "type": "trigger"}, {"name": "surrender", "type": "trigger"},
        {"name": "arrested", "type": "trigger"}, {"name": "flashed", "type": "bool"}],
      "layers": [{"name": "Base", "defaultState": "idle",
                  "states": [{"name": "idle", "clip": {"name": "Idle", "length": 1.0, "loop": true}}]}]})",
                                     "BenchUltimate.json", error);
  }();
  return c;
}

// The scene of the plain hostile's cases (floor, mesh, players 6 m behind it) with an advanced
// hostile beside, a magazine that never runs dry and a patrol of four waypoints.
struct UltimateScene {
  UltimateScene(AIUltimateState start, int players) : base(players) {
    World& w = *base.world;
    World::AwakeGuard guard(w);
    SceneObject& o = w.CreateObject("Ultimate");
    o.AddComponent<net::NetworkView>().SetViewId(700);
    auto& anim = o.AddComponent<Animator>();
    auto& sensor = o.AddComponent<SightSensor>();
    sensor.targetMask = static_cast<int32_t>(Layers::MaskOf(w.layers().NameToLayer("Player")));
    sensor.radius = 20.f;
    auto& agent = o.AddComponent<NavMeshAgent>();
    SceneObject& muzzle = w.CreateObject("Muzzle", &o);
    muzzle.transform().SetLocalPosition({0.f, 1.5f, 0.5f});
    SceneObject& gunObject = w.CreateObject("Gun", &o);
    auto& gun = gunObject.AddComponent<AIGun>();
    gun.bulletPoint = &muzzle;
    gun.magazineSize = gun.noOfBullets = 1 << 30;
    gun.spreadX = gun.spreadY = 0.3f;
    hostile = &o.AddComponent<SteppedUltimate>();
    hostile->anim = &anim;
    hostile->sensor = &sensor;
    hostile->agent = &agent;
    hostile->bulletPoint = &muzzle;
    hostile->allGuns = {&gunObject};
    hostile->shootableMask = -1;
    hostile->aIUltimateState = hostile->currentAiUltimateState = start;
    if (start == AIUltimateState::holdingHostage) {
      hostile->holdingHostage = true;
      hostile->hostageUltimate = &w.CreateObject("Hostage").AddComponent<BenchHostage>();
    }
    hostile->patrol = true;
    for (glm::vec3 at : {glm::vec3(8.f, 0.f, 8.f), glm::vec3(-8.f, 0.f, 8.f), glm::vec3(-8.f, 0.f, -8.f),
                         glm::vec3(8.f, 0.f, -8.f)}) {
      SceneObject& point = w.CreateObject("WayPoint");
      point.transform().SetPosition(at);
      hostile->wayPoints.emplace_back(&point);
    }
    anim.SetController(UltimateController());
  }
  Scene base;
  SteppedUltimate* hostile = nullptr;
};

void UltimateUpdate(benchmark::State& state, AIUltimateState s, bool seen) {
  UltimateScene scene(s, seen ? 1 : 0);
  SteppedUltimate& ai = *scene.hostile;
  scene.base.world->Step();
  scene.base.world->Step();
  // The countdown must not run out while it is measured.
  ai.waitChance = 1 << 30;
  for (auto _ : state) ai.Step();
  state.counters["state"] = static_cast<double>(static_cast<int>(ai.aIUltimateState));
}

BENCHMARK_CAPTURE(UltimateUpdate, Patrolling, AIUltimateState::idle, false);
BENCHMARK_CAPTURE(UltimateUpdate, FiringBursts, AIUltimateState::shoot, true);
BENCHMARK_CAPTURE(UltimateUpdate, CountingDownOverItsHostage, AIUltimateState::holdingHostage, true);

}  // namespace
