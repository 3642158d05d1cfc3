/*
 * Checks ray hits, sphere sweeps, overlaps and lines of sight against distances worked out by hand
 * from simple shapes. Each test builds its own scene, mostly along +z from the origin, so that an
 * expected distance is often just the z of the nearest face. Colliders that are moved or reshaped
 * after creation are synced or stepped before the next query, while layer, enabled and active
 * changes are queried straight away. Results are told apart by object name or collider address.
 */
#include <array>
#include <functional>

#include "PhysicsTestSupport.h"

namespace bl::test {
namespace {

// Unit length, so a ray from the origin hits a face at z = 4 with distance 4.
constexpr glm::vec3 kForward{0.f, 0.f, 1.f};

// A 2 x 2 quad facing z, made of two triangles.
void MakeQuad(MeshCollider& mesh) {
  // The corners run counter-clockwise seen from +z. Both triangles share the diagonal from (-1,
  // -1) to (1, 1), so a ray at x = y, such as (0.5, 0.5), lands exactly on their common edge.
  mesh.vertices = {{-1.f, -1.f, 0.f}, {1.f, -1.f, 0.f}, {1.f, 1.f, 0.f}, {-1.f, 1.f, 0.f}};
  mesh.triangles = {0, 1, 2, 0, 2, 3};
}

// One row of the table below: how to fill an empty scene, the ray to send, and the hit expected
// from it.
struct RayCase {
  const char* name;
  std::function<void(PhysicsScene&)> build;
  glm::vec3 origin, direction;
  glm::vec3 point, normal;
  float distance;
};

// The expected values follow from the shapes. In the angled box row the ray starts at x = -5 and
// meets the side at x = -1 after 4 m in x and 4 m in z, so the distance is sqrt(32) and z is 0.5 +
// 4 = 4.5. In the off-centre sphere row the ray runs 0.6 beside the axis, so the surface lies
// sqrt(1 - 0.36) = 0.8 before the centre, at z = 4.2.
TEST(PhysicsRaycast, HitsEachShapeAtItsSurface) {
  const RayCase cases[] = {
      {"box face", [](PhysicsScene& s) { s.Box("B", {0, 0, 5}, {2, 2, 2}); }, {0, 0, 0}, kForward, {0, 0, 4},
       {0, 0, -1}, 4.f},
      {"box side from an angle",
       [](PhysicsScene& s) { s.Box("B", {0, 0, 5}, {2, 2, 2}); },
       {-5, 0, 0.5f}, glm::normalize(glm::vec3(1, 0, 1)), {-1, 0, 4.5f}, {-1, 0, 0}, std::sqrt(32.f)},
      {"scaled, turned box",
       [](PhysicsScene& s) {
         auto& b = s.Box("B", {0, 0, 5}, {1, 1, 1}, 0, {0, 90, 0});
         // The scale applies before the turn: 6 m of local z end up along world x, from -3 to 3,
         // so a ray from x = -10 travels 7 m.
         b.transform().SetLocalScale({2, 2, 6});  // 6 m along world x once turned
         s.physics.SyncTransforms();
       },
       {-10, 0, 5}, {1, 0, 0}, {-3, 0, 5}, {-1, 0, 0}, 7.f},
      {"box with a centre offset",
       [](PhysicsScene& s) {
         auto& b = s.Box("B", {0, 0, 5}, {2, 2, 2});
         // The offset moves the box's middle to z = 7 and its front face to 6.
         b.center = {0, 0, 2};
         s.physics.SyncTransforms();
       },
       {0, 0, 0}, kForward, {0, 0, 6}, {0, 0, -1}, 6.f},
      {"sphere, off centre", [](PhysicsScene& s) { s.Sphere("S", {0, 0, 5}, 1.f); }, {0.6f, 0, 0}, kForward,
       {0.6f, 0, 4.2f}, {0.6f, 0, -0.8f}, 4.2f},
      {"sphere radius grows with the largest scale",
       [](PhysicsScene& s) {
         auto& sphere = s.Sphere("S", {0, 0, 5}, 0.5f);
         // The largest scale, 3, applies to the whole sphere: the radius becomes 1.5 along z too,
         // although z itself is not scaled, and the front is at 3.5.
         sphere.transform().SetLocalScale({1, 3, 1});
         s.physics.SyncTransforms();
       },
       {0, 0, 0}, kForward, {0, 0, 3.5f}, {0, 0, -1}, 3.5f},
      {"capsule body",
       [](PhysicsScene& s) {
         auto& c = s.Object("C", {0, 0, 5}).AddComponent<CapsuleCollider>();
         c.radius = 0.5f;
         // The height includes both caps. With radius 0.5 the straight part runs from y = -1 to 1,
         // so the ray at y = 1 still meets the side at z = 4.5.
         c.height = 3.f;
         s.physics.SyncTransforms();
       },
       {0, 1, 0}, kForward, {0, 1, 4.5f}, {0, 0, -1}, 4.5f},
      {"capsule cap from above",
       [](PhysicsScene& s) {
         auto& c = s.Object("C", {0, 0, 5}).AddComponent<CapsuleCollider>();
         // Half of the full height puts the top at y = 1.5, which is 8.5 m below the ray's start.
         c.height = 3.f;
       },
       {0, 10, 5}, {0, -1, 0}, {0, 1.5f, 5}, {0, 1, 0}, 8.5f},
      {"capsule along x",
       [](PhysicsScene& s) {
         auto& c = s.Object("C", {0, 0, 5}).AddComponent<CapsuleCollider>();
         c.height = 3.f;
         // 0 lays the capsule along x, so its tip is at x = -1.5.
         c.direction = 0;
       },
       {-10, 0, 5}, {1, 0, 0}, {-1.5f, 0, 5}, {-1, 0, 0}, 8.5f},
      {"mesh front", [](PhysicsScene& s) { MakeQuad(s.Object("M", {0, 0, 5}).AddComponent<MeshCollider>()); },
       {0.5f, 0.5f, 0}, kForward, {0.5f, 0.5f, 5}, {0, 0, -1}, 5.f},
      {"mesh back face, normal towards the ray",
       [](PhysicsScene& s) { MakeQuad(s.Object("M", {0, 0, 5}).AddComponent<MeshCollider>()); },
       {0, 0, 10}, {0, 0, -1}, {0, 0, 5}, {0, 0, 1}, 5.f},
      {"scaled, tilted mesh",
       [](PhysicsScene& s) {
         auto& o = s.Object("M", {0, 0, 5}, {0, 90, 0});  // the quad now faces x
         // Doubling makes the turned quad span z from 3 to 7. The ray at z = 6.5 would pass beside
         // it at its original size, where it ends at z = 6.
         o.transform().SetLocalScale({2, 2, 2});
         MakeQuad(o.AddComponent<MeshCollider>());
       },
       {-10, 0, 6.5f}, {1, 0, 0}, {0, 0, 6.5f}, {-1, 0, 0}, 10.f},
  };
  for (const RayCase& c : cases) {
    // A new scene per row keeps the shapes of earlier rows out of the ray's way.
    PhysicsScene s;
    c.build(s);
    s.physics.SyncTransforms();  // fields set after the collider went in
    auto hit = s.physics.Raycast(c.origin, c.direction);
    // An assert, because the lines after it read the hit; a miss ends the test and prints the
    // row's name.
    ASSERT_TRUE(hit.has_value()) << c.name;
    ExpectNear(hit->point, c.point, 1e-3f, c.name);
    ExpectNear(hit->normal, c.normal, 1e-3f, c.name);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.name;
  }
}

// The near box's face is at z = 4, so limits of 3.99 and 4.01 fall just short of it and just past
// it.
TEST(PhysicsRaycast, MaxDistanceAndStartInside) {
  PhysicsScene s;
  auto& near = s.Box("Near", {0, 0, 5}, {2, 2, 2});
  s.Box("Far", {0, 0, 10}, {2, 2, 2});
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, kForward, 3.99f));
  EXPECT_TRUE(s.physics.Raycast({0, 0, 0}, kForward, 4.01f));
  // From inside a box, the ray passes out of it and finds the next one.
  auto hit = s.physics.Raycast({0, 0, 5}, kForward);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name(), "Far");
  // Measured from the ray's start at z = 5 to the far box's face at z = 9.
  EXPECT_NEAR(hit->distance, 4.f, 1e-4f);
  EXPECT_NE(hit->collider, &near);
  // Zero or broken directions find nothing rather than something arbitrary.
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, {NAN, 0, 1}));
}

