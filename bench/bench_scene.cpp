// A 40 m × 40 m scene of 300 boxes as a level would have it: loading it with its navigation
// mesh, ray casts against it, and a frame of 100 agents and 100 animators on it. Then a frame
// of a real level: "SUBURBAN HOUSE" with a full team of four clients on the in-process hub,
// quiet and in a firefight with the house's hostiles.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "ai/AI.h"
#include "app/ClientSession.h"
#include "platform/anim/AnimationLibrary.h"
#include "platform/anim/Animator.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneManager.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/SceneNavigation.h"
#include "platform/physics/BoxCollider.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "player/Player.h"
#include "world/DoorMain.h"

namespace {

// Written once per process into a temporary folder, which goes when the process ends.
class SceneFile {
 public:
  SceneFile() : dir_(std::filesystem::temp_directory_path() / ("bl-bench-scene-" + std::to_string(::getpid()))) {
    bl::ComponentRegistry::Global().Register<bl::BoxCollider>();
    bl::Random random(7);
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "Floor"},
                       {"position", {0, -0.1, 0}},
                       {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {40, 0.2, 40}}}}}}}});
    for (int i = 0; i < 300; ++i) {
      float sx = random.Range(0.3f, 2.5f), sz = random.Range(0.3f, 2.5f), sy = random.Range(0.5f, 3.f);
      objects.push_back({{"name", "Box" + std::to_string(i)},
                         {"position", {random.Range(-19.f, 19.f), sy / 2, random.Range(-19.f, 19.f)}},
                         {"rotation", {0, random.Range(0.f, 90.f), 0}},
                         {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {sx, sy, sz}}}}}}}});
    }
    nlohmann::json scene{{"name", "Boxes"}, {"objects", objects}, {"navigation", {{"settings", nlohmann::json::object()}}}};
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "boxes.json").string();
    std::ofstream(path_) << scene.dump();
  }
  ~SceneFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

const std::string& ScenePath() {
  static const SceneFile file;
  return file.path();
}

struct Loaded {
  bl::World world;
  bl::SceneManager& scenes = world.AddService<bl::SceneManager>(world, bl::GameDataDir());
  Loaded() {
    if (auto error = scenes.LoadSceneFile(ScenePath(), "Boxes")) throw std::runtime_error(*error);
    std::string error;
    auto doc = bl::SceneLoader::ReadJson(ScenePath(), error);
    if (!doc) throw std::runtime_error(error);
    if (auto failure = bl::BakeSceneNavigation(world, *doc)) throw std::runtime_error(*failure);
  }
};

void BM_LoadSceneAndBakeNavigation(benchmark::State& state) {
  std::string error;
  auto doc = bl::SceneLoader::ReadJson(ScenePath(), error);
  std::optional<bl::World> world;
  for (auto _ : state) {
    world.emplace();
    auto& scenes = world->AddService<bl::SceneManager>(*world, bl::GameDataDir());
    if (auto failure = scenes.LoadSceneFile(ScenePath(), "Boxes")) state.SkipWithError(failure->c_str());
    if (auto failure = bl::BakeSceneNavigation(*world, *doc)) state.SkipWithError(failure->c_str());
    benchmark::DoNotOptimize(bl::NavMesh::Of(*world).isBaked());
    state.PauseTiming();
    world.reset();  // tearing down is not part of loading
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadSceneAndBakeNavigation)->Unit(benchmark::kMillisecond);

void BM_RayCastsIntoTheScene(benchmark::State& state) {
  Loaded level;
  auto& physics = bl::PhysicsWorld::Of(level.world);
  level.world.Step();
  bl::Random random(3);
  std::vector<std::pair<glm::vec3, glm::vec3>> rays;
  for (int i = 0; i < 1024; ++i) {
    glm::vec3 from(random.Range(-18.f, 18.f), 1.6f, random.Range(-18.f, 18.f));
    glm::vec2 d = random.InsideUnitCircle();
    rays.emplace_back(from, glm::normalize(glm::vec3(d.x, random.Range(-0.2f, 0.1f), d.y + 1e-3f)));
  }
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& [from, dir] = rays[i++ & 1023];
    hits += physics.Raycast(from, dir, 20.f, bl::kAllLayers).has_value();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayCastsIntoTheScene);

void BM_HundredAgentsAndHundredAnimators(benchmark::State& state) {
  Loaded level;
  bl::World& world = level.world;
  world.AddService<bl::AnimationLibrary>(bl::GameDataDir());
  bl::Random random(5);
  auto& mesh = bl::NavMesh::Of(world);
  std::vector<bl::NavMeshAgent*> agents;
  for (int i = 0; i < 100; ++i) {
    auto start = mesh.SamplePosition({random.Range(-18.f, 18.f), 0, random.Range(-18.f, 18.f)}, 3.f);
    bl::SceneObject& o = world.CreateObject("Walker" + std::to_string(i));
    o.transform().SetPosition(start.value_or(glm::vec3(0)));
    agents.push_back(&o.AddComponent<bl::NavMeshAgent>());
    auto& animator = o.AddComponent<bl::Animator>();
    animator.controller = "PlayerArms";
  }
  world.Step();
  auto retarget = [&] {
    for (bl::NavMeshAgent* a : agents)
      if (!a->hasPath()) a->SetDestination({random.Range(-18.f, 18.f), 0, random.Range(-18.f, 18.f)});
  };
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 30 == 0) {
      state.PauseTiming();
      retarget();
      state.ResumeTiming();
    }
    world.Step();
  }
}
BENCHMARK(BM_HundredAgentsAndHundredAnimators)->Unit(benchmark::kMicrosecond);

