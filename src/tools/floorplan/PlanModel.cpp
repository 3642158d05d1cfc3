/*
 * Reduces a 3D world to the flat shapes of a plan. Collect first asks the managers which objects
 * they list, then walks the world once, turning box colliders into footprints with a height range,
 * links into pairs of points, and listed or empty objects into markers. Height is dropped
 * throughout: a 2D point holds world x and z. AddNavMesh is a separate step that adds polygons to
 * a model without changing its bounds.
 */
#include "tools/floorplan/PlanModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <DetourNavMesh.h>
#include <glm/mat4x4.hpp>

#include "core/GameManager.h"
#include "core/PlayerSpawner.h"
#include "core/SpawnManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/OffMeshLink.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

namespace bl::floorplan {

namespace {

// Positive when b lies to the left of the line from o to a. Its size is the distance of b from
// that line times the length of o to a, which minWidth relies on.
float Cross(glm::vec2 o, glm::vec2 a, glm::vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Monotone chain; drops repeated and collinear points.
std::vector<glm::vec2> ConvexHull(std::vector<glm::vec2> p) {
  // The chain needs the points ordered by x and then y. The first loop below builds the lower side
  // and the second comes back along the upper one.
  std::sort(p.begin(), p.end(), [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (p.size() < 3) return p;
  std::vector<glm::vec2> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p[i]) <= 1e-9f) --k;
    hull[k++] = p[i];
  }
  // t keeps the second pass from removing points of the finished lower side.
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 1e-9f) --k;
    hull[k++] = p[i - 1];
  }
  // The walk ends on the point it began with, so the last entry is dropped. An upright box's eight
  // corners fall in pairs and leave four points.
  hull.resize(k - 1);
  return hull;
}

glm::vec2 Ground(glm::vec3 v) { return {v.x, v.z}; }

MarkerKind KindByName(const std::string& name) {
  auto starts = [&](std::string_view prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("Room_")) return MarkerKind::Room;
  if (starts("Doorway_")) return MarkerKind::Doorway;
  if (starts("HostageSpot")) return MarkerKind::Hostage;
  return MarkerKind::Other;
}

struct Listed {
  MarkerKind kind;
  int index;
};

// The objects the level's managers name, by what they are for.
std::map<const SceneObject*, Listed> ListedObjects(const World& world) {
  std::map<const SceneObject*, Listed> listed;
  auto add = [&](const std::vector<Ref<SceneObject>>& list, MarkerKind kind) {
    // Empty slots are skipped but still counted, so an index matches the manager's own list.
    // emplace does not overwrite, so an object listed twice keeps the kind it was given first.
    for (size_t i = 0; i < list.size(); ++i)
      if (const SceneObject* o = list[i].get()) listed.emplace(o, Listed{kind, static_cast<int>(i)});
  };
  for (const auto& object : world.objects()) {
    if (object->destroyed()) continue;
    if (auto* s = object->GetComponent<PlayerSpawner>()) add(s->spawnPoints, MarkerKind::PlayerSpawn);
    if (auto* s = object->GetComponent<SpawnManager>()) add(s->spawnPoints, MarkerKind::ManagerSpawn);
    if (auto* g = object->GetComponent<GameManager>()) {
      add(g->traps, MarkerKind::Trap);
      add(g->bombTransforms, MarkerKind::BombSpot);
      add(g->enemies, MarkerKind::Hostile);
      add(g->hostileHostage, MarkerKind::HostileHostage);
    }
  }
  return listed;
}

}  // namespace

float PlanBox::minWidth() const {
  // For a convex polygon the narrowest extent is across one of its edges.
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < footprint.size(); ++i) {
    glm::vec2 a = footprint[i], b = footprint[(i + 1) % footprint.size()];
    glm::vec2 edge = b - a;
    const float len = std::hypot(edge.x, edge.y);
    // Coinciding points give no direction to measure across and would divide by almost zero.
    if (len < 1e-6f) continue;
    float widest = 0.f;
    // For a 4 m by 0.1 m box the long edges give 0.1 and the short ones 4, so the result is 0.1.
    for (glm::vec2 p : footprint) widest = std::max(widest, std::fabs(Cross(a, b, p)) / len);
    best = std::min(best, widest);
  }
  return std::isfinite(best) ? best : 0.f;
}

void PlanBounds::Add(glm::vec2 p) {
  // The first point sets both corners, so the starting values of min and max do not stretch the
  // bounds.
  if (empty) {
    min = max = p;
    empty = false;
    return;
  }
  min = glm::min(min, p);
  max = glm::max(max, p);
}

PlanModel PlanModel::Collect(const World& world) {
  PlanModel model;
  const auto listed = ListedObjects(world);
  float lowestGround = std::numeric_limits<float>::infinity();
  for (const auto& object : world.objects()) {
    if (object->destroyed()) continue;
    const Transform& t = object->transform();
    // The plan is the level's standing geometry, as the nav bake sees it: no trigger volumes,
    // nothing that moves with a body (a hostile's hit zones, the boxes his cuffs hang on).
    bool moves = false;
    // A Rigidbody on the object or on any ancestor rules its boxes out; the object can still
    // become a marker.
    for (const SceneObject* o = object.get(); o && !moves; o = o->parent()) moves = o->GetComponent<Rigidbody>();
    for (BoxCollider* box : object->GetComponents<BoxCollider>()) {
      if (moves || box->isTrigger) continue;
      PlanBox plan;
      plan.path = object->path();
      plan.layer = world.layers().LayerToName(object->layer());
      // Boxes that are switched off stay in the model, marked as not live, and still widen the
      // bounds.
      plan.live = object->activeInHierarchy() && box->enabled();
      const glm::mat4& m = t.localToWorldMatrix();
      std::vector<glm::vec2> corners;
      plan.bottom = std::numeric_limits<float>::infinity();
      plan.top = -plan.bottom;
      // Bits 0, 1 and 2 of i choose the side on x, y and z: i = 5 gives (0.5, -0.5, 0.5). All
      // eight corners are needed because a rotated box can have its extremes at any of them.
      for (int i = 0; i < 8; ++i) {
        const glm::vec3 sign((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        const glm::vec3 w = glm::vec3(m * glm::vec4(box->center + sign * box->size, 1.f));
        corners.push_back(Ground(w));
        plan.bottom = std::min(plan.bottom, w.y);
        plan.top = std::max(plan.top, w.y);
      }
      plan.footprint = ConvexHull(std::move(corners));
      for (glm::vec2 p : plan.footprint) model.bounds.Add(p);
      // The lowest top counts: a yard at 0 and a floor at 0.15 give a ground level of 0.
      if (plan.live && plan.layer == "Ground") lowestGround = std::min(lowestGround, plan.top);
      model.boxes.push_back(std::move(plan));
    }
    if (auto* link = object->GetComponent<OffMeshLink>(); link && object->activeInHierarchy() && link->enabled())
      model.links.push_back({Ground(link->worldStart()), Ground(link->worldEnd())});

    auto found = listed.find(object.get());
    // An object with no components and no children is taken as a marker placed by hand.
    const bool empty = object->components().empty() && t.childCount() == 0;
    if (found == listed.end() && !empty) continue;
    PlanMarker marker;
    marker.name = object->name();
    // A manager's list outranks the name.
    marker.kind = found != listed.end() ? found->second.kind : KindByName(marker.name);
    marker.index = found != listed.end() ? found->second.index : -1;
    marker.position = Ground(t.position());
    glm::vec2 forward = Ground(t.forward());
    const float len = std::hypot(forward.x, forward.y);
    // An object facing straight up or down has no heading on the plan, so it gets +z.
    marker.forward = len > 1e-4f ? forward / len : glm::vec2(0.f, 1.f);
    model.bounds.Add(marker.position);
    model.markers.push_back(std::move(marker));
  }
  // Without live ground the model keeps its default level.
  if (std::isfinite(lowestGround)) model.groundLevel = lowestGround;
  return model;
}

void PlanModel::AddNavMesh(const NavMesh& mesh) {
  const dtNavMesh* detour = mesh.detourMesh();
  if (!detour) return;
  for (int i = 0; i < detour->getMaxTiles(); ++i) {
    const dtMeshTile* tile = detour->getTile(i);
    // Tile slots not in use have no header.
    if (!tile || !tile->header) continue;
    for (int p = 0; p < tile->header->polyCount; ++p) {
      const dtPoly& poly = tile->polys[p];
      // These stand for links between places, not for walkable surface.
      if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
      std::vector<glm::vec2> outline;
      for (int v = 0; v < poly.vertCount; ++v) {
        // Vertices are packed as x, y, z, so vertex 7 starts at float 21; at[1], the height, is
        // left out.
        const float* at = &tile->verts[poly.verts[v] * 3];
        outline.push_back({at[0], at[2]});
      }
      navPolygons.push_back(std::move(outline));
    }
  }
}

}  // namespace bl::floorplan
