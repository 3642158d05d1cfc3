/*
 * Checks how a navigation mesh is baked from the colliders in a World: which ones become geometry,
 * which are left out, and what the result reports. The main tool is a path from x = -6 to x = 6 on
 * a floor. If it is 12 m long, nothing stood in the way; if it is longer, it had to go round
 * something. The last test adds a link between two floors and lets an agent walk over it.
 */
#include <functional>

#include "NavScenes.h"
#include "platform/engine/SceneObject.h"
#include "platform/nav/NavGeometryCollector.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/OffMeshLink.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace bl::test {
namespace {

class NavFromColliders : public ::testing::Test {
 public:  // the cases below build their scenes through these
  World world;

  // The position is the box's centre, so a 2 m high box standing on the floor at 0 needs y = 1.
  SceneObject& Box(const char* name, glm::vec3 position, glm::vec3 size, SceneObject* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, parent);
    o.transform().SetPosition(position);
    o.AddComponent<BoxCollider>().size = size;
    return o;
  }
  // 1 m deep and 2 m wide across the line the paths take.
  SceneObject& Crate() { return Box("Crate", {0.f, 1.f, 0.f}, {1.f, 2.f, 2.f}); }
  // The slab is 0.2 m thick and its centre lies 0.1 m below top, so its upper face is exactly at
  // top. x0 and x1 are its ends along x; it is 20 m wide along z, which leaves room to walk round
  // a crate.
  void Floor(float top = 0.f, float x0 = -10.f, float x1 = 10.f) {
    Box("Floor", {(x0 + x1) * 0.5f, top - 0.1f, 0.f}, {x1 - x0, 0.2f, 20.f});
  }
  // Length of the path across the floor along x, at z = 0.
  float Across(const NavBakeSettings& settings = {}) {
    // Bakes anew on each call, so the path reflects the colliders, layers and settings of that
    // moment.
    const NavBakeResult result = NavMesh::BakeFromWorld(world, settings);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a float.
    EXPECT_TRUE(result.ok) << result.error;
    const NavPath path = NavMesh::Of(world).FindPath({-6.f, 0.f, 0.f}, {6.f, 0.f, 0.f});
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    return path.Length();
  }
};

