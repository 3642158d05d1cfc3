#pragma once
// Object templates by name: what the network service creates for "Instantiate", and what
// scenes place. A builder makes the template's root object (and its children) in a world.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/World.h"

namespace bl {

class TemplateLibrary : public WorldService {
 public:
  using Builder = std::function<SceneObject&(World&)>;

  explicit TemplateLibrary(World& world) : world_(world) {}
  void Add(std::string name, Builder builder) { builders_[std::move(name)] = std::move(builder); }
  bool Has(std::string_view name) const { return builders_.find(name) != builders_.end(); }
  // Null for an unknown name. The caller decides when the new objects wake (World::AwakeGuard).
  SceneObject* Create(std::string_view name) const {
    auto it = builders_.find(name);
    return it == builders_.end() ? nullptr : &it->second(world_);
  }

 private:
  World& world_;
  std::map<std::string, Builder, std::less<>> builders_;
};

}  // namespace bl
