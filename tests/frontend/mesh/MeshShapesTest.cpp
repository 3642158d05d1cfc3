// The shapes' geometry: extent, triangle count, and surfaces that are closed and face outward.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include <glm/geometric.hpp>

#include "frontend/mesh/MeshShapes.h"
#include "platform/engine/MathUtil.h"

namespace bl::frontend {
namespace {

struct ShapeCase {
  const char* name;
  MeshShape shape;
  glm::vec3 size;
  int segments;
  size_t triangles;
  bool closed;  // all but the plane enclose a volume
};

MeshModel Build(const MeshPart& part) {
  MeshModel model;
  AppendPart(part, model);
  return model;
}

glm::vec3 FaceNormal(const MeshModel& m, size_t t) {
  const glm::vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                  c = m.vertices[m.indices[t + 2]].position;
  return glm::cross(b - a, c - a);
}

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, FillsItsSizeWithTheExpectedTriangles) {
  const ShapeCase& c = GetParam();
  const MeshModel m = Build({.shape = c.shape, .size = c.size, .segments = c.segments});
  ASSERT_EQ(m.indices.size(), 3 * c.triangles);
  const glm::vec3 half = c.size * 0.5f;
  const glm::vec3 wantMin(-half.x, c.shape == MeshShape::Plane ? 0.f : -half.y, -half.z);
  const glm::vec3 wantMax(half.x, c.shape == MeshShape::Plane ? 0.f : half.y, half.z);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(m.boundsMin[i], wantMin[i], 1e-5f) << "axis " << i;
    EXPECT_NEAR(m.boundsMax[i], wantMax[i], 1e-5f) << "axis " << i;
  }
}

TEST_P(Shape, NormalsAreUnitLengthAndPointOutOfTheShape) {
  const ShapeCase& c = GetParam();
  const MeshModel m = Build({.shape = c.shape, .size = c.size, .segments = c.segments});
  // The mean of a convex shape's corners lies inside it.
  glm::vec3 inside(0.f);
  for (const MeshVertex& v : m.vertices) inside += v.position;
  inside /= static_cast<float>(m.vertices.size());
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    const MeshVertex& v = m.vertices[i];
    EXPECT_NEAR(glm::length(v.normal), 1.f, 1e-5f) << "vertex " << i;
    if (c.closed) {
      EXPECT_GT(glm::dot(v.normal, v.position - inside), 0.f) << "vertex " << i;
    } else {
      EXPECT_NEAR(v.normal.y, 1.f, 1e-6f) << "vertex " << i;
    }
  }
}

TEST_P(Shape, TrianglesWindCounterClockwiseSeenFromTheirNormalsSide) {
  // In the engine's left-handed axes a face that is counter-clockwise to its viewer has
  // cross(b - a, c - a) pointing away from the viewer, against its normals.
  const ShapeCase& c = GetParam();
  const MeshModel m = Build({.shape = c.shape, .size = c.size, .segments = c.segments});
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    const glm::vec3 face = FaceNormal(m, t);
    ASSERT_GT(glm::length(face), 1e-7f) << "triangle " << t / 3 << " has no area";
    const glm::vec3 normals = m.vertices[m.indices[t]].normal + m.vertices[m.indices[t + 1]].normal +
                              m.vertices[m.indices[t + 2]].normal;
    EXPECT_LT(glm::dot(face, normals), 0.f) << "triangle " << t / 3;
  }
}

TEST(ShapeWinding, TheFaceTowardsACameraIsCounterClockwiseOnItsScreen) {
  // A camera behind the box looks along +z and shows +x to the right and +y up, so the two
  // triangles of the -z face must have a positive area on that screen, the others be hidden.
  const MeshModel m = Build({.shape = MeshShape::Box, .size = {1.f, 1.f, 1.f}});
  int facing = 0;
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    const glm::vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                    c = m.vertices[m.indices[t + 2]].position;
    if (m.vertices[m.indices[t]].normal.z > -0.5f) continue;
    ++facing;
    const float screenArea = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    EXPECT_GT(screenArea, 0.f) << "triangle " << t / 3;
  }
  EXPECT_EQ(facing, 2);
}

