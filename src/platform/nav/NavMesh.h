#pragma once
// The navigation mesh of one world, baked with Recast and queried with Detour. Bake it from a
// triangle soup or from the world's static colliders; declare off-mesh links (doorways,
// drops, ladders) before the bake. A failed bake returns why and keeps the mesh already in
// use, so a bad re-bake loses nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/World.h"
#include "platform/nav/DetourHandles.h"
#include "platform/nav/NavBakeSettings.h"
#include "platform/nav/NavGeometry.h"

class dtQueryFilter;

namespace bl {

class NavMeshAgent;
class OffMeshLink;

struct NavBakeResult {
  bool ok = false;
  std::string error;  // a whole sentence when the bake failed
  int tiles = 0;
  int polygons = 0;   // off-mesh links included
  int offMeshLinks = 0;
  std::vector<std::string> warnings;  // scene parts left out of a bake from the world
  explicit operator bool() const { return ok; }
};

// A link between two points of the mesh that agents cross in a straight line.
struct NavOffMeshLink {
  int32_t id = -1;
  glm::vec3 start{0.f};
  glm::vec3 end{0.f};
  float radius = 0.5f;  // how far from each end the mesh may be to join it
  bool bidirectional = true;
  Ref<OffMeshLink> component;  // the scene's link, when it came from one
};

enum class NavPathStatus : int32_t { Complete = 0, Partial = 1, Invalid = 2 };

struct NavPath {
  NavPathStatus status = NavPathStatus::Invalid;
  std::vector<glm::vec3> corners;  // from the start to the end, both on the mesh
  float Length() const;
};

struct NavHit {
  glm::vec3 position{0.f};
  glm::vec3 normal{0.f};  // of the edge hit, horizontal
  float distance = 0.f;
};

class NavMesh : public WorldService {
 public:
  NavMesh();
  ~NavMesh() override;

  // The world's mesh; made (empty, unbaked) on first use.
  static NavMesh& Of(World& world);

  NavBakeResult Bake(const NavGeometry& geometry, const NavBakeSettings& settings = {});
  // Bakes the world's walkable static colliders, with the declared links and the world's
  // active OffMeshLink components.
  static NavBakeResult BakeFromWorld(World& world, const NavBakeSettings& settings = {});

  // Takes part in the next bake; returns the link's id.
  int32_t AddOffMeshLink(glm::vec3 start, glm::vec3 end, float radius = 0.5f, bool bidirectional = true);
  void ClearOffMeshLinks();
  // The links of the mesh in use, by id.
  const std::vector<NavOffMeshLink>& bakedOffMeshLinks() const { return bakedLinks_; }
  const NavOffMeshLink* FindBakedLink(int32_t id) const;

  bool isBaked() const { return mesh_ != nullptr; }
  void Clear();
  // Settings of the mesh in use.
  const NavBakeSettings& settings() const { return settings_; }
  // Changes with every successful bake and every Clear; agents re-place themselves on it.
  uint64_t version() const { return version_; }

  // The nearest point of the mesh within maxDistance of point.
  std::optional<glm::vec3> SamplePosition(glm::vec3 point, float maxDistance) const;
  // Corners of the shortest path. Both ends are first moved to the mesh (within kSnapExtents);
  // when `to` cannot be reached the path is Partial and ends as near to it as it gets.
  NavPath FindPath(glm::vec3 from, glm::vec3 to) const;
  // Walks the straight line from `from` towards `to` on the mesh; the hit is where it meets an
  // edge, nothing when it gets there. From a point off the mesh it is blocked at once.
  std::optional<NavHit> Raycast(glm::vec3 from, glm::vec3 to) const;

  // How far a point may be from the mesh to be moved onto it (half box, metres).
  static constexpr glm::vec3 kSnapExtents{1.f, 2.f, 1.f};
  // Polygons a path may cross; longer paths come back Partial.
  static constexpr int kMaxPathPolygons = 1024;

  // For agents: the Detour objects of the mesh in use (null before a bake).
  dtNavMesh* detourMesh() const { return mesh_.get(); }
  dtNavMeshQuery* detourQuery() const { return query_.get(); }
  const dtQueryFilter* detourFilter() const { return filter_.get(); }
  // The nearest polygon and point within the half box; 0 when there is none.
  uint32_t Locate(glm::vec3 point, glm::vec3 halfExtents, glm::vec3& nearest) const;

 private:
  friend class NavMeshAgent;
  void AddAgent(NavMeshAgent& agent);
  void RemoveAgent(NavMeshAgent& agent);
  void MeshChanged();

  NavBakeSettings settings_{};
  DetourMeshPtr mesh_;
  DetourQueryPtr query_;
  std::unique_ptr<dtQueryFilter> filter_;
  std::vector<NavOffMeshLink> declaredLinks_;
  std::vector<NavOffMeshLink> bakedLinks_;
  uint64_t version_ = 0;
  std::vector<NavMeshAgent*> agents_;  // enabled agents, told when the mesh changes

  NavBakeResult BakeWithLinks(const NavGeometry& geometry, const NavBakeSettings& settings,
                              std::vector<NavOffMeshLink> links);
};

}  // namespace bl