TEST(PhysicsRaycast, LayerMaskPicksColliders) {
  PhysicsScene s;
  s.Box("OnEight", {0, 0, 5}, {2, 2, 2}, 8);
  s.Box("OnNine", {0, 0, 10}, {2, 2, 2}, 9);
  // Gives the name of the nearest collider on the masked layers, and a plain word for a miss, so
  // that both outcomes compare as strings.
  auto first = [&](LayerMask mask) -> std::string {
    auto hit = s.physics.Raycast({0, 0, 0}, kForward, 100.f, mask);
    return hit ? hit->gameObject().name() : "nothing";
  };
  EXPECT_EQ(first(kAllLayers), "OnEight");
  EXPECT_EQ(first(Layers::MaskOf(9)), "OnNine");
  EXPECT_EQ(first(Layers::MaskOf(8) | Layers::MaskOf(9)), "OnEight");
  EXPECT_EQ(first(Layers::MaskOf(10)), "nothing");
  // A layer change counts at once.
  s.world.objects()[0]->SetLayer(10);
  // The object keeps its name and is found under its new layer, with no sync or step in between.
  EXPECT_EQ(first(Layers::MaskOf(10)), "OnEight");
}

TEST(PhysicsRaycast, TriggersOnlyWhenAsked) {
  PhysicsScene s;
  auto& zone = s.Box("Zone", {0, 0, 3}, {2, 2, 2});
  zone.isTrigger = true;
  // Box has already synced the collider as a solid one, so the flag needs a sync of its own.
  s.physics.SyncTransforms();
  s.Box("Wall", {0, 0, 10}, {2, 2, 2});
  EXPECT_EQ(s.physics.Raycast({0, 0, 0}, kForward)->gameObject().name(), "Wall");
  EXPECT_EQ(s.physics.Raycast({0, 0, 0}, kForward, 100.f, kAllLayers, QueryTriggers::Collide)->gameObject().name(),
            "Zone");
  EXPECT_EQ(s.physics.RaycastAll({0, 0, 0}, kForward).size(), 1u);
  Collider* buffer[4];
  EXPECT_EQ(s.physics.OverlapSphere({0, 0, 3}, 0.5f, buffer), 0);
  EXPECT_EQ(s.physics.OverlapSphere({0, 0, 3}, 0.5f, buffer, kAllLayers, QueryTriggers::Collide), 1);
  // The zone's face at z = 2 is within the 5 m sweep and the wall at 9 is not, so any hit here
  // would have to be the trigger.
  EXPECT_FALSE(s.physics.SphereCast({0, 0, 0}, 0.5f, kForward, 5.f));
}

