// Frame cost of the world and throughput of delayed calls.
#include <benchmark/benchmark.h>

#include "platform/engine/World.h"

namespace {

class Spinner : public bl::Component {
  BL_COMPONENT(Spinner, bl::Component)
 public:
  static void DeclareMethods(bl::MethodRegistrar<Spinner>& m) { m.DelayedCall("Tick", &Spinner::Tick); }
  void Tick() { ++ticks; }
  float angle = 0;
  int ticks = 0;

 protected:
  void Update() override { angle += world().time().deltaTime; }
};

// One frame of a world of N objects, each with one trivial updating component.
void BM_FrameOfUpdatingObjects(benchmark::State& state) {
  bl::World world;
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) world.CreateObject("Spinner").AddComponent<Spinner>();
  world.Step();  // starts them
  for (auto _ : state) world.Step();
  state.counters["ns_per_component"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOfUpdatingObjects)->Arg(10000);

// Schedules 1,000,000 delayed calls over a thousand components, with the given number of
// distinct delays up to 1.1 s, and runs frames until all ran.
void BM_MillionDelayedCalls(benchmark::State& state) {
  constexpr int kCalls = 1'000'000;
  constexpr int kTargets = 1000;
  const auto distinct = static_cast<int>(state.range(0));
  const float spacing = 1.1f / static_cast<float>(distinct);
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<bl::World>(bl::WorldOptions{.fixedDeltaTime = 0.1f});
    std::vector<Spinner*> targets;
    for (int i = 0; i < kTargets; ++i) targets.push_back(&world->CreateObject("T").AddComponent<Spinner>());
    state.ResumeTiming();
    for (int i = 0; i < kCalls; ++i) targets[i % kTargets]->Invoke("Tick", static_cast<float>(i % distinct) * spacing);
    for (int f = 0; f < 12; ++f) world->Step();
    state.PauseTiming();
    int ran = 0;
    for (Spinner* t : targets) ran += t->ticks;
    if (ran != kCalls) state.SkipWithError("not every delayed call ran");
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_MillionDelayedCalls)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
