/*
 * Owns the baked Detour mesh together with the query object that searches it, and answers
 * position, path and ray questions on them. Both public bakes end in BakeWithLinks, which builds
 * mesh and query aside, swaps them in only on success and then calls MeshChanged, so that
 * registered agents place themselves again. The queries start with Locate, which turns a world
 * point into a polygon reference and a point on the mesh; without a mesh it returns 0 and they
 * report nothing found or blocked. Links are kept twice: the declared ones wait for the next bake,
 * the baked ones belong to the mesh in use.
 */
#include "platform/nav/NavMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/nav/NavGeometryCollector.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/OffMeshLink.h"

namespace bl {

static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "agents keep polygon references in 32 bits");

// Mesh and query come from Detour's own allocator and must go back through it, while the corridor
// is made with plain new in NavMeshAgent.
void DetourDeleter::operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }
void DetourDeleter::operator()(dtNavMeshQuery* query) const { dtFreeNavMeshQuery(query); }
void DetourDeleter::operator()(dtPathCorridor* corridor) const { delete corridor; }

namespace {

// Searches used by queries: enough for a path across a large level.
constexpr int kQueryNodes = 16384;

const float* Ptr(const glm::vec3& v) { return &v.x; }

// The polygon whose nearest point is closest in plain distance. Detour's own nearest search
// favours polygons straight below the point, which is not what "nearest" means to callers.
class NearestPolygon : public dtPolyQuery {
 public:
  NearestPolygon(const dtNavMeshQuery& query, glm::vec3 point) : query_(query), point_(point) {}
  // Detour may hand the polygons over in several batches, so the best match so far lives in the
  // members and one object serves one search. Squared distance is enough for comparing.
  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      glm::vec3 closest;
      if (dtStatusFailed(query_.closestPointOnPoly(refs[i], Ptr(point_), &closest.x, nullptr))) continue;
      const glm::vec3 d = closest - point_;
      const float distance = glm::dot(d, d);
      if (distance < best) {
        best = distance;
        ref = refs[i];
        nearest = closest;
      }
    }
  }
  float best = FLT_MAX;
  // Stays 0 when no polygon gave a point, which Locate takes as nothing found.
  dtPolyRef ref = 0;
  glm::vec3 nearest{0.f};

 private:
  const dtNavMeshQuery& query_;
  glm::vec3 point_;
};

// Detour quietly leaves out a link whose end misses the mesh; say which ones and why.
// Returns how many joined the mesh at both ends.
int ReportLinks(const dtNavMesh& mesh, const std::vector<NavOffMeshLink>& links, std::vector<std::string>& warnings) {
  // Indexed like `links`, because BakeWithLinks gives each link its index as user id.
  std::vector<unsigned> ends(links.size(), 0);  // bit 0: start joined, bit 1: end joined
  for (int i = 0; i < mesh.getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh.getTile(i);
    if (!tile->header) continue;
    for (int c = 0; c < tile->header->offMeshConCount; ++c) {
      const dtOffMeshConnection& con = tile->offMeshCons[c];
      if (con.userId >= links.size()) continue;
      const dtPoly& poly = tile->polys[con.poly];
      // The polygon of a connection is linked to the ground polygon at each end it joined, with
      // edge 0 for the start and 1 for the end. Joined at both, it collects 1 | 2 = 3; a value of
      // 1 means that the end found no mesh.
      for (unsigned k = poly.firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
        ends[con.userId] |= 1u << std::min<unsigned>(tile->links[k].edge, 1u);
    }
  }
  int joined = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    if (ends[i] == 3u) {
      ++joined;
      continue;
    }
    const NavOffMeshLink& link = links[i];
    const std::string name = link.component ? fmt::format("OffMeshLink on \"{}\"", link.component->gameObject().path())
                                            : fmt::format("Off-mesh link {}", i);
    const bool start = ends[i] & 1u;
    // When both ends miss, the warning names the start alone.
    const glm::vec3 p = start ? link.end : link.start;
    warnings.push_back(fmt::format("{} does not reach the nav mesh at its {} ({:.2f}, {:.2f}, {:.2f}) within its "
                                   "radius of {} m; agents cannot use it.",
                                   name, start ? "end" : "start", p.x, p.y, p.z, link.radius));
  }
  return joined;
}

}  // namespace

float NavPath::Length() const {
  float length = 0.f;
  for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
  return length;
}

// A polygon needs at least one of the two flags to be searched, so both walkable ground and links
// can be part of a path.
NavMesh::NavMesh() : filter_(std::make_unique<dtQueryFilter>()) {
  filter_->setIncludeFlags(kNavFlagWalk | kNavFlagLink);
  filter_->setExcludeFlags(0);
}

// Defined here because the header only declares dtQueryFilter, and unique_ptr needs the whole type
// to delete it.
NavMesh::~NavMesh() = default;

NavMesh& NavMesh::Of(World& world) {
  if (NavMesh* mesh = world.GetService<NavMesh>()) return *mesh;
  return world.AddService<NavMesh>();
}

NavBakeResult NavMesh::Bake(const NavGeometry& geometry, const NavBakeSettings& settings) {
  return BakeWithLinks(geometry, settings, declaredLinks_);
}