TEST(PhysicsRaycast, DisabledAndInactiveCollidersAreNotHit) {
  PhysicsScene s;
  auto& box = s.Box("Box", {0, 0, 5}, {2, 2, 2});
  SceneObject& parent = s.world.CreateObject("Parent");
  box.transform().SetParent(&parent.transform());
  ASSERT_TRUE(s.physics.Raycast({0, 0, 0}, kForward));

  box.SetEnabled(false);
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, kForward));
  box.SetEnabled(true);
  EXPECT_TRUE(s.physics.Raycast({0, 0, 0}, kForward));
  // Only the parent is switched off; its child's collider must drop out of queries with it.
  parent.SetActive(false);
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, kForward));
  Collider* buffer[2];
  EXPECT_EQ(s.physics.OverlapSphere({0, 0, 5}, 1.f, buffer), 0);
  parent.SetActive(true);
  EXPECT_TRUE(s.physics.Raycast({0, 0, 0}, kForward));
  s.world.Destroy(box.gameObject());
  // The query is made only after a step, so nothing is checked about the time between Destroy and
  // that step.
  s.world.Step();
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, kForward));
}

TEST(PhysicsRaycast, MovedCollidersFollowAtTheNextSync) {
  PhysicsScene s;
  auto& box = s.Box("Box", {0, 0, 5}, {2, 2, 2});
  box.transform().SetPosition({0, 0, 8});
  EXPECT_NEAR(s.physics.Raycast({0, 0, 0}, kForward)->distance, 4.f, 1e-4f);  // not synced yet
  s.world.Step();
  // The face is now at 8 - 1 = 7; the 4 seen before the step was still that of the old position.
  EXPECT_NEAR(s.physics.Raycast({0, 0, 0}, kForward)->distance, 7.f, 1e-4f);
  box.size = {2, 2, 6};  // a field change rebuilds the shape
  s.physics.SyncTransforms();
  // Half of the new depth is 3, so the face comes forward to 8 - 3 = 5.
  EXPECT_NEAR(s.physics.Raycast({0, 0, 0}, kForward)->distance, 5.f, 1e-4f);
}