TEST_P(Shape, ClosedShapesHaveNoHoles) {
  // Every inner edge is used once in each direction by two triangles; only a plane has a rim.
  const ShapeCase& c = GetParam();
  const MeshModel m = Build({.shape = c.shape, .size = c.size, .segments = c.segments});
  auto key = [&](uint32_t index) {
    const glm::vec3 p = m.vertices[index].position * 1e4f;
    return std::make_tuple(std::lround(p.x), std::lround(p.y), std::lround(p.z));
  };
  std::map<std::pair<decltype(key(0)), decltype(key(0))>, int> edges;
  for (size_t t = 0; t < m.indices.size(); t += 3)
    for (size_t e = 0; e < 3; ++e) ++edges[{key(m.indices[t + e]), key(m.indices[t + (e + 1) % 3])}];
  size_t open = 0;
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1) << "an edge is walked the same way twice";
    const auto back = edges.find({edge.second, edge.first});
    if (back == edges.end()) ++open;
  }
  EXPECT_EQ(open, c.closed ? 0u : 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shape,
    ::testing::Values(ShapeCase{"Box", MeshShape::Box, {0.4f, 1.2f, 0.6f}, 12, 12, true},
                      ShapeCase{"Wedge", MeshShape::Wedge, {0.4f, 1.2f, 0.6f}, 12, 8, true},
                      ShapeCase{"Plane", MeshShape::Plane, {2.f, 0.f, 3.f}, 12, 2, false},
                      ShapeCase{"Cylinder", MeshShape::Cylinder, {0.4f, 1.2f, 0.6f}, 12, 4 * 12, true},
                      ShapeCase{"CoarseCylinder", MeshShape::Cylinder, {0.05f, 0.3f, 0.05f}, 8, 4 * 8, true},
                      // Latitude: three steps per half at 12 around.
                      ShapeCase{"Sphere", MeshShape::Sphere, {0.4f, 1.2f, 0.6f}, 12, 2 * 12 * 5, true},
                      ShapeCase{"CoarsestSphere", MeshShape::Sphere, {1.f, 1.f, 1.f}, 4, 2 * 4, true},
                      // Two caps of three steps and the straight middle.
                      ShapeCase{"Capsule", MeshShape::Capsule, {0.4f, 1.8f, 0.3f}, 12, 4 * 12 * 3, true},
                      // No longer than wide: the caps meet at one equator.
                      ShapeCase{"ShortCapsule", MeshShape::Capsule, {0.5f, 0.4f, 0.5f}, 12, 4 * 12 * 3 - 2 * 12,
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapePlacement, APartIsTurnedThenMovedAndKeepsItsNormalsOutward) {
  // A cylinder rolled a quarter about z lies along x, centred on its position.
  const MeshModel m = Build({.shape = MeshShape::Cylinder,
                             .position = {1.f, 2.f, 3.f},
                             .rotation = math::QuaternionFromEuler({0.f, 0.f, 90.f}),
                             .size = {0.2f, 1.f, 0.2f}});
  EXPECT_NEAR(m.boundsMin.x, 0.5f, 1e-5f);
  EXPECT_NEAR(m.boundsMax.x, 1.5f, 1e-5f);
  EXPECT_NEAR(m.boundsMin.y, 1.9f, 1e-5f);
  EXPECT_NEAR(m.boundsMax.y, 2.1f, 1e-5f);
  for (const MeshVertex& v : m.vertices) {
    EXPECT_NEAR(glm::length(v.normal), 1.f, 1e-5f);
    EXPECT_GT(glm::dot(v.normal, v.position - glm::vec3(1.f, 2.f, 3.f)), 0.f);
  }
}

TEST(ShapePlacement, AWedgeSlopesDownTowardsPlusZ) {
  const MeshModel m = Build({.shape = MeshShape::Wedge, .size = {1.f, 1.f, 1.f}});
  for (const MeshVertex& v : m.vertices) {
    if (v.position.z > 0.4f) {
      EXPECT_NEAR(v.position.y, -0.5f, 1e-6f) << "the +z edge stands at the bottom";
    }
  }
  bool tallBack = false;
  for (const MeshVertex& v : m.vertices) tallBack |= v.position.z < -0.4f && v.position.y > 0.4f;
  EXPECT_TRUE(tallBack) << "the -z face has the full height";
}

TEST(ShapePlacement, PartsAddUpAndGrowTheBounds) {
  MeshModel m;
  AppendPart({.shape = MeshShape::Box, .position = {-1.f, 0.f, 0.f}, .size = {1.f, 1.f, 1.f}}, m);
  AppendPart({.shape = MeshShape::Sphere, .position = {2.f, 0.f, 0.f}, .size = {1.f, 1.f, 1.f}}, m);
  EXPECT_NEAR(m.boundsMin.x, -1.5f, 1e-5f);
  EXPECT_NEAR(m.boundsMax.x, 2.5f, 1e-5f);
  for (size_t i = 36; i < m.indices.size(); ++i) EXPECT_GE(m.indices[i], 24u) << "the sphere's indices follow the box";
}

}  // namespace
}  // namespace bl::frontend
