#pragma once
// For tests that play a character's controller on a stand-in object: the child parts its clips
// pose, made empty under the object (the templates' own parts are checked with the level).
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/anim/AnimatorController.h"
#include "platform/engine/World.h"

namespace bl::test {

inline void AddPoseParts(World& world, SceneObject& root, const AnimatorController& controller) {
  for (const std::string& path : controller.poseParts()) {
    SceneObject* at = &root;
    for (size_t from = 0; from <= path.size();) {
      const size_t slash = std::min(path.find('/', from), path.size());
      const std::string name = path.substr(from, slash - from);
      Transform* child = at->transform().Find(name);
      at = child ? &child->gameObject() : &world.CreateObject(name, at);
      from = slash + 1;
    }
  }
}

}  // namespace bl::test
