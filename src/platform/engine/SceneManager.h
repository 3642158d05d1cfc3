#pragma once
// The scenes of the build list (data/build.json) by index or name, and the data templates.
// Loading replaces every object that is not kept across scenes; a load asked for during a
// frame happens at its end, so that no half-run frame sees two scenes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/SceneLoader.h"
#include "platform/engine/World.h"

namespace bl {

struct BuildEntry {
  std::string name;  // "SUBURBAN HOUSE"
  std::string file;  // relative to the data folder
};

class SceneManager : public WorldService {
 public:
  SceneManager(World& world, std::string dataDir);
  ~SceneManager() override;
  static SceneManager* Of(const World& world) { return world.GetService<SceneManager>(); }

  // Reads build.json and the templates (and makes them the world's TemplateLibrary).
  bool Init(std::string& error);

  // Loads now (outside a frame) or at the end of the frame; the message on failure, in
  // which case the world is as it was. A deferred load returns nothing at once and reports
  // through done when it has happened (done runs for immediate loads too). A later request in
  // the same frame replaces an earlier one, whose done hears that it was replaced.
  using LoadDone = std::function<void(const std::optional<std::string>& failure)>;
  std::optional<std::string> LoadScene(std::string_view name, LoadDone done = {});
  std::optional<std::string> LoadScene(int buildIndex, LoadDone done = {});
  // A scene file outside the build list (tests, tools).
  std::optional<std::string> LoadSceneFile(const std::string& path, std::string name);

  const std::string& activeScene() const { return activeName_; }
  int activeIndex() const { return activeIndex_; }
  const std::vector<BuildEntry>& buildList() const { return buildList_; }
  int IndexOf(std::string_view name) const;
  SceneLoader& loader() { return loader_; }
  const std::string& dataDir() const { return dataDir_; }

  // Called after each load with the scene document (navigation bakes, the app's hooks).
  using LoadedHook = std::function<void(const nlohmann::json& scene)>;
  void AddLoadedHook(LoadedHook hook) { loadedHooks_.push_back(std::move(hook)); }
  // Called once the next scene is built, just before the old one goes: what lives on (the
  // effect pools) takes back its objects from the old scene's objects.
  using UnloadingHook = std::function<void()>;
  uint64_t AddUnloadingHook(UnloadingHook hook);
  void RemoveUnloadingHook(uint64_t id);

 private:
  std::optional<std::string> Load(const std::string& path, std::string name, int index, LoadDone done);
  std::optional<std::string> LoadNow(const std::string& path, const std::string& name, int index);

  World& world_;
  std::string dataDir_;
  SceneLoader loader_;
  std::vector<BuildEntry> buildList_;
  std::string activeName_;
  int activeIndex_ = -1;
  std::vector<LoadedHook> loadedHooks_;
  std::vector<std::pair<uint64_t, UnloadingHook>> unloadingHooks_;
  uint64_t nextUnloadingHook_ = 1;
  struct Request {
    std::string path, name;
    int index;
    LoadDone done;
  };
  std::optional<Request> pending_;
  World::HookId hook_ = 0;
};

}  // namespace bl
