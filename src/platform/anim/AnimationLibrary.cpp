/*
 * Turns controller names into shared controllers and remembers the outcome of each lookup,
 * failures included. Get loads a file on the first request and answers later ones from entries_,
 * until Add replaces the entry or Forget drops it. ReportOnce keeps its own set of keys, which
 * Forget leaves alone.
 */
#include "platform/anim/AnimationLibrary.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/engine/GameDataDir.h"
#include "platform/engine/Log.h"

namespace bl {

namespace {
// A controller name is a file name inside animation/, never a path out of it.
bool IsControllerName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}
}  // namespace

AnimationLibrary::AnimationLibrary(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::string AnimationLibrary::DefaultDataFolder() { return bl::GameDataDir(); }

AnimationLibrary& AnimationLibrary::Of(World& world) {
  if (auto* library = world.GetService<AnimationLibrary>()) return *library;
  return world.AddService<AnimationLibrary>(DefaultDataFolder());
}

std::string AnimationLibrary::PathOf(std::string_view name) const {
  return fmt::format("{}/animation/{}.json", dataFolder_, name);
}

std::shared_ptr<const AnimatorController> AnimationLibrary::Get(std::string_view name, std::string* error) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    Entry entry;
    if (!IsControllerName(name)) {
      entry.error = fmt::format("\"{}\" is not a controller name: it must be a file name in {}/animation without "
                                "\".json\", with no folder.", name, dataFolder_);
    } else {
      entry.controller = AnimatorController::Load(PathOf(name), entry.error);
    }
    // Runs only while the entry is being made, so a broken file is logged again only after Forget.
    if (!entry.controller) log::Error("{}", entry.error);
    it = entries_.emplace(std::string(name), std::move(entry)).first;
  }
  if (error) *error = it->second.error;
  return it->second.controller;
}

void AnimationLibrary::Add(std::string name, std::shared_ptr<const AnimatorController> controller) {
  // Null is not stored: the entry goes, and the next Get tries the file.
  if (!controller) return Forget(name);
  entries_[std::move(name)] = Entry{std::move(controller), {}};
}

void AnimationLibrary::ReportOnce(const std::string& message, const std::string& key) {
  if (reported_.insert(key).second) log::Error("{}", message);
}

// Animators already bound hold their own shared_ptr and keep the old controller. The find is
// needed because std::map's erase by key takes no string_view before C++23.
void AnimationLibrary::Forget(std::string_view name) {
  if (auto it = entries_.find(name); it != entries_.end()) entries_.erase(it);
}

}  // namespace bl
