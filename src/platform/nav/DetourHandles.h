#pragma once
// Owning handles for Detour objects, so that headers need not include Detour.
#include <memory>

class dtNavMesh;
class dtNavMeshQuery;
class dtPathCorridor;

namespace bl {

struct DetourDeleter {
  void operator()(dtNavMesh* mesh) const;
  void operator()(dtNavMeshQuery* query) const;
  void operator()(dtPathCorridor* corridor) const;
};
using DetourMeshPtr = std::unique_ptr<dtNavMesh, DetourDeleter>;
using DetourQueryPtr = std::unique_ptr<dtNavMeshQuery, DetourDeleter>;
using DetourCorridorPtr = std::unique_ptr<dtPathCorridor, DetourDeleter>;

// Polygon areas and flags of our meshes; the query filter and the builder must agree.
enum class NavPolyArea : unsigned char { Ground = 0, Link = 1 };
enum NavPolyFlag : unsigned short { kNavFlagWalk = 1, kNavFlagLink = 2 };

}  // namespace bl