TEST(PhysicsRaycast, FieldsSetBeforeAwakeAreUsed) {
  PhysicsScene s;
  {
    // The radius is set while the guard is alive and the test never syncs, so the distance of 5 -
    // 2 = 3 shows that the collider went in with the value already set.
    World::AwakeGuard guard(s.world);
    SceneObject& o = s.world.CreateObject("Loaded");
    o.transform().SetPosition({0, 0, 5});
    o.AddComponent<SphereCollider>().radius = 2.f;
  }
  EXPECT_NEAR(s.physics.Raycast({0, 0, 0}, kForward)->distance, 3.f, 1e-4f);
}

// The boxes are created out of order on purpose: creation order would give C, A, B. The surfaces
// are at 2.5, 5.5 and 8.5, so a 6 m limit leaves two hits.
TEST(PhysicsRaycastAll, SortedByDistanceOncePerCollider) {
  PhysicsScene s;
  s.Box("C", {0, 0, 9}, {1, 1, 1});
  s.Sphere("A", {0, 0, 3}, 0.5f);
  s.Box("B", {0, 0, 6}, {1, 1, 1});
  s.Box("Off", {5, 0, 6}, {1, 1, 1});
  auto hits = s.physics.RaycastAll({0, 0, 0}, kForward, 20.f);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].gameObject().name(), "A");
  EXPECT_EQ(hits[1].gameObject().name(), "B");
  EXPECT_EQ(hits[2].gameObject().name(), "C");
  EXPECT_NEAR(hits[2].distance, 8.5f, 1e-4f);
  EXPECT_EQ(s.physics.RaycastAll({0, 0, 0}, kForward, 6.f).size(), 2u);
}

TEST(PhysicsSphereCast, SweepsTheWholeSphere) {
  PhysicsScene s;
  s.Box("Face", {0, 0, 5}, {2, 2, 2});
  auto hit = s.physics.SphereCast({0, 0, 0}, 0.5f, kForward, 10.f);
  ASSERT_TRUE(hit);
  // The distance is how far the sphere's centre travels, 4 - 0.5, while the point lies on the
  // box's face.
  EXPECT_NEAR(hit->distance, 3.5f, 2e-3f);
  ExpectNear(hit->point, {0, 0, 4}, 2e-3f);
  ExpectNear(hit->normal, {0, 0, -1}, 2e-3f);

  // A box the ray would miss by 0.2 m: the sphere clips its edge.
  PhysicsScene edge;
  edge.Box("Edge", {1.2f, 0, 5}, {2, 2, 2});
  EXPECT_FALSE(edge.physics.Raycast({0, 0, 0}, kForward));
  hit = edge.physics.SphereCast({0, 0, 0}, 0.5f, kForward, 10.f);
  ASSERT_TRUE(hit);
  // The box's edge is at x = 0.2, z = 4. A sphere of radius 0.5 touches it when its centre is
  // sqrt(0.25 - 0.04), about 0.458, short of z = 4, so it travels about 3.542 m and a 3 m sweep
  // finds nothing.
  EXPECT_NEAR(hit->distance, 4.f - std::sqrt(0.25f - 0.04f), 2e-3f);
  EXPECT_FALSE(edge.physics.SphereCast({0, 0, 0}, 0.5f, kForward, 3.f));

  // Starting inside a collider: that one is not reported, the next one is.
  s.Box("Behind", {0, 0, 12}, {2, 2, 2});
  // At z = 4.2 the sphere already overlaps Face, which spans z from 4 to 6.
  hit = s.physics.SphereCast({0, 0, 4.2f}, 0.5f, kForward, 20.f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name(), "Behind");
}

