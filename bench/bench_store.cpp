// Settings reads must be cheap enough to call every frame (100,000 of them well under 50 ms);
// writes are bound by the fsync that makes them durable.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 1000;
constexpr int kReadsPerIteration = 100'000;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "bl-bench-store-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> Keys(const char* prefix) {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(prefix + std::to_string(i));
  return keys;
}

// A profile file holding kKeys settings of each type, reopened so the reads come from what was loaded.
struct FilledStore {
  ScratchDir dir;
  std::unique_ptr<bl::SettingsStore> store;
  FilledStore() {
    const fs::path file = dir.Path() / "settings.sqlite3";
    {
      bl::SettingsStore writer(file);
      const auto ints = Keys("int."), floats = Keys("float."), strings = Keys("string.");
      for (int i = 0; i < kKeys; ++i) {
        writer.SetInt(ints[i], i);
        writer.SetFloat(floats[i], static_cast<float>(i) * 0.5f);
        writer.SetString(strings[i], "value number " + std::to_string(i));
      }
    }
    store = std::make_unique<bl::SettingsStore>(file);
  }
};

// Built once: filling it is thousands of durable writes.
FilledStore& Filled() {
  static FilledStore filled;
  return filled;
}

template <class Read>
void ReadLoop(benchmark::State& state, const char* prefix, Read read) {
  const FilledStore& filled = Filled();
  const auto keys = Keys(prefix);
  for (auto _ : state) {
    for (int i = 0; i < kReadsPerIteration; ++i) benchmark::DoNotOptimize(read(*filled.store, keys[i % kKeys]));
  }
  state.SetItemsProcessed(state.iterations() * kReadsPerIteration);
}

// Each iteration is 100,000 reads, so the reported time is the figure to hold against 50 ms.
void BM_100kGetIntHits(benchmark::State& state) {
  ReadLoop(state, "int.", [](const bl::SettingsStore& s, const std::string& k) { return s.GetInt(k, -1); });
}
void BM_100kGetIntMisses(benchmark::State& state) {
  ReadLoop(state, "absent.", [](const bl::SettingsStore& s, const std::string& k) { return s.GetInt(k, -1); });
}
void BM_100kGetFloatHits(benchmark::State& state) {
  ReadLoop(state, "float.", [](const bl::SettingsStore& s, const std::string& k) { return s.GetFloat(k, -1.f); });
}
void BM_100kGetFloatMisses(benchmark::State& state) {
  ReadLoop(state, "absent.", [](const bl::SettingsStore& s, const std::string& k) { return s.GetFloat(k, -1.f); });
}
void BM_100kGetStringHits(benchmark::State& state) {
  ReadLoop(state, "string.", [](const bl::SettingsStore& s, const std::string& k) { return s.GetString(k, "d"); });
}
void BM_100kGetStringMisses(benchmark::State& state) {
  ReadLoop(state, "absent.", [](const bl::SettingsStore& s, const std::string& k) { return s.GetString(k, "d"); });
}
BENCHMARK(BM_100kGetIntHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_100kGetIntMisses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_100kGetFloatHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_100kGetFloatMisses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_100kGetStringHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_100kGetStringMisses)->Unit(benchmark::kMillisecond);

// One durable write per iteration; the value changes each time so none is skipped as unchanged.
void BM_SetInt(benchmark::State& state) {
  ScratchDir dir;
  bl::SettingsStore store(dir.Path() / "settings.sqlite3");
  std::int32_t value = 0;
  for (auto _ : state) store.SetInt("volume", ++value);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetInt)->Unit(benchmark::kMicrosecond);

void BM_SetIntMemoryOnly(benchmark::State& state) {
  bl::SettingsStore store;
  std::int32_t value = 0;
  for (auto _ : state) store.SetInt("volume", ++value);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetIntMemoryOnly);

// Loading 3,000 settings at start-up.
void BM_Open(benchmark::State& state) {
  const fs::path file = Filled().store->File();
  for (auto _ : state) {
    bl::SettingsStore store(file);
    benchmark::DoNotOptimize(store.HasKey("int.0"));
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace
