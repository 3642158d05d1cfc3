/*
 * Validates settings and geometry, then fills one BakeInput with triangle areas, bounds, voxel
 * settings, per-tile triangle lists and links. Worker threads take tile numbers from a shared
 * counter and run BuildTile, which only reads that input and hands back a packed Detour tile,
 * nothing, or an error. Once the threads have joined, Build goes through the results in tile
 * order, checks that they fit Detour's references and hands each packed tile to the mesh. A
 * failure at any stage gives an error text and no mesh.
 */
#include "platform/nav/NavMeshBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <fmt/format.h>
#include <glm/glm.hpp>

#include "platform/engine/Cpus.h"

namespace bl {

namespace {

// Recast reports failures through its context; we keep the first error for the bake result.
class RecastLog : public rcContext {
 public:
  // The base is built with logging and timers on; only the log is wanted, so the timers go off
  // again.
  RecastLog() : rcContext(true) { enableTimer(false); }
  std::string firstError;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_ERROR && firstError.empty()) firstError.assign(msg, static_cast<size_t>(len));
  }
};

// One deleter for each kind of Recast object, so that the many early returns in BuildTile release
// whatever exists by then.
struct HeightfieldFree { void operator()(rcHeightfield* p) const { rcFreeHeightField(p); } };
struct CompactFree { void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); } };
struct ContourFree { void operator()(rcContourSet* p) const { rcFreeContourSet(p); } };
struct PolyMeshFree { void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); } };
struct DetailFree { void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); } };
// Packed tiles come from Detour's allocator and must go back through dtFree, also when the mesh
// frees them.
struct DataFree { void operator()(unsigned char* p) const { dtFree(p); } };

// With `data` set the tile has polygons; with `data` and `error` both empty it has no walkable
// surface, which is no failure; a filled `error` ends the whole bake.
struct TileOutput {
  std::unique_ptr<unsigned char, DataFree> data;
  int size = 0;
  int polygons = 0;
  std::string error;
};

// What every tile shares: the soup in Recast's form and which triangles touch which tile.
struct BakeInput {
  // Borrowed from Build's caller; the worker threads read it until they join.
  const NavGeometry* geometry = nullptr;
  std::vector<unsigned char> areas;           // Recast area per triangle
  std::vector<std::vector<int>> tileTriangles;  // triangle numbers per tile, row by row
  // The tile bounds stay unset here; BuildTile fills them in its own copy.
  rcConfig config{};
  glm::vec3 min{0.f}, max{0.f};
  // Side of a tile in metres, without the border.
  float tileWorld = 0.f;
  int tilesX = 0, tilesZ = 0;
  // Off-mesh links in Detour's layout; each tile keeps those that start inside it.
  std::vector<float> linkVerts, linkRadii;
  std::vector<unsigned short> linkFlags;
  std::vector<unsigned char> linkAreas, linkDirs;
  std::vector<unsigned int> linkIds;
};

// The small slack absorbs float noise: a quotient of 9.0000005 gives 9 cells, not 10.
int CellsUp(float metres, float cell) { return static_cast<int>(std::ceil(metres / cell - 1e-3f)); }
// The same slack the other way: 2.9999998 gives 3 cells, not 2.
int CellsDown(float metres, float cell) { return static_cast<int>(std::floor(metres / cell + 1e-3f)); }

// Walkable where flat enough from either side: scene meshes come with either winding.
unsigned char AreaOf(const NavGeometry& g, size_t triangle, float cosSlope) {
  // A triangle with the null area is still voxelised, so it blocks agents instead of leaving a
  // hole they could walk through.
  if (g.areas[triangle] != NavArea::Walkable) return RC_NULL_AREA;
  const glm::vec3& a = g.vertices[g.indices[triangle * 3]];
  const glm::vec3& b = g.vertices[g.indices[triangle * 3 + 1]];
  const glm::vec3& c = g.vertices[g.indices[triangle * 3 + 2]];
  const glm::vec3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  // The cross product of a sliver or a point has next to no length, and the division below needs
  // one.
  if (len <= 1e-12f) return RC_NULL_AREA;
  // The upward share of the unit normal is the cosine of the slope. With a limit of 45 degrees
  // (0.707), a 30 degree ramp gives 0.866 and is walkable, a 60 degree one gives 0.5 and is not.
  return std::fabs(n.y) / len >= cosSlope ? RC_WALKABLE_AREA : RC_NULL_AREA;
}

