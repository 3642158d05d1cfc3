/*
 * Replaces a world's nav mesh with one baked from the scene's JSON: it clears the old mesh and
 * links, reads the optional settings and bakes. No block means no mesh and no error; a bad block
 * or a failed bake returns a message that names the scene.
 */
#include "platform/nav/SceneNavigation.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/SceneLoader.h"
#include "platform/nav/NavMesh.h"

namespace bl {

std::optional<std::string> BakeSceneNavigation(World& world, const nlohmann::json& scene) {
  NavMesh& mesh = NavMesh::Of(world);
  mesh.Clear();
  mesh.ClearOffMeshLinks();
  if (!scene.is_object() || !scene.contains("navigation")) return std::nullopt;
  const std::string file = fmt::format("scene \"{}\"", scene.value("name", std::string("?")));
  const nlohmann::json& block = scene["navigation"];
  if (!block.is_object()) return fmt::format("{}: \"navigation\" must be an object.", file);
  // Unknown keys are refused, so a misspelt "settings" is reported instead of baking with the
  // defaults.
  for (const auto& [key, value] : block.items())
    if (key != "settings") return fmt::format("{}: \"{}\" is not a key of \"navigation\".", file, key);
  NavBakeSettings settings;
  if (block.contains("settings")) {
    SceneLoader reader(world);
    if (auto error = reader.ReadFields([&](FieldVisitor& v) { settings.Visit(v); }, block["settings"], file,
                                       "navigation settings"))
      return error;
  }
  NavBakeResult result = NavMesh::BakeFromWorld(world, settings);
  if (!result) return fmt::format("{}: the navigation mesh cannot be baked: {}", file, result.error);
  return std::nullopt;
}

}  // namespace bl
