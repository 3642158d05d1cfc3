/*
 * Bakes small triangle scenes into a world's nav mesh and checks what path, sample and raycast
 * queries answer, how declared links join floors, and how a bake reports bad input. A test builds
 * a NavGeometry with the scene helpers, bakes it, then queries the mesh, so a query sees the last
 * bake that succeeded. Links are declared on the mesh before the bake that has to include them.
 * The fixtures give a test its own world, while tests that loop over cases either rebake one mesh
 * or make a new world per case.
 */
#include <cmath>

#include "NavScenes.h"

namespace bl::test {
namespace {

// True when the segment a-b passes through the box (on the xz plane), checked at 1 cm steps.
bool CrossesBox2D(glm::vec3 a, glm::vec3 b, glm::vec3 min, glm::vec3 max) {
  // A 10 m segment gets 1000 steps. The minimum of 1 keeps a segment of no length from dividing by
  // zero below.
  const int steps = std::max(1, static_cast<int>(glm::distance(a, b) / 0.01f));
  for (int i = 0; i <= steps; ++i) {
    const glm::vec3 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps));
    // The comparisons are strict, so a path that only touches a face of the box does not count as
    // crossing it. Height is ignored.
    if (p.x > min.x && p.x < max.x && p.z > min.z && p.z < max.z) return true;
  }
  return false;
}

class NavMeshQueries : public ::testing::Test {
 protected:
  World world;
  // Bound to the world above, so it has to stay declared after it: members are initialised in
  // order of declaration.
  NavMesh& nav = NavMesh::Of(world);
};

TEST_F(NavMeshQueries, PathGoesAroundAnObstacle) {
  NavGeometry g = OpenFloor();
  AddWallAlongX(g, -4.f, 4.f);
  Bake(nav, g);

  const NavPath path = nav.FindPath({0.f, 0.f, -5.f}, {0.f, 0.f, 5.f});
  ASSERT_EQ(path.status, NavPathStatus::Complete);
  ASSERT_GE(path.corners.size(), 4u);  // start, round both wall corners, end
  // Checks pairs of neighbouring corners, hence the start at 1. Corners that lie clear of the wall
  // prove nothing about the segment between them.
  for (size_t i = 1; i < path.corners.size(); ++i)
    EXPECT_FALSE(CrossesBox2D(path.corners[i - 1], path.corners[i], {-4.f, 0.f, -0.5f}, {4.f, 2.5f, 0.5f}))
        << "segment " << i << " goes through the wall";
  // Round a wall end 4.35 m to the side, 0.5 m deep: 2 * sqrt(4.35^2 + 4.5^2) + 1 ~= 13.5 m.
  EXPECT_GT(path.Length(), 13.f);
  // The upper bound rejects a route that gets round the wall but wanders; the lower one rejects a
  // short cut, as the straight line would be only 10 m.
  EXPECT_LT(path.Length(), 14.5f);
  EXPECT_NEAR(path.corners.back().z, 5.f, 0.05f);
}

TEST_F(NavMeshQueries, NoPathIntoAWalledOffRoom) {
  NavGeometry g = OpenFloor();
  AddBlock(g, {2.f, 0.f, 2.f}, {8.f, 2.5f, 2.3f});  // four walls round x, z in [2.3, 7.7]
  AddBlock(g, {2.f, 0.f, 7.7f}, {8.f, 2.5f, 8.f});
  AddBlock(g, {2.f, 0.f, 2.f}, {2.3f, 2.5f, 8.f});
  AddBlock(g, {7.7f, 0.f, 2.f}, {8.f, 2.5f, 8.f});
  Bake(nav, g);

  const glm::vec3 inside(5.f, 0.f, 5.f);
  // Without this check a Partial result could simply mean that the goal has no mesh under it, and
  // the test would pass for the wrong reason.
  ASSERT_TRUE(nav.SamplePosition(inside, 0.1f)) << "the room's floor is on the mesh, only cut off";
  const NavPath path = nav.FindPath({-5.f, 0.f, -5.f}, inside);
  // Partial still comes with corners: the path leads to somewhere reachable, which must lie
  // outside the room.
  EXPECT_EQ(path.status, NavPathStatus::Partial);
  ASSERT_FALSE(path.corners.empty());
  const glm::vec3 end = path.corners.back();
  EXPECT_FALSE(end.x > 2.f && end.x < 8.f && end.z > 2.f && end.z < 8.f) << "the path ends inside the room";
  // The room is cut off but is connected within itself, so a path that starts and ends in it
  // completes.
  EXPECT_EQ(nav.FindPath(inside, {6.f, 0.f, 6.f}).status, NavPathStatus::Complete);
}

