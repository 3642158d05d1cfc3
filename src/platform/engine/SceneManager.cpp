/*
 * Turns a scene name, build index or file path into one replacement of the world's objects. Init
 * must succeed before names and indices resolve, since both go through the build list it fills.
 * The LoadScene overloads and LoadSceneFile meet in Load, which either runs LoadNow directly or,
 * during a frame, stores one request for the end-of-frame hook to run. LoadNow does the swap: it
 * builds the new objects beside the old ones, then destroys the old.
 */
#include "platform/engine/SceneManager.h"

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/engine/TemplateLibrary.h"

namespace bl {

SceneManager::SceneManager(World& world, std::string dataDir)
    : world_(world), dataDir_(std::move(dataDir)), loader_(world) {
  hook_ = world_.AddFrameHook(FramePhase::EndOfFrame, [this] {
    if (!pending_) return;
    // Moved out and cleared before the load, so that a request stored by a hook or by done while
    // it runs is not wiped afterwards.
    Request r = std::move(*pending_);
    pending_.reset();
    auto failure = LoadNow(r.path, r.name, r.index);
    // Whoever waits for the load reports its failure; an unattended one goes to the log.
    if (r.done)
      r.done(failure);
    else if (failure)
      log::Error("{}", *failure);
  });
}

// The hook captures this, so it must not outlive the manager.
SceneManager::~SceneManager() { world_.RemoveFrameHook(hook_); }

bool SceneManager::Init(std::string& error) {
  std::string file = dataDir_ + "/build.json";
  auto doc = SceneLoader::ReadJson(file, error);
  if (!doc) return false;
  if (!doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_array()) {
    error = fmt::format("{}: \"scenes\" must be a list of {{\"name\", \"file\"}}, index = build index.", file);
    return false;
  }
  // Filled aside and moved into buildList_ only once the templates have loaded too, so a failed
  // Init keeps the previous list.
  std::vector<BuildEntry> list;
  for (size_t i = 0; i < (*doc)["scenes"].size(); ++i) {
    const auto& e = (*doc)["scenes"][i];
    // A bad entry fails the whole list; skipping it would shift the build index of every later
    // scene.
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("file") || !e["file"].is_string()) {
      error = fmt::format("{}: field \"scenes[{}]\" must be {{\"name\": text, \"file\": text}}.", file, i);
      return false;
    }
    list.push_back({e["name"].get<std::string>(), e["file"].get<std::string>()});
  }
  if (!loader_.LoadTemplates(dataDir_ + "/templates", error)) return false;
  buildList_ = std::move(list);
  auto& library = world_.GetService<TemplateLibrary>() ? *world_.GetService<TemplateLibrary>()
                                                       : world_.AddService<TemplateLibrary>(world_);
  for (const std::string& name : loader_.TemplateNames())
    library.Add(name, [this, name](World& w) -> SceneObject& {
      // The template is looked up by name at each call, through this manager's loader.
      std::string why;
      if (SceneObject* made = loader_.BuildTemplate(name, nullptr, why)) return *made;
      // Templates were checked when they were read; this is only reachable if a class changed.
      log::Error("{}", why);
      // The return type is a reference, so failure cannot be null; a new object with the
      // template's name stands in.
      return w.CreateObject(name);
    });
  return true;
}

// With duplicate names the first entry wins; later ones can be reached by index only.
int SceneManager::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::optional<std::string> SceneManager::LoadScene(std::string_view name, LoadDone done) {
  int index = IndexOf(name);
  if (index < 0) {
    std::optional<std::string> failure = fmt::format("There is no scene named \"{}\" in build.json.", name);
    if (done) done(failure);
    return failure;
  }
  return LoadScene(index, std::move(done));
}

std::optional<std::string> SceneManager::LoadScene(int buildIndex, LoadDone done) {
  // With three entries, 0 to 2 pass. A refusal here is immediate even during a frame and leaves a
  // pending request in place.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    std::optional<std::string> failure =
        fmt::format("There is no scene with build index {}; build.json lists {}.", buildIndex, buildList_.size());
    if (done) done(failure);
    return failure;
  }
  const BuildEntry& e = buildList_[static_cast<size_t>(buildIndex)];
  return Load(dataDir_ + "/" + e.file, e.name, buildIndex, std::move(done));
}

std::optional<std::string> SceneManager::LoadSceneFile(const std::string& path, std::string name) {
  // The -1 becomes activeIndex_ after the load, marking a scene without a build index.
  return Load(path, std::move(name), -1, {});
}

std::optional<std::string> SceneManager::Load(const std::string& path, std::string name, int index, LoadDone done) {
  if (world_.inFrame()) {
    // The last request of a frame wins.
    if (pending_ && pending_->done)
      pending_->done(fmt::format("The load of \"{}\" was replaced by a load of \"{}\" in the same frame.",
                                 pending_->name, name));
    // Stored after the message above, which still reads the old request's name and the new name
    // before it is moved.
    pending_ = Request{path, std::move(name), index, std::move(done)};
    return std::nullopt;
  }
  auto failure = LoadNow(path, name, index);
  if (done) done(failure);
  return failure;
}

uint64_t SceneManager::AddUnloadingHook(UnloadingHook hook) {
  unloadingHooks_.emplace_back(nextUnloadingHook_, std::move(hook));
  return nextUnloadingHook_++;
}

void SceneManager::RemoveUnloadingHook(uint64_t id) {
  std::erase_if(unloadingHooks_, [id](const auto& h) { return h.first == id; });
}

std::optional<std::string> SceneManager::LoadNow(const std::string& path, const std::string& name, int index) {
  std::string error;
  auto doc = SceneLoader::ReadJson(path, error);
  if (!doc) return error;
  // Collected before the build, because the new objects become roots too and would otherwise be
  // destroyed with the old.
  std::vector<SceneObject*> old;
  for (SceneObject* r : world_.roots())
    if (!r->keepAcrossScenes()) old.push_back(r);
  {
    // Held until the old objects are gone and the active name and index are set, so waking objects
    // already see the new scene.
    World::AwakeGuard guard(world_);
    auto roots = loader_.BuildScene(*doc, path, error);
    if (!roots) return error;
    const auto unloading = unloadingHooks_;  // a hook may remove itself
    for (const auto& [id, hook] : unloading) hook();
    for (SceneObject* r : old) world_.DestroyImmediate(*r);
    activeName_ = name;
    activeIndex_ = index;
  }
  // Runs outside the guard's block, after it has let the new objects wake.
  for (const auto& hook : loadedHooks_) hook(*doc);
  return std::nullopt;
}

}  // namespace bl
