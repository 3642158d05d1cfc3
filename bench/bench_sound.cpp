// The sound's share of a drawn frame: following N playing voices and the listener.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frontend/sound/SoundSystem.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/engine/GameDataDir.h"
#include "platform/render/Camera.h"

namespace {

void BM_SoundUpdate(benchmark::State& state) {
  ::setenv("ALSOFT_DRIVERS", "null", 1);  // measures our side, not a sound card
  bl::World world;
  auto& library = world.AddService<bl::AudioLibrary>();
  std::string error;
  if (!library.Load(bl::AudioLibrary::DefaultPath(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  world.CreateObject("Camera").AddComponent<bl::Camera>();
  std::vector<bl::AudioSource*> sources;
  for (int i = 0; i < state.range(0); ++i) {
    auto& s = world.CreateObject("Source" + std::to_string(i)).AddComponent<bl::AudioSource>();
    s.playOnAwake = false;
    s.clip = "FlashbangRinging";
    s.loop = true;
    s.spatialBlend = 1.f;
    s.Play();
    sources.push_back(&s);
  }
  auto sound = bl::frontend::SoundSystem::Open(bl::GameDataDir());
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();  // the world's frame is not the sound's
    world.Step();
    for (size_t i = 0; i < sources.size(); ++i)
      sources[i]->transform().SetPosition({static_cast<float>(i % 8), 0.f, static_cast<float>(frame % 20)});
    state.ResumeTiming();
    sound->Update(world);
    ++frame;
  }
  state.counters["voices"] = static_cast<double>(sound->Playing().size());
}
BENCHMARK(BM_SoundUpdate)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