// 0.9 m doorways must stay open wherever they fall on the voxel grid; a 0.6 m gap is too narrow
// for a 0.35 m radius.
TEST_F(NavMeshQueries, DoorwaysOpenForAgentsThatFit) {
  struct Case {
    float gap;
    float offset;  // of the doorway against the 10 cm grid
    bool passable;
  };
  // The radius takes 0.35 m from both sides: 0.9 - 0.7 leaves 0.2 m to walk in, 0.6 - 0.7 leaves
  // nothing. The offsets move the doorway by parts of a cell, since rounding to the grid could
  // otherwise eat that 0.2 m at some positions only.
  const Case cases[] = {{0.9f, 0.f, true},   {0.9f, 0.025f, true}, {0.9f, 0.05f, true},
                        {0.9f, 0.075f, true}, {0.9f, 0.0333f, true}, {0.6f, 0.f, false},
                        {0.6f, 0.05f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " at offset " << c.offset);
    NavGeometry g = OpenFloor();
    // The wall spans the whole 20 m floor, so the gap is the only way across and a Complete path
    // must have used it.
    AddWallAlongX(g, -10.f, 10.f, 1.f + c.offset, c.gap);
    Bake(nav, g);
    // For offset 0.05 and gap 0.9 this is 1.05 + 0.45 = 1.5, the centre of the opening.
    const float middle = 1.f + c.offset + c.gap * 0.5f;
    const NavPath path = nav.FindPath({middle, 0.f, -3.f}, {middle, 0.f, 3.f});
    EXPECT_EQ(path.status == NavPathStatus::Complete, c.passable);
    if (c.passable) {
      // Start and goal face each other through the doorway, 6 m apart, so only 10 cm of detour is
      // allowed.
      EXPECT_LT(path.Length(), 6.1f);
    }
  }
}

TEST_F(NavMeshQueries, SamplePositionFindsTheNearestPointWithinRange) {
  Bake(nav, OpenFloor());
  struct Case {
    glm::vec3 point;
    float maxDistance;
    std::optional<glm::vec3> expected;
  };
  // The mesh stops 0.3 m (the rounded radius) inside the floor's edge at x = 10.
  const Case cases[] = {
      {{1.f, 0.f, 2.f}, 0.5f, glm::vec3(1.f, 0.f, 2.f)},
      {{1.f, 0.8f, 2.f}, 1.f, glm::vec3(1.f, 0.f, 2.f)},
      {{1.f, 0.8f, 2.f}, 0.5f, std::nullopt},
      {{11.f, 0.f, 2.f}, 2.f, glm::vec3(9.7f, 0.f, 2.f)},
      {{11.f, 0.f, 2.f}, 1.f, std::nullopt},
      {{30.f, 0.f, 0.f}, 5.f, std::nullopt},
  };
  // The ranges sit on both sides of the real distance: the point 0.8 m up is found within 1 m but
  // not 0.5 m, and x = 11 is 1.3 m from the mesh edge at 9.7, found within 2 m but not 1 m.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from (" << c.point.x << ", " << c.point.y << ", " << c.point.z
                                    << ") within " << c.maxDistance);
    const std::optional<glm::vec3> found = nav.SamplePosition(c.point, c.maxDistance);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    // The assertion above made both sides agree, so an empty result here is the expected one and
    // there is no point to compare.
    if (!found) continue;
    // x gets the widest tolerance, about one 10 cm cell, because the case beyond the floor lands
    // on the mesh edge, whose place depends on the grid.
    EXPECT_NEAR(found->x, c.expected->x, 0.11f);
    EXPECT_NEAR(found->y, c.expected->y, 0.06f);
    EXPECT_NEAR(found->z, c.expected->z, 0.01f);
  }
}