NavBakeResult NavMesh::BakeFromWorld(World& world, const NavBakeSettings& settings) {
  NavMesh& nav = Of(world);
  std::vector<std::string> warnings;
  const NavGeometry geometry =
      NavGeometryCollector::CollectStaticColliders(world, &warnings, static_cast<LayerMask>(settings.layerMask));
  // The declared links come first in the copy, so their index, and with it their id, is the one
  // AddOffMeshLink returned. With two declared, the first scene link gets id 2.
  std::vector<NavOffMeshLink> links = nav.declaredLinks_;
  for (const auto& object : world.objects()) {
    if (object->destroyed() || !object->activeInHierarchy()) continue;
    for (OffMeshLink* component : object->GetComponents<OffMeshLink>()) {
      if (!component->isActiveAndEnabled()) continue;
      NavOffMeshLink link;
      link.start = component->worldStart();
      link.end = component->worldEnd();
      link.radius = component->radius;
      link.bidirectional = component->bidirectional;
      link.component = component;
      links.push_back(std::move(link));
    }
  }
  NavBakeResult result = nav.BakeWithLinks(geometry, settings, std::move(links));
  // With no geometry, the error of the failed bake gives way to one that says what the world
  // lacks.
  if (geometry.empty() && !result)
    result.error = fmt::format("The nav mesh of world \"{}\" has nothing to bake: no enabled, solid collider "
                               "without a Rigidbody is on an active object.", world.name());
  // The link warnings were already logged in BakeWithLinks, so just the collector's are logged
  // here, before both lists are joined.
  for (const std::string& w : warnings) log::Warn("{}", w);
  result.warnings.insert(result.warnings.begin(), warnings.begin(), warnings.end());
  return result;
}

NavBakeResult NavMesh::BakeWithLinks(const NavGeometry& geometry, const NavBakeSettings& settings,
                                     std::vector<NavOffMeshLink> links) {
  NavBakeResult result;
  std::vector<NavLinkInput> inputs;
  inputs.reserve(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    NavOffMeshLink& link = links[i];
    // The id is the position in the list. It travels through Detour as the user id, and
    // FindBakedLink uses it as an index.
    link.id = static_cast<int32_t>(i);
    const bool finite = std::isfinite(link.start.x) && std::isfinite(link.start.y) && std::isfinite(link.start.z) &&
                        std::isfinite(link.end.x) && std::isfinite(link.end.y) && std::isfinite(link.end.z);
    // Written as a negated comparison so that a NaN radius fails too. One bad link stops the bake
    // before anything is built, and the mesh in use stays.
    if (!finite || !(link.radius > 0.f) || !std::isfinite(link.radius)) {
      result.error = link.component
                         ? fmt::format("OffMeshLink on \"{}\" needs finite end points and a radius above 0 "
                                       "(it has {}).", link.component->gameObject().path(), link.radius)
                         : fmt::format("Off-mesh link {} needs finite end points and a radius above 0 (it has {}).", i,
                                       link.radius);
      return result;
    }
    inputs.push_back({link.start, link.end, link.radius, link.bidirectional, static_cast<uint32_t>(i)});
  }

  NavBuildOutput built = NavMeshBuilder::Build(geometry, settings, inputs);
  if (!built.mesh) {
    result.error = std::move(built.error);
    return result;
  }
  DetourQueryPtr query(dtAllocNavMeshQuery());
  if (!query || dtStatusFailed(query->init(built.mesh.get(), kQueryNodes))) {
    result.error = "The nav bake could not set up path queries on the new mesh.";
    return result;
  }
  result.offMeshLinks = ReportLinks(*built.mesh, links, result.warnings);
  for (const std::string& w : result.warnings) log::Warn("{}", w);
  // Only now that everything worked does the new mesh replace the old one.
  query_ = std::move(query);
  // The old query went first, since it points into the old mesh, which is freed here.
  mesh_ = std::move(built.mesh);
  settings_ = settings;
  bakedLinks_ = std::move(links);
  // Has to come after the members above are set: the agents call Locate and plan on the new mesh
  // from inside this call.
  MeshChanged();
  result.ok = true;
  result.tiles = built.tiles;
  result.polygons = built.polygons;
  return result;
}

// The id is the link's place in the declared list, so numbering starts at 0 again after
// ClearOffMeshLinks. FindBakedLink knows the id only after a successful bake.
int32_t NavMesh::AddOffMeshLink(glm::vec3 start, glm::vec3 end, float radius, bool bidirectional) {
  NavOffMeshLink link;
  link.id = static_cast<int32_t>(declaredLinks_.size());
  link.start = start;
  link.end = end;
  link.radius = radius;
  link.bidirectional = bidirectional;
  declaredLinks_.push_back(std::move(link));
  return declaredLinks_.back().id;
}

void NavMesh::ClearOffMeshLinks() { declaredLinks_.clear(); }

const NavOffMeshLink* NavMesh::FindBakedLink(int32_t id) const {
  if (id < 0 || static_cast<size_t>(id) >= bakedLinks_.size()) return nullptr;
  return &bakedLinks_[static_cast<size_t>(id)];
}