TEST_F(NavFromColliders, StaticSolidCollidersBlockAndTheRestDoNot) {
  struct Case {
    const char* name;
    // Gets the fixture as an argument, so the lambdas in the table need no capture and use its
    // public members.
    std::function<void(NavFromColliders&)> place;  // something 2 m wide across the line
    bool blocks;
  };
  const Case cases[] = {
      {"box", [](NavFromColliders& s) { s.Crate(); }, true},
      {"scaled and turned box",
       [](NavFromColliders& s) {
         SceneObject& o = s.Box("Crate", {0.f, 1.f, 0.f}, {1.f, 1.f, 1.f});
         // Scaled to 2 by 2 by 0.5 m, then turned a quarter about y, the box is 2 m wide along z
         // and 0.5 m deep along x. If the turn were ignored, just 0.5 m would stand across the
         // line.
         o.transform().SetLocalScale({2.f, 2.f, 0.5f});
         o.transform().SetEulerAngles({0.f, 90.f, 0.f});
       },
       true},
      {"sphere",
       [](NavFromColliders& s) {
         SceneObject& o = s.world.CreateObject("Ball");
         o.transform().SetPosition({0.f, 1.f, 0.f});
         o.AddComponent<SphereCollider>().radius = 1.f;
       },
       true},
      {"capsule lying along z",
       [](NavFromColliders& s) {
         SceneObject& o = s.world.CreateObject("Pipe");
         o.transform().SetPosition({0.f, 0.5f, 0.f});
         auto& c = o.AddComponent<CapsuleCollider>();
         c.radius = 0.5f;
         c.height = 2.f;
         // Direction 2 is the z axis, so the capsule lies across the path: 2 m long from end to
         // end, and resting on the floor with its centre at 0.5.
         c.direction = 2;
       },
       true},
      {"trigger", [](NavFromColliders& s) { s.Crate().GetComponent<Collider>()->isTrigger = true; }, false},
      {"rigid body", [](NavFromColliders& s) { s.Crate().AddComponent<Rigidbody>(); }, false},
      {"child of a rigid body",
       [](NavFromColliders& s) {
         SceneObject& body = s.world.CreateObject("Cart");
         // Even a kinematic body counts as movable, and its children's colliders go with it.
         body.AddComponent<Rigidbody>().isKinematic = true;
         s.Box("Side", {0.f, 1.f, 0.f}, {1.f, 2.f, 2.f}, &body);
       },
       false},
      {"disabled collider", [](NavFromColliders& s) { s.Crate().GetComponent<Collider>()->SetEnabled(false); }, false},
      {"inactive object", [](NavFromColliders& s) { s.Crate().SetActive(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one World, so what the last case built is removed before the next floor is
    // laid.
    for (SceneObject* root : world.roots()) world.DestroyImmediate(*root);
    Floor();
    c.place(*this);
    const float length = Across();
    if (c.blocks) {
      // 2 * sqrt(37) is about 12.166, so the bound sits just under the shortest possible detour.
      EXPECT_GT(length, 12.15f) << "the path goes round it";  // even hugging it: 2 * sqrt(6^2 + 1^2)
    } else {
      EXPECT_NEAR(length, 12.f, 0.01f) << "the path goes straight through";
    }
  }
}

TEST_F(NavFromColliders, CollidersOnLayersOutsideTheBakesMaskAreLeftOut) {
  constexpr int kDoors = 12;
  Floor();
  Crate().SetLayer(kDoors);
  EXPECT_GT(Across(), 12.15f) << "every layer is baked unless told";
  NavBakeSettings settings;
  // All layers but kDoors stay in the mask, so the floor is still baked and only the crate drops
  // out.
  settings.layerMask = static_cast<int32_t>(~Layers::MaskOf(kDoors));
  EXPECT_NEAR(Across(settings), 12.f, 0.01f) << "the path goes straight through the door";
}

TEST_F(NavFromColliders, MeshCollidersGiveTheirTrianglesAndBadOnesAreLeftOut) {
  {
    // The block ends before the bake, so the guard is gone and both meshes are filled in by then.
    World::AwakeGuard loading(world);  // fields first, as the scene loader does
    SceneObject& floor = world.CreateObject("Floor");
    floor.transform().SetPosition({0.f, 1.f, 0.f});  // the mesh's own points are around y = -1
    auto& mesh = floor.AddComponent<MeshCollider>();
    mesh.vertices = {{-10.f, -1.f, -10.f}, {10.f, -1.f, -10.f}, {10.f, -1.f, 10.f}, {-10.f, -1.f, 10.f}};
    mesh.triangles = {0, 1, 2, 0, 2, 3};
    SceneObject& broken = world.CreateObject("Broken");
    auto& bad = broken.AddComponent<MeshCollider>();
    bad.vertices = {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}};
    // The mesh has three vertices, so 2 is the highest valid index. The 7 stands at place 2 in the
    // list, which is what the warning names.
    bad.triangles = {0, 1, 7};
  }

  const NavBakeResult result = NavMesh::BakeFromWorld(world);
  ASSERT_TRUE(result.ok) << result.error;
  // One warning, and the bake still succeeds: a bad mesh is left out without costing the others.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_THAT(result.warnings[0], testing::HasSubstr("MeshCollider on \"Broken\": triangles[2] is 7"));
  const std::optional<glm::vec3> onFloor = NavMesh::Of(world).SamplePosition({3.f, 0.5f, 3.f}, 1.f);
  ASSERT_TRUE(onFloor);
  // The vertices at y = -1 plus the object's height of 1 give 0, so the transform was applied.
  EXPECT_NEAR(onFloor->y, 0.f, 0.03f);
}

TEST_F(NavFromColliders, NothingToBakeIsAClearError) {
  // An object without a collider gives the bake no geometry.
  world.CreateObject("Empty");
  const NavBakeResult result = NavMesh::BakeFromWorld(world);
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(result.error, testing::HasSubstr("has nothing to bake"));
}

TEST_F(NavFromColliders, SceneLinksJoinTheBakeAndAgentsSeeWhichTheyCross) {
  // The lower floor ends at x = 0 and the upper one starts at x = 1.5, 2 m higher. Nothing but the
  // link joins them.
  Floor(0.f, -6.f, 0.f);
  Floor(2.f, 1.5f, 7.5f);
  SceneObject& doorway = world.CreateObject("Ladder");
  doorway.transform().SetPosition({0.75f, 1.f, 0.f});
  auto& link = doorway.AddComponent<OffMeshLink>();
  // The end points are relative to the object at (0.75, 1, 0). They come out at (-0.4, 0, 0) on
  // the lower floor and (1.9, 2, 0) on the upper, each 0.4 m in from the edge.
  link.startPoint = {-1.15f, -1.f, 0.f};
  link.endPoint = {1.15f, 1.f, 0.f};
  link.radius = 0.3f;

  const NavBakeResult result = NavMesh::BakeFromWorld(world);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.offMeshLinks, 1);
  SceneObject& walker = world.CreateObject("Walker");
  walker.transform().SetPosition({-4.f, 0.f, 0.f});
  auto& agent = walker.AddComponent<NavMeshAgent>();
  ASSERT_TRUE(agent.SetDestination({5.f, 2.f, 0.f}));
  EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);
  bool sawLink = false;
  for (int i = 0; i < 600 && agent.hasPath(); ++i) {
    world.Step();
    // The data is empty while the agent is off a link. On one, component points back to the
    // scene's OffMeshLink.
    if (auto crossing = agent.currentOffMeshLinkData()) sawLink = crossing->component == &link;
  }
  EXPECT_TRUE(sawLink);
  // The path is used up, so the agent arrived and the loop did not merely run out of steps.
  EXPECT_FALSE(agent.hasPath());
}

}  // namespace
}  // namespace bl::test
