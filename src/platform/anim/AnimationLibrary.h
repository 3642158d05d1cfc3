#pragma once
// The animation controllers of one world, loaded by name from <data folder>/animation/<Name>.json
// on first use and shared by every Animator that names them. A file that cannot be loaded is
// reported once (an error in the log) and remembered, so a hundred animators naming a broken
// controller give one message, not a hundred.
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>

#include "platform/anim/AnimatorController.h"
#include "platform/engine/World.h"

namespace bl {

class AnimationLibrary : public WorldService {
 public:
  // `dataFolder` is the game's data folder (the one holding animation/, scenes/, layers.json).
  explicit AnimationLibrary(std::string dataFolder);

  // The compiled-in data folder, for when the app does not name one.
  static std::string DefaultDataFolder();
  // The world's library; when the app added none, one on DefaultDataFolder() is added now.
  static AnimationLibrary& Of(World& world);

  const std::string& dataFolder() const { return dataFolder_; }
  // Where the controller of that name is read from.
  std::string PathOf(std::string_view name) const;

  // The controller by name; null when it cannot be loaded, with the reason in `error`.
  std::shared_ptr<const AnimatorController> Get(std::string_view name, std::string* error = nullptr);
  // Makes a controller known under a name without a file (tools, tests); replaces any cached one.
  void Add(std::string name, std::shared_ptr<const AnimatorController> controller);
  // Logs an error once per world for each `key` (a file and the bad value in it), however
  // many objects come across it.
  void ReportOnce(const std::string& message, const std::string& key);
  // Drops the cached result so that the next Get reads the file again (a designer edited it).
  void Forget(std::string_view name);

 private:
  struct Entry {
    std::shared_ptr<const AnimatorController> controller;
    std::string error;
  };
  std::string dataFolder_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::set<std::string, std::less<>> reported_;
};

}  // namespace bl
