/*
 * Loads each model file at most once, remembering failures as well as successes, and answers
 * failures with one shared box built in the constructor.
 */
#include "frontend/mesh/MeshLibrary.h"

#include <utility>

#include "frontend/mesh/MeshShapes.h"
#include "platform/engine/Log.h"

namespace bl::frontend {

MeshLibrary::MeshLibrary(std::filesystem::path meshFolder) : folder_(std::move(meshFolder)) {
  AppendPart({.shape = MeshShape::Box, .color = kMissingColor}, missingModel_);
}

const MeshModel& MeshLibrary::Get(const std::string& name) {
  if (const auto found = models_.find(name); found != models_.end()) return found->second;
  if (missing_.contains(name)) return missingModel_;
  std::string error;
  auto model = LoadMeshModel(folder_ / (name + ".json"), error);
  if (!model) {
    log::Warn("Mesh \"{}\" has no model that loads, so it is drawn as a magenta box: {}", name, error);
    missing_.insert(name);
    return missingModel_;
  }
  return models_.emplace(name, std::move(*model)).first->second;
}

// Asking loads the model, or warns, just as Get does. Comparing addresses works because each
// failed name gets the same object.
bool MeshLibrary::IsMissing(const std::string& name) { return &Get(name) == &missingModel_; }

}  // namespace bl::frontend