// The doors of a level: every DoorMain under the doorway markers.
std::vector<bl::DoorMain*> Doors(const bl::World& world) {
  std::vector<bl::DoorMain*> out;
  if (bl::SceneObject* doorways = world.Find("Doorways"))
    for (bl::DoorMain* door : doorways->GetComponentsInChildren<bl::DoorMain>()) out.push_back(door);
  return out;
}

// Four clients in one room in SUBURBAN HOUSE, as `breachline --clients 4 --scene "SUBURBAN HOUSE"`
// sets them up, after `frames` of play; null (and the benchmark skipped) when they cannot start.
std::unique_ptr<bl::ClientSession> HouseOfFourClients(benchmark::State& state, int frames) {
  bl::SessionOptions options;
  options.clients = bl::ClientSession::kMaxClients;
  options.scene = "SUBURBAN HOUSE";
  std::string error;
  auto session = bl::ClientSession::Start(options, nullptr, error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  for (int f = 0; f < frames; ++f) session->Step();
  return session;
}

// Set up as `breachline --clients 4 --scene "SUBURBAN HOUSE"` does: the four meet in one room
// and the master's load takes them all into the level. One iteration steps all four worlds.
// The team's characters are whatever the level's spawner makes, so they count once they exist.
// With the argument 0 the house's doors are taken out first: the difference to 1, the house as
// it is, is what its doors cost a frame while nobody touches them.
void BM_SuburbanHouseFrameOfFourClients(benchmark::State& state) {
  // A second of play first, so that the starts and the spawning are behind it.
  auto session = HouseOfFourClients(state, 60);
  if (!session) return;
  size_t doors = 0;
  for (int client = 1; client <= session->clientCount(); ++client)
    for (bl::DoorMain* door : Doors(session->world(client))) {
      ++doors;
      if (state.range(0) == 0) door->gameObject().SetActive(false);
    }
  auto queries = [&] {
    bl::PhysicsQueryStats sum;
    for (int client = 1; client <= session->clientCount(); ++client) {
      const auto& q = bl::PhysicsWorld::Of(session->world(client)).queryStats();
      sum.rays += q.rays;
      sum.sphereCasts += q.sphereCasts;
    }
    return sum;
  };
  const bl::PhysicsQueryStats before = queries();
  for (auto _ : state) session->Step();
  const bl::PhysicsQueryStats after = queries();
  size_t objects = 0, players = 0;
  for (int client = 1; client <= session->clientCount(); ++client) {
    objects += session->world(client).objectCount();
    players += session->world(client).FindAllWithTag("Player").size();
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["characters"] = static_cast<double>(players);  // every member's, on every client
  state.counters["doors"] = static_cast<double>(state.range(0) == 0 ? 0 : doors);  // on every client
  const auto frames = static_cast<double>(state.iterations());
  state.counters["rays/frame"] = static_cast<double>(after.rays - before.rays) / frames;
  state.counters["sphereCasts/frame"] = static_cast<double>(after.sphereCasts - before.sphereCasts) / frames;
}
BENCHMARK(BM_SuburbanHouseFrameOfFourClients)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

// The house's hostiles at work, on four clients: every hostile the level's variation leaves
// (with argument 0 they are taken out first, for the difference), and the four players stood
// in the doors of the rooms they hold, so that the hostiles see them and fight. The players are
// patched up between measured frames so that the fight goes on. Counters: the hostiles on each
// client, how many were fighting at the end, and what the busiest client sent a second.
void BM_SuburbanHouseFirefightOfFourClients(benchmark::State& state) {
  auto session = HouseOfFourClients(state, 90);
  if (!session) return;
  auto hostilesOf = [&](int client) {
    std::vector<bl::AI*> out;
    for (bl::AI* ai : session->world(client).FindAny("Hostiles")->GetComponentsInChildren<bl::AI>()) out.push_back(ai);
    return out;
  };
  if (state.range(0) == 0)
    for (int client = 1; client <= session->clientCount(); ++client)
      session->world(client).Find("Hostiles")->SetActive(false);
  // Each member's own character, where a hostile sees it: the living room's front door, the
  // hall by the living room, the dining room's door, the kitchen's door.
  const glm::vec3 spots[] = {{-0.8f, 0.15f, -6.4f}, {-2.5f, 0.15f, -0.3f}, {2.f, 0.15f, 1.6f}, {-2.5f, 0.15f, 1.2f}};
  std::vector<bl::Player*> own;
  for (int member = 1; member <= session->clientCount(); ++member)
    for (bl::SceneObject* o : session->world(member).FindAllWithTag("Player"))
      if (o->GetComponent<bl::net::NetworkView>()->ownerActor() == member) {
        auto* p = o->GetComponent<bl::Player>();
        o->transform().SetPosition(spots[member - 1]);
        own.push_back(p);
      }
  auto patchUp = [&] {
    for (bl::Player* p : own)
      if (p->isAlive && p->health < 100) {
        p->health = 100;
        p->SyncHealthRPC();
      }
  };
  for (int f = 0; f < 120; ++f) session->Step();  // they find the players and settle into the fight

  std::vector<uint64_t> calls0, messages0;
  for (int client = 1; client <= session->clientCount(); ++client) {
    const auto& s = bl::net::NetworkService::Of(session->world(client))->stats();
    calls0.push_back(s.callsSent);
    messages0.push_back(s.messagesSent);
  }
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 30 == 0) {
      state.PauseTiming();
      patchUp();
      state.ResumeTiming();
    }
    session->Step();
  }
  const double seconds = static_cast<double>(state.iterations()) / 60.0;  // of game time
  double calls = 0, messages = 0;
  for (int client = 1; client <= session->clientCount(); ++client) {
    const auto& s = bl::net::NetworkService::Of(session->world(client))->stats();
    calls = std::max(calls, static_cast<double>(s.callsSent - calls0[static_cast<size_t>(client - 1)]) / seconds);
    messages =
        std::max(messages, static_cast<double>(s.messagesSent - messages0[static_cast<size_t>(client - 1)]) / seconds);
  }
  size_t hostiles = 0, fighting = 0;
  for (bl::AI* ai : hostilesOf(1)) {  // the active ones
    ++hostiles;
    fighting += ai->aiState == bl::AiState::shoot || ai->aiState == bl::AiState::reload;
  }
  state.counters["hostiles"] = static_cast<double>(hostiles);  // on each client
  state.counters["fighting"] = static_cast<double>(fighting);
  state.counters["calls/s/client"] = calls;  // the busiest client's
  state.counters["messages/s/client"] = messages;
}
BENCHMARK(BM_SuburbanHouseFirefightOfFourClients)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