TEST(PhysicsSphereCast, HitsMeshes) {
  PhysicsScene s;
  MakeQuad(s.Object("M", {0, 0, 5}).AddComponent<MeshCollider>());
  s.physics.SyncTransforms();
  auto hit = s.physics.SphereCast({0, 0, 0}, 0.25f, kForward, 10.f);
  ASSERT_TRUE(hit);
  // The exact answer is 5 - 0.25 = 4.75; the tolerance is wider than for boxes.
  EXPECT_NEAR(hit->distance, 4.75f, 0.01f);  // the triangles' thin skin allowed for
}

TEST(PhysicsOverlapSphere, CreationOrderAndBufferBound) {
  // Created right to left, so that creation order is not the spatial order.
  auto build = [](PhysicsScene& s) {
    // The centres run from x = 5 down to -5 in steps of 2, all within reach of the 6 m query,
    // while the box starts at z = 8.5, beyond it.
    for (int i = 0; i < 6; ++i) s.Sphere("S" + std::to_string(i), {5.f - 2.f * i, 0, 0}, 0.5f);
    s.Box("Outside", {0, 0, 9}, {1, 1, 1});
  };
  PhysicsScene s;
  build(s);
  auto names = [&](std::span<Collider*> buffer, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(buffer[i]->gameObject().name());
    return out;
  };
  std::array<Collider*, 10> big{};
  int n = s.physics.OverlapSphere({0, 0, 0}, 6.f, big);
  EXPECT_EQ(names(big, n), (std::vector<std::string>{"S0", "S1", "S2", "S3", "S4", "S5"}));

  std::array<Collider*, 4> guard{};  // the last slot must stay untouched
  guard[3] = nullptr;
  // The span covers three of the four slots. The count returned is the number written, not the six
  // that touch, and the ones kept are the first created.
  n = s.physics.OverlapSphere({0, 0, 0}, 6.f, std::span<Collider*>(guard.data(), 3));
  EXPECT_EQ(names(guard, n), (std::vector<std::string>{"S0", "S1", "S2"}));
  EXPECT_EQ(guard[3], nullptr);

  // Only what truly touches: the box's corner region is out of reach.
  n = s.physics.OverlapSphere({1.3f, 0, 7.7f}, 1.f, big);
  // The nearest corner, (0.5, 8.5) in x and z, is 0.8 away on both axes, about 1.13 m in all. The
  // sphere's bounding box does overlap the collider, so testing bounds alone would give a false
  // hit.
  EXPECT_EQ(n, 0);
  // Reaches z = 8.6, just past the box's face at 8.5.
  n = s.physics.OverlapSphere({0.f, 0, 8.1f}, 0.5f, big);
  EXPECT_EQ(names(big, n), (std::vector<std::string>{"Outside"}));

  // The same scene built again answers the same.
  PhysicsScene again;
  build(again);
  std::array<Collider*, 10> other{};
  // The spans only view the arrays, so names reads what each query wrote, whatever order the
  // arguments are evaluated in.
  EXPECT_EQ(names(other, again.physics.OverlapSphere({0, 0, 0}, 6.f, other)), names(big, s.physics.OverlapSphere({0, 0, 0}, 6.f, big)));
}

