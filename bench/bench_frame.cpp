// A frame of "SUBURBAN HOUSE" from the player's view at the spawn, drawn at 1280 x 720 in the
// real window (under Xvfb with Mesa's software OpenGL when there is no desktop: scripts/bench
// starts it). HouseFrameSubmit times the CPU's part, building the frame from the world and
// handing OpenGL its commands; HouseFrameDrawn the whole frame until it is on the screen,
// which on the software renderer is the rasterising too. HouseFrameBuild is our own share of
// the CPU's part: the draw list and the interface's quads, without OpenGL.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <GL/glew.h>

#include "app/ClientSession.h"
#include "app/WindowRunner.h"
#include "frontend/draw/FrameBuilder.h"
#include "frontend/draw/UiBuilder.h"
#include "frontend/window/UiSpace.h"
#include "platform/engine/GameDataDir.h"

namespace {

constexpr glm::ivec2 kPixels{1280, 720};

struct House {
  std::unique_ptr<bl::frontend::Window> window;
  std::unique_ptr<bl::frontend::WorldRenderer> renderer;
  std::unique_ptr<bl::ClientSession> session;
  std::unique_ptr<bl::WindowRunner> runner;
  std::string error;

  House() {
    window = bl::frontend::Window::Open({kPixels, false, "Breachline benchmark"}, error);
    if (!window) return;
    renderer = bl::frontend::WorldRenderer::Create(bl::GameDataDir(), error);
    if (!renderer) return;
    bl::SessionOptions options;
    options.scene = "SUBURBAN HOUSE";
    session = bl::ClientSession::Start(options, nullptr, error);
    if (!session) return;
    runner = std::make_unique<bl::WindowRunner>(*session, *window, *renderer, nullptr);
    session->SetRealTime(false);
    // The player spawns and takes the loadout's gun.
    runner->Execute("frames 60");
    // The house as its designer lit it: high quality, the sun's soft shadows, whatever a fresh
    // profile's settings would choose.
    runner->Execute("call @me/PlayerUI/Pause/SettingsScreen ChangeQualityLevel 3");
    runner->Execute("call @me/PlayerUI/Pause/SettingsScreen ShadowsOn");
    window->SetVsync(false);
  }
  bool ready(benchmark::State& state) {
    if (runner) return true;
    state.SkipWithError(("no window: " + error).c_str());
    return false;
  }
};

House& TheHouse() {
  static House house;
  return house;
}

void Report(benchmark::State& state, const bl::frontend::FrameStats& stats) {
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["triangles"] = static_cast<double>(stats.triangles);
  state.counters["instances"] = static_cast<double>(stats.instances);
}

void HouseFrameBuild(benchmark::State& state) {
  House& h = TheHouse();
  if (!h.ready(state)) return;
  std::string error;
  auto surfaces = bl::frontend::SurfaceColors::Load(std::filesystem::path(bl::GameDataDir()) / "surfaces.json", error);
  auto fontFile = bl::frontend::UiFont::FindSystemFont(error);
  auto font = fontFile ? bl::frontend::UiFont::Load(*fontFile, error) : nullptr;
  if (!surfaces || !font) {
    state.SkipWithError(error.c_str());
    return;
  }
  bl::frontend::MeshLibrary meshes(std::filesystem::path(bl::GameDataDir()) / "meshes");
  bl::frontend::FrameBuilder builder(meshes, *surfaces);
  bl::frontend::UiBuilder ui(*font);
  bl::frontend::DrawList list;
  std::vector<bl::frontend::UiQuad> quads;
  const bl::frontend::UiSpace space(kPixels);
  for (auto _ : state) {
    builder.Build(h.session->world(1), list);
    ui.Build(h.session->world(1), space.scale, nullptr, quads);
    benchmark::DoNotOptimize(quads.data());
  }
  state.counters["instances"] = static_cast<double>(list.instanceCount());
  state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(HouseFrameBuild)->Unit(benchmark::kMillisecond);

void HouseFrameSubmit(benchmark::State& state) {
  House& h = TheHouse();
  if (!h.ready(state)) return;
  bl::World& world = h.session->world(1);
  const bl::frontend::UiSpace space(kPixels);
  bl::frontend::FrameStats stats;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    stats = h.renderer->Draw(world, kPixels, space.scale, nullptr);
    const auto end = std::chrono::steady_clock::now();
    // The rasterising is not the CPU's submission: wait for it outside the measured time.
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  Report(state, stats);
}
BENCHMARK(HouseFrameSubmit)->UseManualTime()->Unit(benchmark::kMillisecond);

void HouseFrameDrawn(benchmark::State& state) {
  House& h = TheHouse();
  if (!h.ready(state)) return;
  bl::World& world = h.session->world(1);
  const bl::frontend::UiSpace space(kPixels);
  bl::frontend::FrameStats stats;
  for (auto _ : state) {
    stats = h.renderer->Draw(world, kPixels, space.scale, nullptr);
    h.window->Swap();
    glFinish();
  }
  Report(state, stats);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(HouseFrameDrawn)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
