/*
 * Builds a client's World by adding services in a fixed order, and turns a scene name or build
 * index into the scene's name. MakeClientWorld registers the component classes, reads the layers
 * the World is constructed with, then adds services and loads the data some of them need. A failed
 * load returns null with the reason in error, and a partly built world is destroyed with its
 * unique_ptr. The last steps tie services together: scene loads trigger navigation baking, and the
 * network service loads levels through the scene manager.
 */
#include "app/ClientWorld.h"

#include <charconv>

#include <fmt/format.h>

#include "ai/AIComponents.h"
#include "app/Registration.h"
#include "core/CoreComponents.h"
#include "core/SettingsService.h"
#include "effects/EffectsComponents.h"
#include "hostages/HostagesComponents.h"
#include "menu/MenuComponents.h"
#include "player/PlayerComponents.h"
#include "platform/anim/AnimationLibrary.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/nav/SceneNavigation.h"
#include "platform/net/EnetLink.h"
#include "platform/net/NetworkService.h"
#include "platform/net/ServerSettings.h"
#include "platform/render/QualitySettings.h"
#include "world/WorldComponents.h"

namespace bl {

std::unique_ptr<World> MakeClientWorld(const ClientOptions& options, std::unique_ptr<net::Link> link,
                                       std::string& error) {
  RegisterPlatformComponents();
  RegisterCoreComponents();
  RegisterEffectsComponents();
  RegisterMenuComponents();
  RegisterPlayerComponents();
  RegisterWorldComponents();
  RegisterHostagesComponents();
  RegisterAIComponents();
  // A copy, because options is const and the layers read from disk must be in place before the
  // World is constructed.
  WorldOptions worldOptions = options.world;
  std::string layerError;
  auto layers = Layers::Load(options.dataDir + "/layers.json", layerError);
  if (!layers) {
    error = layerError;
    return nullptr;
  }
  worldOptions.layers = *layers;
  auto world = std::make_unique<World>(std::move(worldOptions));
  // Input first: its hook takes the frame's input before anything else runs.
  InputOptions input;
  input.urlMode = options.launchUrls ? UrlMode::Launch : UrlMode::Log;
  world->AddService<Input>(*world, input);
  auto& audio = world->AddService<AudioLibrary>();
  if (!audio.Load(options.dataDir + "/audio/clips.json", error)) return nullptr;
  world->AddService<QualitySettings>();
  world->AddService<AnimationLibrary>(options.dataDir);
  if (options.store) world->AddService<SettingsService>(*options.store);
  // The regions a player may choose are those the build can reach.
  auto regions = net::RegionTable::Load(options.dataDir + "/regions.json", error);
  if (!regions) return nullptr;
  std::vector<std::string> codes;
  for (const auto& [code, address] : regions->regions()) codes.push_back(code);
  world->AddService<net::ServerSettings>(std::move(codes));
  auto& network = world->AddService<net::NetworkService>(*world, std::move(link));
  auto& scenes = world->AddService<SceneManager>(*world, options.dataDir);
  if (!scenes.Init(error)) return nullptr;
  // The loadout record of the run, kept across scene loads.
  if (!CreateStartUpInventory(*world, error)) return nullptr;
  // Each scene's navigation mesh is baked as it loads.
  World* raw = world.get();
  scenes.AddLoadedHook([raw](const nlohmann::json& scene) {
    if (auto failure = BakeSceneNavigation(*raw, scene)) log::Error("{}", *failure);
  });
  // The master client's level load reaches every member through the scene manager.
  network.SetLevelLoader([&scenes](std::string_view level, net::NetworkService::LevelDone done) {
    // done may be empty, hence the test. A failure is logged here and still passed on, so the
    // caller learns of it too.
    scenes.LoadScene(level, [done = std::move(done)](const std::optional<std::string>& failure) {
      if (failure) log::Error("{}", *failure);
      if (done) done(failure);
    });
  });
  return world;
}

std::optional<std::string> BuildSceneName(const SceneManager& scenes, std::string_view nameOrIndex,
                                          std::string& error) {
  const auto& list = scenes.buildList();
  int index = -1;
  auto [end, failure] = std::from_chars(nameOrIndex.data(), nameOrIndex.data() + nameOrIndex.size(), index);
  // Only text that is a number to its last character counts as an index. "2" is index 2, while
  // "2x" stops early and is looked up as a name. "-1" does parse, and fails the range check below.
  bool isIndex = failure == std::errc() && end == nameOrIndex.data() + nameOrIndex.size();
  if (!isIndex) index = scenes.IndexOf(nameOrIndex);
  if (index >= 0 && index < static_cast<int>(list.size())) return list[static_cast<size_t>(index)].name;
  error = isIndex ? fmt::format("There is no scene with build index {}; build.json lists {}.", nameOrIndex, list.size())
                  : fmt::format("There is no scene named \"{}\" in build.json.", nameOrIndex);
  return std::nullopt;
}

}  // namespace bl