// Runs the Recast steps for one tile, from voxels over regions and outlines to polygons, and packs
// the result for Detour. Several threads call it at once, so it changes nothing in `in` and keeps
// all its working state local.
TileOutput BuildTile(const BakeInput& in, int tx, int tz) {
  TileOutput out;
  const std::vector<int>& triangles = in.tileTriangles[static_cast<size_t>(tz * in.tilesX + tx)];
  if (triangles.empty()) return out;
  const NavGeometry& g = *in.geometry;

  rcConfig cfg = in.config;
  // The grid reaches past the tile on every side, so that walls and floors just outside shape its
  // edge as they shape the neighbour's. With 64 cells of 0.25 m, a border of 4 and min.x at 0,
  // tile 1 covers 16 to 32 m and voxelises 15 to 33 m, which is 72 cells.
  const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
  cfg.bmin[0] = in.min.x + static_cast<float>(tx) * in.tileWorld - pad;
  // All tiles share one vertical range, so heights are rounded to the same steps on both sides of
  // a tile edge.
  cfg.bmin[1] = in.min.y;
  cfg.bmin[2] = in.min.z + static_cast<float>(tz) * in.tileWorld - pad;
  cfg.bmax[0] = in.min.x + static_cast<float>(tx + 1) * in.tileWorld + pad;
  cfg.bmax[1] = in.max.y;
  cfg.bmax[2] = in.min.z + static_cast<float>(tz + 1) * in.tileWorld + pad;

  // Only the triangle lists are cut down to this tile; the indices still point into the full
  // vertex array. `areas` must stay in step with `indices`, one entry for three.
  std::vector<int> indices;
  std::vector<unsigned char> areas;
  indices.reserve(triangles.size() * 3);
  areas.reserve(triangles.size());
  for (int t : triangles) {
    for (int k = 0; k < 3; ++k) indices.push_back(static_cast<int>(g.indices[static_cast<size_t>(t) * 3 + k]));
    areas.push_back(in.areas[static_cast<size_t>(t)]);
  }

  // One log per tile, so threads share none and the message belongs to the tile that failed.
  RecastLog log;
  auto fail = [&](const char* step) {
    out.error = fmt::format("Nav bake failed in tile ({}, {}) while {}{}{}.", tx, tz, step,
                            log.firstError.empty() ? "" : ": ", log.firstError);
    return std::move(out);
  };

  std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&log, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("creating the voxel grid");
  // The cast relies on glm::vec3 being three packed floats.
  if (!rcRasterizeTriangles(&log, reinterpret_cast<const float*>(g.vertices.data()),
                            static_cast<int>(g.vertices.size()), indices.data(), areas.data(),
                            static_cast<int>(areas.size()), *solid, cfg.walkableClimb))
    return fail("voxelising the triangles");
  // The order matters: this filter makes low steps on walkable ground walkable again, so it would
  // undo the ledge filter if it ran after it. All three must come before the compact grid, which
  // takes over only walkable spans.
  rcFilterLowHangingWalkableObstacles(&log, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&log, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&log, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactFree> compact(rcAllocCompactHeightfield());
  if (!compact || !rcBuildCompactHeightfield(&log, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact))
    return fail("building the compact grid");
  // The compact grid holds its own copy of what is needed; freeing the voxels now keeps memory
  // down while several tiles bake at once.
  solid.reset();
  // Shrinks the surface by the agent's radius, so that paths can treat the agent as a point.
  if (!rcErodeWalkableArea(&log, cfg.walkableRadius, *compact)) return fail("keeping the agent radius off walls");
  // The region split below works on this field and fails without it.
  if (!rcBuildDistanceField(&log, *compact)) return fail("building the distance field");
  // The border size keeps the border cells out of the regions, so the polygons end at the tile's
  // edge instead of overlapping the neighbour's.
  if (!rcBuildRegions(&log, *compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return fail("splitting the surface into regions");

  std::unique_ptr<rcContourSet, ContourFree> contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&log, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return fail("tracing the region outlines");
  // Nothing walkable is left, which is normal for a tile of walls. Going on would turn it into an
  // error, because Detour refuses to pack a tile without vertices.
  if (contours->nconts == 0) return out;

  std::unique_ptr<rcPolyMesh, PolyMeshFree> polys(rcAllocPolyMesh());
  if (!polys || !rcBuildPolyMesh(&log, *contours, cfg.maxVertsPerPoly, *polys)) return fail("building polygons");
  std::unique_ptr<rcPolyMeshDetail, DetailFree> detail(rcAllocPolyMeshDetail());
  if (!detail ||
      !rcBuildPolyMeshDetail(&log, *polys, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
    return fail("building the surface detail");
  if (polys->npolys == 0) return out;
  // Vertex numbers are 16 bits wide and Detour refuses this many; checking here lets the message
  // say what to change.
  if (polys->nverts >= 0xffff) {
    out.error = fmt::format("Nav bake failed in tile ({}, {}): it has {} vertices, more than a tile may hold; "
                            "lower tileSize.", tx, tz, polys->nverts);
    return out;
  }
  // Recast leaves the flags at zero, and a Detour query filter passes only polygons that have one
  // of its flags set, so without this loop no path could use the ground.
  for (int i = 0; i < polys->npolys; ++i) {
    polys->areas[i] = static_cast<unsigned char>(NavPolyArea::Ground);
    polys->flags[i] = kNavFlagWalk;
  }

  dtNavMeshCreateParams params{};
  params.verts = polys->verts;
  params.vertCount = polys->nverts;
  params.polys = polys->polys;
  params.polyAreas = polys->areas;
  params.polyFlags = polys->flags;
  params.polyCount = polys->npolys;
  params.nvp = polys->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  const int linkCount = static_cast<int>(in.linkIds.size());
  // The whole list goes to each tile that gets this far, and Detour picks from it. A link that
  // starts in a tile without polygons is left out, since that tile has returned already.
  if (linkCount > 0) {
    params.offMeshConVerts = in.linkVerts.data();
    params.offMeshConRad = in.linkRadii.data();
    params.offMeshConFlags = in.linkFlags.data();
    params.offMeshConAreas = in.linkAreas.data();
    params.offMeshConDir = in.linkDirs.data();
    params.offMeshConUserID = in.linkIds.data();
    params.offMeshConCount = linkCount;
  }
  // Converted back from whole cells, so Detour gets the sizes the bake really used: 1.8 m at a
  // cell height of 0.25 m became 8 cells and is passed on as 2 m.
  params.walkableHeight = static_cast<float>(cfg.walkableHeight) * cfg.ch;
  params.walkableRadius = static_cast<float>(cfg.walkableRadius) * cfg.cs;
  params.walkableClimb = static_cast<float>(cfg.walkableClimb) * cfg.ch;
  params.tileX = tx;
  // Detour's tile y runs along the world's z.
  params.tileY = tz;
  params.tileLayer = 0;
  // The bounds of the polygon mesh already leave out the border, unlike those in `cfg`.
  rcVcopy(params.bmin, polys->bmin);
  rcVcopy(params.bmax, polys->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) {
    out.error = fmt::format("Nav bake failed in tile ({}, {}) while packing its polygons for Detour.", tx, tz);
    return out;
  }
  // From here the block is freed with `out` unless Build hands it to the mesh.
  out.data.reset(data);
  out.size = size;
  // Read from the packed header because Detour stores each link it kept as one more polygon, and
  // those need reference numbers too.
  out.polygons = reinterpret_cast<const dtMeshHeader*>(data)->polyCount;
  return out;
}

// The fewest bits that can number `count` things: 1 needs 0, 5 needs 3, 8 needs 3 and 9 needs 4.
int BitsFor(int count) {
  int bits = 0;
  while ((1 << bits) < count) ++bits;
  return bits;
}

}  // namespace

NavBuildOutput NavMeshBuilder::Build(const NavGeometry& geometry, const NavBakeSettings& s,
                                     std::span<const NavLinkInput> links) {
  NavBuildOutput result;
  // The code below divides by the cell sizes and follows the indices without checks of its own, so
  // bad input has to stop here.
  if (std::string e = s.Validate(); !e.empty()) {
    result.error = std::move(e);
    return result;
  }
  if (std::string e = geometry.Validate(); !e.empty()) {
    result.error = std::move(e);
    return result;
  }

  BakeInput in;
  in.geometry = &geometry;
  const size_t triangleCount = geometry.triangleCount();
  const float cosSlope = std::cos(glm::radians(s.maxSlope));
  in.areas.resize(triangleCount);
  for (size_t t = 0; t < triangleCount; ++t) in.areas[t] = AreaOf(geometry, t, cosSlope);

  // The bounds start inside out, so the first vertex sets both. Going through the indices leaves
  // out vertices that no triangle uses.
  in.min = glm::vec3(std::numeric_limits<float>::max());
  in.max = glm::vec3(std::numeric_limits<float>::lowest());
  for (uint32_t i : geometry.indices) {
    in.min = glm::min(in.min, geometry.vertices[i]);
    in.max = glm::max(in.max, geometry.vertices[i]);
  }
  // Room above the highest floor for the agent to stand in.
  in.max.y += s.agentHeight;

  rcConfig& cfg = in.config;
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlope;
  // Height rounds up and climb rounds down, so neither lets an agent through where the settings
  // would not. Recast needs at least 3 cells of height.
  cfg.walkableHeight = std::max(3, CellsUp(s.agentHeight, s.cellHeight));
  cfg.walkableClimb = CellsDown(s.maxClimb, s.cellHeight);
  // Rounded down: voxelising widens walls by up to a cell, so the clearance left lies between
  // the rounded radius and one cell more, which brackets the real one.
  cfg.walkableRadius = CellsDown(s.agentRadius, s.cellSize);
  cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / s.cellSize);
  cfg.maxSimplificationError = s.maxSimplificationError;
  // Square metres become a count of cells: 2 square metres at 0.25 m cells are 32.
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (s.cellSize * s.cellSize));
  cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (s.cellSize * s.cellSize));
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = s.tileSize;
  // Erosion reaches in from the grid's edge by the radius; the three extra cells keep that and the
  // region split away from the tile itself.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.width;
  // Recast takes either 0, which turns height sampling inside polygons off, or at least 0.9 of a
  // cell.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f * s.cellSize ? 0.f : s.detailSampleDistance;
  cfg.detailSampleMaxError = s.detailSampleMaxError;

  const float tall = in.max.y - in.min.y;
  // Recast keeps span heights in a few bits and clamps what lies above, which would press high
  // floors together.
  if (tall / s.cellHeight >= static_cast<float>(RC_SPAN_MAX_HEIGHT)) {
    result.error = fmt::format("The nav geometry is {:.1f} m tall, more than {} cells of cellHeight {} m; "
                               "raise cellHeight.", tall, RC_SPAN_MAX_HEIGHT, s.cellHeight);
    return result;
  }
  in.tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
  // Part tiles count as whole ones: 40 m at 16 m a tile gives 3. At least one is kept for geometry
  // with no extent along an axis.
  const double tilesX = std::max(1.0, std::ceil(static_cast<double>(in.max.x - in.min.x) / in.tileWorld));
  const double tilesZ = std::max(1.0, std::ceil(static_cast<double>(in.max.z - in.min.z) / in.tileWorld));
  constexpr double kMaxTiles = 1 << 16;
  // Compared as doubles, before the casts below, because a huge span would not fit an int.
  if (tilesX * tilesZ > kMaxTiles) {
    result.error = fmt::format("The nav geometry spans {:.0f} m by {:.0f} m, which needs {:.0f} tiles of {} cells "
                               "at cellSize {} m; the most is {:.0f}. Raise tileSize or cellSize.",
                               in.max.x - in.min.x, in.max.z - in.min.z, tilesX * tilesZ, s.tileSize, s.cellSize,
                               kMaxTiles);
    return result;
  }
  in.tilesX = static_cast<int>(tilesX);
  in.tilesZ = static_cast<int>(tilesZ);

  // Each triangle goes to every tile whose grid, border included, it overlaps.
  in.tileTriangles.resize(static_cast<size_t>(in.tilesX * in.tilesZ));
  // Must equal the pad in BuildTile, or a tile would miss triangles that its border voxelises.
  const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
  // The clamp catches padding that reaches outside the grid, and points right on the far edge: 48
  // m at 16 m a tile gives 3, which becomes 2 when there are 3 tiles.
  auto tileOf = [&](float v, float origin, int count) {
    return std::clamp(static_cast<int>(std::floor((v - origin) / in.tileWorld)), 0, count - 1);
  };
  for (size_t t = 0; t < triangleCount; ++t) {
    glm::vec3 lo = geometry.vertices[geometry.indices[t * 3]], hi = lo;
    for (int k = 1; k < 3; ++k) {
      lo = glm::min(lo, geometry.vertices[geometry.indices[t * 3 + k]]);
      hi = glm::max(hi, geometry.vertices[geometry.indices[t * 3 + k]]);
    }
    // With a pad of 1 m and 16 m tiles, a triangle from 15.5 to 15.8 m spreads to 14.5 and 16.8 m
    // and so goes to tiles 0 and 1.
    const int x0 = tileOf(lo.x - pad, in.min.x, in.tilesX), x1 = tileOf(hi.x + pad, in.min.x, in.tilesX);
    const int z0 = tileOf(lo.z - pad, in.min.z, in.tilesZ), z1 = tileOf(hi.z + pad, in.min.z, in.tilesZ);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x)
        in.tileTriangles[static_cast<size_t>(z * in.tilesX + x)].push_back(static_cast<int>(t));
  }

  // Parallel arrays: entry i of each belongs to link i, which has six floats in `linkVerts`.
  for (const NavLinkInput& link : links) {
    in.linkVerts.insert(in.linkVerts.end(),
                        {link.start.x, link.start.y, link.start.z, link.end.x, link.end.y, link.end.z});
    in.linkRadii.push_back(link.radius);
    in.linkFlags.push_back(kNavFlagLink);
    in.linkAreas.push_back(static_cast<unsigned char>(NavPolyArea::Link));
    in.linkDirs.push_back(link.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
    in.linkIds.push_back(link.userId);
  }

  const int tileCount = in.tilesX * in.tilesZ;
  // One slot per tile, made before the threads start, so each thread writes its own slots without
  // a lock and the results stay in tile order.
  std::vector<TileOutput> tiles(static_cast<size_t>(tileCount));
  std::atomic<int> next{0};
  auto work = [&] {
    // Each fetch gives a number to one thread only. Numbers run row by row: with 3 tiles across, 7
    // is tile (1, 2).
    for (int i = next++; i < tileCount; i = next++) {
      // An exception that left a thread would end the process; here it becomes the tile's error.
      try {
        tiles[static_cast<size_t>(i)] = BuildTile(in, i % in.tilesX, i / in.tilesX);
      } catch (const std::exception& e) {
        tiles[static_cast<size_t>(i)].error = fmt::format("Nav bake failed in tile ({}, {}): {}.", i % in.tilesX,
                                                          i / in.tilesX, e.what());
      }
    }
  };
  const int threads = std::max(1, std::min({UsableCpuCount(), 16, tileCount}));
  if (threads == 1) {
    work();
  } else {
    // The threads join when `pool` goes out of scope, so all slots are filled before they are read
    // below.
    std::vector<std::jthread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  }

  int used = 0, mostPolygons = 0;
  // Takes the first error in tile order, not in time, so the message does not depend on the
  // threads.
  for (const TileOutput& t : tiles) {
    if (!t.error.empty()) {
      result.error = t.error;
      return result;
    }
    if (t.data) {
      ++used;
      mostPolygons = std::max(mostPolygons, t.polygons);
      result.polygons += t.polygons;
    }
  }
  if (used == 0) {
    result.error = fmt::format("The nav bake found no walkable surface: nothing in the geometry is flat and open "
                               "enough for an agent {} m wide and {} m tall.", s.agentRadius * 2.f, s.agentHeight);
    result.polygons = 0;
    return result;
  }
  // Detour packs tile, polygon and a reuse counter into 32-bit references.
  const int tileBits = BitsFor(used), polyBits = BitsFor(mostPolygons);
  // Detour wants at least 10 bits for the counter. 300 tiles take 9 bits and 2000 polygons take
  // 11, which leaves 12.
  if (32 - tileBits - polyBits < 10) {
    result.error = fmt::format("The nav mesh needs {} tiles of up to {} polygons, too many for Detour's references; "
                               "raise cellSize or tileSize.", used, mostPolygons);
    result.polygons = 0;
    return result;
  }

  DetourMeshPtr mesh(dtAllocNavMesh());
  dtNavMeshParams params{};
  // The same corner and tile size that BuildTile used; otherwise Detour would look for a point in
  // the wrong tile.
  params.orig[0] = in.min.x;
  params.orig[1] = in.min.y;
  params.orig[2] = in.min.z;
  params.tileWidth = in.tileWorld;
  params.tileHeight = in.tileWorld;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  if (!mesh || dtStatusFailed(mesh->init(&params))) {
    result.error = "The nav bake could not set up the Detour mesh.";
    result.polygons = 0;
    return result;
  }
  for (TileOutput& t : tiles) {
    if (!t.data) continue;
    // The flag makes the mesh free the block later. When adding fails it does not take the block,
    // so `t.data` lets go only after success.
    if (dtStatusFailed(mesh->addTile(t.data.get(), t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
      result.error = "The nav bake could not add a tile to the Detour mesh.";
      result.polygons = 0;
      return result;
    }
    t.data.release();  // the mesh owns it now
  }
  result.mesh = std::move(mesh);
  result.tiles = used;
  return result;
}

}  // namespace bl
