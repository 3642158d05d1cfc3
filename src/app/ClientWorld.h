#pragma once
// One client's world with every service the game expects: input, sound, scenes and
// templates, the network service (offline, or through a link), quality settings.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/World.h"
#include "platform/net/Link.h"

namespace bl {

class SceneManager;
class SettingsStore;

struct ClientOptions {
  std::string dataDir;  // the game's data folder
  WorldOptions world;
  bool launchUrls = false;  // open web pages for real (the window), or only log them
  SettingsStore* store = nullptr;  // the profile's settings; none in tools and some tests
};

// Null and the message when a data file is bad.
std::unique_ptr<World> MakeClientWorld(const ClientOptions& options, std::unique_ptr<net::Link> link,
                                       std::string& error);

// The build list's name of a scene given by its name or its build index ("2"): levels travel
// through the room by name. Nothing, and the reason in error, when the list has no such scene.
std::optional<std::string> BuildSceneName(const SceneManager& scenes, std::string_view nameOrIndex,
                                          std::string& error);

}  // namespace bl