TEST_F(NavMeshQueries, RaycastStopsAtTheMeshEdgeInFrontOfAWall) {
  NavGeometry g = OpenFloor();
  AddWallAlongX(g, -4.f, 4.f);
  Bake(nav, g);

  const std::optional<NavHit> hit = nav.Raycast({0.f, 0.f, -5.f}, {0.f, 0.f, 5.f});
  ASSERT_TRUE(hit);
  // The ray meets the mesh edge, not the wall: the face at z = -0.5 moved out by the 0.35 m radius
  // gives -0.85, which is 4.15 m from the start at -5. The normal points back towards the start.
  EXPECT_NEAR(hit->position.z, -0.5f - 0.35f, 0.1f);
  EXPECT_NEAR(hit->distance, 4.15f, 0.1f);
  EXPECT_NEAR(hit->normal.z, -1.f, 0.01f);
  // At x = 5 the ray clears the wall's end at 4 plus the radius, 4.35. No hit is an empty
  // optional.
  EXPECT_FALSE(nav.Raycast({5.f, 0.f, -5.f}, {5.f, 0.f, 5.f})) << "beside the wall the way is clear";
}

TEST_F(NavMeshQueries, QueriesBeforeABakeFindNothing) {
  EXPECT_FALSE(nav.isBaked());
  EXPECT_FALSE(nav.SamplePosition({0.f, 0.f, 0.f}, 10.f));
  // Invalid is distinct from Partial, which the other tests expect when a mesh exists but the goal
  // cannot be reached.
  EXPECT_EQ(nav.FindPath({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}).status, NavPathStatus::Invalid);
}

// Two floors 2 m apart in height and 1.5 m apart across, joined only by declared links.
class NavMeshLinks : public NavMeshQueries {
 protected:
  // The lower floor ends at x = 0 with its top at 0, the upper one starts at x = 1.5 with its top
  // at 2.
  NavGeometry TwoFloors() {
    NavGeometry g;
    AddFloor(g, -6.f, 0.f, -3.f, 3.f, 0.f);
    AddFloor(g, 1.5f, 7.5f, -3.f, 3.f, 2.f);
    return g;
  }
  // Both points stand 0.4 m in from their floor's edge, just more than the radius that the mesh
  // keeps clear, so that a link between them finds mesh at both ends.
  const glm::vec3 low{-0.4f, 0.f, 0.f};  // on the lower floor's mesh, near its edge
  const glm::vec3 high{1.9f, 2.f, 0.f};
};

TEST_F(NavMeshLinks, ALinkJoinsSeparateFloors) {
  Bake(nav, TwoFloors());
  // The baseline: without a link the floors are separate, so the Complete path further down can
  // only come from the link.
  EXPECT_EQ(nav.FindPath({-3.f, 0.f, 0.f}, {4.f, 2.f, 0.f}).status, NavPathStatus::Partial);

  const int32_t id = nav.AddOffMeshLink(low, high, 0.3f, true);
  // Calls the mesh directly instead of the Bake helper, because the helper keeps the result to
  // itself and the link count is needed here.
  const NavBakeResult result = nav.Bake(TwoFloors());
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.offMeshLinks, 1);
  ASSERT_NE(nav.FindBakedLink(id), nullptr);

  const NavPath up = nav.FindPath({-3.f, 0.f, 0.f}, {4.f, 2.f, 0.f});
  ASSERT_EQ(up.status, NavPathStatus::Complete);
  // Link ends may be shifted slightly by the mesh, so corners are matched within 10 cm and not
  // exactly.
  const auto near = [](glm::vec3 a, glm::vec3 b) { return glm::distance(a, b) < 0.1f; };
  EXPECT_TRUE(std::any_of(up.corners.begin(), up.corners.end(), [&](glm::vec3 c) { return near(c, low); }));
  EXPECT_TRUE(std::any_of(up.corners.begin(), up.corners.end(), [&](glm::vec3 c) { return near(c, high); }));
  EXPECT_EQ(nav.FindPath({4.f, 2.f, 0.f}, {-3.f, 0.f, 0.f}).status, NavPathStatus::Complete) << "both ways";

  // Clearing the links and baking again must bring the separation back; a link left over from the
  // earlier bake would keep the path Complete.
  nav.ClearOffMeshLinks();
  Bake(nav, TwoFloors());
  EXPECT_EQ(nav.FindPath({-3.f, 0.f, 0.f}, {4.f, 2.f, 0.f}).status, NavPathStatus::Partial);
}

