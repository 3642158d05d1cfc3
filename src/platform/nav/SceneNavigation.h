#pragma once
// The navigation mesh of a scene, baked when the scene loads: from its walkable static
// colliders and its OffMeshLink components, with the settings of the scene's "navigation"
// block: {"navigation": {"settings": {"agentRadius": 0.35, ...}}}. A scene without the
// block has no navigation mesh.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace bl {

class World;

// The message when the block is bad or the bake fails; the old mesh is gone either way.
std::optional<std::string> BakeSceneNavigation(World& world, const nlohmann::json& scene);

}  // namespace bl
