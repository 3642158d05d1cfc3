// Nav mesh bake of a busy 40 m x 40 m scene and the frame cost of agents walking on it.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"

namespace {

// A 40 m square floor with 300 boxes of assorted sizes and headings, from a fixed seed.
bl::NavGeometry CrowdedScene() {
  bl::NavGeometry g;
  g.AddBox(glm::mat4(1.f), {0.f, -0.1f, 0.f}, {40.f, 0.2f, 40.f});
  bl::Random random(7);
  for (int i = 0; i < 300; ++i) {
    const glm::vec3 at(random.Range(-19.f, 19.f), 0.f, random.Range(-19.f, 19.f));
    const glm::vec3 size(random.Range(0.4f, 2.5f), random.Range(0.3f, 2.5f), random.Range(0.4f, 2.5f));
    const glm::mat4 place = glm::rotate(glm::translate(glm::mat4(1.f), at), glm::radians(random.Range(0.f, 180.f)),
                                        glm::vec3(0.f, 1.f, 0.f));
    g.AddBox(place, {0.f, size.y * 0.5f, 0.f}, size);
  }
  return g;
}

void BM_BakeCrowdedScene(benchmark::State& state) {
  const bl::NavGeometry geometry = CrowdedScene();
  bl::World world;
  bl::NavMesh& nav = bl::NavMesh::Of(world);
  int polygons = 0;
  for (auto _ : state) {
    const bl::NavBakeResult result = nav.Bake(geometry);
    if (!result) state.SkipWithError(result.error.c_str());
    polygons = result.polygons;
  }
  state.counters["polygons"] = polygons;
  state.counters["triangles"] = static_cast<double>(geometry.triangleCount());
}
BENCHMARK(BM_BakeCrowdedScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of a world whose only components are N agents, each walking to random places of
// the crowded scene and picking a new one on arrival.
class Wanderer : public bl::Component {
  BL_COMPONENT(Wanderer, bl::Component)
 public:
  bl::NavMeshAgent* agent = nullptr;

 protected:
  void Update() override {
    if (agent->hasPath()) return;
    bl::Random& random = world().random();
    const glm::vec3 wish(random.Range(-19.f, 19.f), 0.f, random.Range(-19.f, 19.f));
    if (auto point = bl::NavMesh::Of(world()).SamplePosition(wish, 3.f)) agent->SetDestination(*point);
  }
};

void BM_AgentsFrame(benchmark::State& state) {
  bl::World world;
  bl::NavMesh& nav = bl::NavMesh::Of(world);
  if (auto result = nav.Bake(CrowdedScene()); !result) {
    state.SkipWithError(result.error.c_str());
    return;
  }
  const auto n = static_cast<int>(state.range(0));
  bl::Random& random = world.random();
  for (int placed = 0; placed < n;) {
    auto point = nav.SamplePosition({random.Range(-19.f, 19.f), 0.f, random.Range(-19.f, 19.f)}, 2.f);
    if (!point) continue;
    auto& object = world.CreateObject("Agent");
    object.transform().SetPosition(*point);
    auto& agent = object.AddComponent<bl::NavMeshAgent>();
    object.AddComponent<Wanderer>().agent = &agent;
    ++placed;
  }
  std::vector<bl::NavMeshAgent*> agents;
  for (const auto& object : world.objects()) agents.push_back(object->GetComponent<bl::NavMeshAgent>());
  for (int i = 0; i < 30; ++i) world.Step();  // everyone under way
  for (auto _ : state) world.Step();
  int moving = 0;
  for (const bl::NavMeshAgent* agent : agents) moving += glm::length(agent->velocity()) > 0.f;
  state.counters["agents"] = n;
  state.counters["moving"] = moving;
}
BENCHMARK(BM_AgentsFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