TEST_F(NavMeshLinks, AOneWayLinkIsOnlyTakenForwards) {
  // Start is the upper point and end the lower, and the last argument turns off the way back.
  nav.AddOffMeshLink(high, low, 0.3f, false);  // a drop
  Bake(nav, TwoFloors());
  EXPECT_EQ(nav.FindPath({4.f, 2.f, 0.f}, {-3.f, 0.f, 0.f}).status, NavPathStatus::Complete);
  EXPECT_EQ(nav.FindPath({-3.f, 0.f, 0.f}, {4.f, 2.f, 0.f}).status, NavPathStatus::Partial);
}

TEST_F(NavMeshLinks, ALinkThatMissesTheMeshIsReported) {
  // Halfway across the gap and halfway up, so neither floor is within the link's 0.3 m radius.
  const glm::vec3 inTheAir(0.75f, 1.f, 0.f);
  struct Case {
    glm::vec3 start, end;
    const char* says;
  };
  for (const Case& c : {Case{low, inTheAir, "at its end (0.75, 1.00, 0.00)"},
                        Case{inTheAir, high, "at its start (0.75, 1.00, 0.00)"}}) {
    SCOPED_TRACE(c.says);
    // The same mesh serves both cases, so the links of the previous one have to go or the counts
    // below would be off.
    nav.ClearOffMeshLinks();
    // A good link comes first. It must survive its bad neighbour, and it makes the bad one number
    // 1 in the warning.
    nav.AddOffMeshLink(low, high, 0.3f);
    nav.AddOffMeshLink(c.start, c.end, 0.3f);
    const NavBakeResult result = nav.Bake(TwoFloors());
    // A link that misses the mesh costs only itself: the bake succeeds, counts the one good link
    // and adds one warning.
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.offMeshLinks, 1);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_THAT(result.warnings[0], testing::HasSubstr("Off-mesh link 1 does not reach the nav mesh"));
    EXPECT_THAT(result.warnings[0], testing::HasSubstr(c.says));
  }
}

// Bad input gets a sentence saying what is wrong, and the mesh already in use stays.
TEST(NavMeshBake, FailuresExplainThemselvesAndKeepTheMeshInUse) {
  World world;
  NavMesh& nav = NavMesh::Of(world);
  Bake(nav, OpenFloor());
  // Compared after all the failures: the same version means that none of them replaced the mesh.
  const uint64_t version = nav.version();

  NavGeometry badIndex = OpenFloor();
  badIndex.indices.back() = 9999;
  NavGeometry badArea = OpenFloor();
  badArea.areas.pop_back();
  NavGeometry notFinite = OpenFloor();
  notFinite.vertices[0].y = std::nanf("");
  NavGeometry onlySteep;
  // The triangle stands upright in the plane z = 0, so its input is valid but no slope limit lets
  // an agent walk on it.
  onlySteep.AddTriangle({0.f, 0.f, 0.f}, {0.f, 5.f, 0.f}, {5.f, 0.f, 0.f});
  NavGeometry notWalkable;
  AddFloor(notWalkable, -5.f, 5.f, -5.f, 5.f);
  std::fill(notWalkable.areas.begin(), notWalkable.areas.end(), NavArea::NotWalkable);
  NavBakeSettings zeroCell;
  zeroCell.cellSize = 0.f;
  NavBakeSettings negativeRadius;
  negativeRadius.agentRadius = -1.f;
  NavBakeSettings tinyTiles;
  tinyTiles.tileSize = 4;

  struct Case {
    const char* name;
    NavGeometry geometry;
    NavBakeSettings settings;
    const char* says;
  };
  const Case cases[] = {
      {"empty", NavGeometry{}, {}, "no triangles"},
      {"index out of range", badIndex, {}, "uses vertex 9999"},
      {"area count", badArea, {}, "one area per triangle"},
      {"not finite", notFinite, {}, "vertex 0 is not a finite point"},
      {"too steep", onlySteep, {}, "no walkable surface"},
      {"nothing walkable", notWalkable, {}, "no walkable surface"},
      {"cell size", OpenFloor(), zeroCell, "\"cellSize\""},
      {"radius", OpenFloor(), negativeRadius, "\"agentRadius\""},
      {"tile size", OpenFloor(), tinyTiles, "\"tileSize\""},
  };
  // The cases run one after another on the same mesh, so it has to outlast the whole row of
  // failures.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NavBakeResult result = nav.Bake(c.geometry, c.settings);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, testing::HasSubstr(c.says));
    EXPECT_EQ(result.error.back(), '.') << result.error;
  }
  EXPECT_EQ(nav.version(), version);
  EXPECT_TRUE(nav.isBaked());
  EXPECT_EQ(nav.FindPath({-5.f, 0.f, 0.f}, {5.f, 0.f, 0.f}).status, NavPathStatus::Complete);
}