namespace {

// Every allocation of the process, so a frame can show what it allocates.
std::atomic<uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The house's largest cast on four clients: every plain and advanced suspect and every
// civilian, none taken out by the level's variation, and the four players stood where the
// suspects see them, patched up between measured frames. With the argument 0 the whole cast is
// taken out first: the difference to 1 is the cast's share of a frame (four clients' worth).
// Counters: the cast on each client and the allocations of a frame, all four clients together.
void BM_SuburbanHouseFullCastOfFourClients(benchmark::State& state) {
  auto session = HouseOfFourClients(state, 90);
  if (!session) return;
  for (int client = 1; client <= session->clientCount(); ++client) {
    bl::World& world = session->world(client);
    const bool cast = state.range(0) != 0;
    for (const char* group : {"Hostiles", "Patrollers", "HostageTakers", "Hostages"}) {
      bl::SceneObject* root = world.Find(group);
      root->SetActive(cast);
      if (cast)  // the spots the variation took out come back
        for (bl::Transform* spot : root->transform().children()) spot->gameObject().SetActive(true);
    }
  }
  const glm::vec3 spots[] = {{-0.8f, 0.15f, -6.4f}, {-2.5f, 0.15f, -0.3f}, {2.f, 0.15f, 1.6f}, {5.75f, 0.15f, 1.2f}};
  std::vector<bl::Player*> own;
  for (int member = 1; member <= session->clientCount(); ++member)
    for (bl::SceneObject* o : session->world(member).FindAllWithTag("Player"))
      if (o->GetComponent<bl::net::NetworkView>()->ownerActor() == member) {
        o->transform().SetPosition(spots[member - 1]);
        own.push_back(o->GetComponent<bl::Player>());
      }
  auto patchUp = [&] {
    for (bl::Player* p : own)
      if (p->isAlive && p->health < 100) {
        p->health = 100;
        p->SyncHealthRPC();
      }
  };
  for (int f = 0; f < 120; ++f) session->Step();  // the cast finds the players

  uint64_t allocated = 0;
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 30 == 0) {
      state.PauseTiming();
      patchUp();
      state.ResumeTiming();
    }
    const uint64_t before = allocations.load(std::memory_order_relaxed);
    session->Step();
    allocated += allocations.load(std::memory_order_relaxed) - before;
  }
  size_t cast = 0;
  bl::World& first = session->world(1);
  for (const char* group : {"Hostiles", "Patrollers", "HostageTakers", "Hostages"})
    for (bl::Transform* spot : first.FindAny(group)->transform().children())
      for (bl::Transform* person : spot->children())
        cast += person->gameObject().activeInHierarchy() && !person->gameObject().destroyed();
  state.counters["cast"] = static_cast<double>(cast);  // on each client, at the end
  state.counters["allocs/frame"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SuburbanHouseFullCastOfFourClients)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