// The query is dropped before the mesh it refers to. Declared links and settings stay, so a later
// bake can still use the links.
void NavMesh::Clear() {
  query_.reset();
  mesh_.reset();
  bakedLinks_.clear();
  MeshChanged();
}

void NavMesh::AddAgent(NavMeshAgent& agent) { agents_.push_back(&agent); }
void NavMesh::RemoveAgent(NavMeshAgent& agent) { std::erase(agents_, &agent); }

void NavMesh::MeshChanged() {
  ++version_;
  // Polygon references of the old mesh mean nothing now.
  for (size_t i = 0; i < agents_.size(); ++i) agents_[i]->OnMeshChanged();
}

// `nearest` is written only when a polygon is found. The reference belongs to the current mesh and
// must not be kept past the next MeshChanged.
uint32_t NavMesh::Locate(glm::vec3 point, glm::vec3 halfExtents, glm::vec3& nearest) const {
  if (!query_) return 0;
  NearestPolygon search(*query_, point);
  if (dtStatusFailed(query_->queryPolygons(Ptr(point), Ptr(halfExtents), filter_.get(), &search)) || !search.ref)
    return 0;
  nearest = search.nearest;
  return search.ref;
}

std::optional<glm::vec3> NavMesh::SamplePosition(glm::vec3 point, float maxDistance) const {
  // Turns away NaN as well as negative distances.
  if (!(maxDistance >= 0.f)) return std::nullopt;
  glm::vec3 nearest;
  if (!Locate(point, glm::vec3(maxDistance), nearest)) return std::nullopt;
  // The search area is a box, whose corners lie further out than maxDistance: with 1, a point off
  // by (0.9, 0, 0.9) is inside the box but about 1.27 away.
  if (glm::distance(nearest, point) > maxDistance) return std::nullopt;
  return nearest;
}

NavPath NavMesh::FindPath(glm::vec3 from, glm::vec3 to) const {
  NavPath path;
  glm::vec3 start, end;
  const dtPolyRef startRef = Locate(from, kSnapExtents, start);
  const dtPolyRef endRef = Locate(to, kSnapExtents, end);
  // The path is still Invalid and without corners here, as in the other early returns below.
  if (!startRef || !endRef) return path;

  dtPolyRef polys[kMaxPathPolygons];
  int count = 0;
  const dtStatus status =
      query_->findPath(startRef, endRef, Ptr(start), Ptr(end), filter_.get(), polys, &count, kMaxPathPolygons);
  if (dtStatusFailed(status) || count == 0) return path;
  const bool complete = polys[count - 1] == endRef && !dtStatusDetail(status, DT_PARTIAL_RESULT);
  // The search ended short of the goal, so the path is led to the point of its last polygon
  // nearest to `to`. Leaving `end` on the unreached polygon would put the goal outside the
  // corridor.
  if (!complete) query_->closestPointOnPoly(polys[count - 1], Ptr(to), &end.x, nullptr);

  std::vector<float> corners(static_cast<size_t>(kMaxPathPolygons) * 3);
  int cornerCount = 0;
  // Pulls the polygon corridor tight into corner points, three floats for each in the buffer.
  if (dtStatusFailed(query_->findStraightPath(Ptr(start), Ptr(end), polys, count, corners.data(), nullptr, nullptr,
                                              &cornerCount, kMaxPathPolygons)))
    return path;
  path.corners.reserve(static_cast<size_t>(cornerCount));
  for (int i = 0; i < cornerCount; ++i)
    path.corners.emplace_back(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
  path.status = complete ? NavPathStatus::Complete : NavPathStatus::Partial;
  return path;
}

std::optional<NavHit> NavMesh::Raycast(glm::vec3 from, glm::vec3 to) const {
  glm::vec3 start;
  const dtPolyRef startRef = Locate(from, kSnapExtents, start);
  if (!startRef) return NavHit{from, glm::vec3(0.f), 0.f};
  float t = 0.f;
  glm::vec3 normal(0.f);
  dtPolyRef visited[kMaxPathPolygons];
  int visitedCount = 0;
  if (dtStatusFailed(query_->raycast(startRef, Ptr(start), Ptr(to), filter_.get(), &t, &normal.x, visited,
                                     &visitedCount, kMaxPathPolygons)))
    return NavHit{start, glm::vec3(0.f), 0.f};
  // Detour reports FLT_MAX when the ray reached its end without meeting an edge.
  if (t == FLT_MAX) return std::nullopt;
  NavHit hit;
  // t is the fraction of the way: from (0, 0, 0) towards (10, 0, 0), t = 0.3 gives (3, 0, 0).
  hit.position = start + (to - start) * t;
  // The ray is walked in the horizontal plane, so the height on the line can be off the ground;
  // the last polygon visited supplies the real one.
  if (visitedCount > 0) query_->getPolyHeight(visited[visitedCount - 1], Ptr(hit.position), &hit.position.y);
  hit.normal = normal;
  hit.distance = glm::distance(start, hit.position);
  return hit;
}

}  // namespace bl