// A zero radius is an error that stops the bake, unlike a link that merely misses the mesh, which
// gets a warning.
TEST(NavMeshBake, OffMeshLinkWithoutRadiusIsRefused) {
  World world;
  NavMesh& nav = NavMesh::Of(world);
  nav.AddOffMeshLink({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 0.f);
  const NavBakeResult result = nav.Bake(OpenFloor());
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(result.error, testing::HasSubstr("Off-mesh link 0"));
}

TEST(NavMeshBake, EachWorldHasItsOwnMesh) {
  World a, b;
  Bake(NavMesh::Of(a), OpenFloor());
  EXPECT_TRUE(NavMesh::Of(a).isBaked());
  EXPECT_FALSE(NavMesh::Of(b).isBaked());
  // Repeated lookups must return the same object, since callers look the mesh up again instead of
  // passing it on.
  EXPECT_EQ(&NavMesh::Of(a), &NavMesh::Of(a));
  EXPECT_NE(&NavMesh::Of(a), &NavMesh::Of(b));
}

// Bigger than one tile and slopes and steps in play: a ramp of 30 degrees is walked, one of 60
// is not; a 0.3 m step is climbed, a 0.6 m one is not.
TEST(NavMeshBake, SlopesAndStepsFollowTheAgent) {
  struct Case {
    const char* name;
    float rise;  // over a 2 m run, or a step when run is 0
    bool ramp;
    bool walkable;
  };
  // Over the 2 m run, 30 degrees rises about 1.15 m and 60 degrees about 3.46 m.
  const Case cases[] = {{"30 degree ramp", 2.f * std::tan(glm::radians(30.f)), true, true},
                        {"60 degree ramp", 2.f * std::tan(glm::radians(60.f)), true, false},
                        {"0.3 m step", 0.3f, false, true},
                        {"0.6 m step", 0.6f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    NavMesh& nav = NavMesh::Of(world);
    NavGeometry g;
    AddFloor(g, -8.f, 0.f, -2.f, 2.f, 0.f);
    // For a step the run is 0, so the two floors meet at x = 0 and differ only in height.
    const float run = c.ramp ? 2.f : 0.f;
    AddFloor(g, run, run + 8.f, -2.f, 2.f, c.rise);
    if (c.ramp) {
      // Two triangles make the sloping quad that joins the lower floor's edge at x = 0 to the
      // upper one's at x = 2.
      g.AddTriangle({0.f, 0.f, -2.f}, {2.f, c.rise, -2.f}, {2.f, c.rise, 2.f});
      g.AddTriangle({0.f, 0.f, -2.f}, {2.f, c.rise, 2.f}, {0.f, 0.f, 2.f});
    }
    Bake(nav, g);
    // The goal lies 5 m into the upper floor in both layouts: x = 7 behind a ramp, x = 5 behind a
    // step.
    const NavPath path = nav.FindPath({-5.f, 0.f, 0.f}, {run + 5.f, c.rise, 0.f});
    EXPECT_EQ(path.status == NavPathStatus::Complete, c.walkable);
  }
}

}  // namespace
}  // namespace bl::test