TEST(PhysicsOverlapSphere, CapsulesAndMeshes) {
  PhysicsScene s;
  auto& capsule = s.Object("Capsule", {0, 0, 0}).AddComponent<CapsuleCollider>();
  capsule.height = 4.f;  // core from y -1.5 to 1.5
  MakeQuad(s.Object("Quad", {10, 0, 0}).AddComponent<MeshCollider>());
  s.physics.SyncTransforms();
  Collider* buffer[4];
  // The sphere sits level with the end of the core, 0.9 m away, and the radii add up to 0.5 + 0.45
  // = 0.95, so they touch. One metre higher the distance to the core's end is about 1.35.
  EXPECT_EQ(s.physics.OverlapSphere({0, 1.5f, 0.9f}, 0.45f, buffer), 1);
  EXPECT_EQ(s.physics.OverlapSphere({0, 2.5f, 0.9f}, 0.45f, buffer), 0);
  // The centre is 0.3 m off the quad, so radii of 0.31 and 0.29 fall on either side of touching.
  // It is also right over the shared diagonal: both triangles are in reach, but the collider
  // counts once.
  EXPECT_EQ(s.physics.OverlapSphere({10.5f, 0.5f, 0.3f}, 0.31f, buffer), 1);
  EXPECT_EQ(s.physics.OverlapSphere({10.5f, 0.5f, 0.3f}, 0.29f, buffer), 0);
}

TEST(PhysicsLineOfSight, BlockersAndIgnoredObjects) {
  PhysicsScene s;
  auto& looker = s.Sphere("Looker", {0, 0, 0}, 0.5f);
  auto& target = s.Sphere("Target", {0, 0, 10}, 0.5f);
  const glm::vec3 eye{0, 0, 0}, aim{0, 0, 10};
  EXPECT_FALSE(s.physics.CheckLineOfSight(eye, aim, kAllLayers));  // the target's own sphere blocks its centre
  EXPECT_TRUE(s.physics.CheckLineOfSight(eye, aim, kAllLayers, {&looker.gameObject(), &target.gameObject()}));
  auto& wall = s.Box("Wall", {0, 0, 5}, {4, 4, 0.2f}, 16);
  // Looker is not in the ignore list here or in the next check, yet it does not block, since the
  // eye starts inside its sphere. Only the wall does, until the mask leaves out its layer.
  EXPECT_FALSE(s.physics.CheckLineOfSight(eye, aim, kAllLayers, {&target.gameObject()}));
  EXPECT_TRUE(s.physics.CheckLineOfSight(eye, aim, ~Layers::MaskOf(16), {&target.gameObject()}));
  auto line = s.physics.Linecast(eye, aim);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->collider, &wall);
  // The wall is 0.2 m thick, so its face is at 5 - 0.1 = 4.9, and a line ending at 4.8 stops short
  // of it.
  EXPECT_NEAR(line->distance, 4.9f, 1e-4f);
  EXPECT_FALSE(s.physics.Linecast(eye, {0, 0, 4.8f}));
}

TEST(PhysicsMeshCollider, BadDataCollidesWithNothingAndIsFixable) {
  PhysicsScene s;
  auto& mesh = s.Object("Level", {0, 0, 5}).AddComponent<MeshCollider>();
  mesh.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
  // Only indices 0 to 2 exist. The whole mesh must drop out, and the query that includes triggers
  // shows that it has not become one either.
  mesh.triangles = {0, 1, 7};  // out of range
  s.physics.SyncTransforms();
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, kForward));
  EXPECT_FALSE(s.physics.Raycast({0, 0, 0}, kForward, 10.f, kAllLayers, QueryTriggers::Collide));
  mesh.triangles = {0, 1, 2, 0};  // not a multiple of three
  s.physics.SyncTransforms();
  EXPECT_FALSE(s.physics.Raycast({0.5f, -0.5f, 0}, kForward));
  mesh.triangles = {0, 1, 2};
  // Assigning a new index list needs only a sync to be noticed, and good data brings the collider
  // back after two bad sets.
  s.physics.SyncTransforms();
  EXPECT_TRUE(s.physics.Raycast({0.5f, -0.5f, 0}, kForward));
  // Edited in place: seen after RebuildMesh.
  mesh.vertices[2] = {1, 1, 3};
  mesh.RebuildMesh();
  s.physics.SyncTransforms();
  // Raising one corner by 3 tilts the triangle. At (0.5, -0.5) that corner has a weight of a
  // quarter, so the surface is 0.75 further away, at 5.75, well past the 5 m of the flat triangle.
  EXPECT_GT(s.physics.Raycast({0.5f, -0.5f, 0}, kForward)->distance, 5.1f);
}

}  // namespace
}  // namespace bl::test
