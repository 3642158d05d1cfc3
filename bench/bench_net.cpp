// Remote calls: through the hub to a room of four, and the local run of an offline call.
#include <benchmark/benchmark.h>

#include "platform/net/Hub.h"
#include "platform/net/NetworkView.h"

namespace {

class Tally : public bl::Component {
  BL_COMPONENT(Tally, bl::Component)
 public:
  static void DeclareMethods(bl::MethodRegistrar<Tally>& m) { m.RemoteCall("AddNetwork", &Tally::AddNetwork); }
  void AddNetwork(int32_t n) { total += n; }
  int64_t total = 0;
};

Tally& AddTally(bl::World& world) {
  bl::World::AwakeGuard guard(world);
  bl::SceneObject& o = world.CreateObject("Tally");
  o.AddComponent<bl::net::NetworkView>().SetViewId(1);
  return o.AddComponent<Tally>();
}

// Per delivered call: the sender's local run plus encode, relay, decode and dispatch on the
// three others, counted as four deliveries. Arg 1: with a grace period, so every call is also
// numbered and kept for a resume on both sides.
void BM_HubCallToAllInRoomOfFour(benchmark::State& state) {
  bl::net::RoomHostConfig config;
  config.graceSeconds = state.range(0) ? 10 : 0;
  bl::net::Hub hub(config);
  std::vector<Tally*> tallies;
  for (int i = 0; i < 4; ++i) {
    bl::World& w = hub.AddClient();
    bl::net::Hub::ServiceOf(w).Connect("1.0", "local");
    tallies.push_back(&AddTally(w));
  }
  hub.Step(2);
  bl::net::Hub::ServiceOf(*hub.clients()[0]).CreateRoom("Bench", {});
  hub.Step(2);
  for (int i = 1; i < 4; ++i) bl::net::Hub::ServiceOf(*hub.clients()[static_cast<size_t>(i)]).JoinRoom("Bench");
  hub.Step(2);
  auto* view = tallies[0]->gameObject().GetComponent<bl::net::NetworkView>();
  const std::vector<bl::Value> args{int32_t{1}};
  constexpr int kCallsPerFrame = 100;
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerFrame; ++i) view->Rpc("AddNetwork", bl::net::RpcTarget::All, args);
    hub.Step();
  }
  for (Tally* t : tallies)
    if (t->total != static_cast<int64_t>(state.iterations()) * kCallsPerFrame) state.SkipWithError("a call was lost");
  state.counters["ns_per_delivered_call"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCallsPerFrame * 4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HubCallToAllInRoomOfFour)->Arg(0)->Arg(1);

void BM_OfflineCallToAll(benchmark::State& state) {
  bl::World world;
  auto& service = world.AddService<bl::net::NetworkService>(world);
  service.SetOfflineMode(true);
  service.CreateRoom("OfflineRoom", {});
  Tally& tally = AddTally(world);
  auto* view = tally.gameObject().GetComponent<bl::net::NetworkView>();
  const std::vector<bl::Value> args{int32_t{1}};
  for (auto _ : state) view->Rpc("AddNetwork", bl::net::RpcTarget::All, args);
  benchmark::DoNotOptimize(tally.total);
  if (tally.total != static_cast<int64_t>(state.iterations())) state.SkipWithError("a call did not run");
}
BENCHMARK(BM_OfflineCallToAll);

}  // namespace
