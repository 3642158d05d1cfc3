// The walkers' ways through "SUBURBAN HOUSE" as a client bakes them: every door the hostiles'
// manager lists has a link across its doorway, and a walk through the doorway takes it, which
// is where an advanced hostile opens the door.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <glm/geometric.hpp>

#include "ai/AIManager.h"
#include "app/ClientSession.h"
#include "platform/engine/World.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/OffMeshLink.h"

namespace bl::test {
namespace {

struct HouseRoutes : ::testing::Test {
  std::unique_ptr<ClientSession> session;
  World* world = nullptr;

  void SetUp() override {
    SessionOptions options;
    options.scene = "SUBURBAN HOUSE";
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    world = &session->world(1);
    session->Step();
  }
  // The baked link of that name under the door's doorway marker.
  const NavOffMeshLink* LinkAt(const SceneObject& door, std::string_view name) const {
    const Transform* marker = door.transform().parent();
    for (const NavOffMeshLink& link : NavMesh::Of(*world).bakedOffMeshLinks())
      if (link.component && link.component->gameObject().transform().parent() == marker &&
          link.component->gameObject().name() == name)
        return &link;
    return nullptr;
  }
};

bool Near(glm::vec3 a, glm::vec3 b) { return glm::distance(a, b) < 0.05f; }

// The doors stand in the bake, so a doorway is crossed on its link or not at all.
TEST_F(HouseRoutes, EveryDoorHasALinkAcrossItsDoorwayThatJoinsTheMesh) {
  std::vector<const SceneObject*> doors;
  for (const Transform* marker : world->Find("Doorways")->transform().children())
    doors.push_back(world->Find(marker->gameObject().path() + "/Door"));
  ASSERT_EQ(doors.size(), 15u);
  AIManager* manager = AIManager::instance(*world);
  ASSERT_TRUE(manager);
  for (const auto& listed : manager->doors)
    EXPECT_NE(std::find(doors.begin(), doors.end(), listed.get()), doors.end()) << "a listed door in no doorway";
  std::set<const NavOffMeshLink*> used;
  for (const SceneObject* found : doors) {
    ASSERT_TRUE(found);
    const SceneObject& door = *found;
    SCOPED_TRACE(door.path());
    const Transform& marker = *door.transform().parent();
    const NavOffMeshLink* link = LinkAt(door, "NavLink");
    ASSERT_TRUE(link) << "no link joined the mesh at this door";
    EXPECT_TRUE(used.insert(link).second);
    EXPECT_TRUE(link->bidirectional) << "hostiles walk out of rooms too";
    const glm::vec3 middle = (link->start + link->end) * 0.5f;
    EXPECT_LT(glm::distance(middle, marker.position()), 0.05f) << "the link's middle is the threshold";
    // Across the wall, not along it: its ends lie before and behind the threshold.
    EXPECT_LT(glm::dot(link->start - marker.position(), marker.forward()), -0.4f);
    EXPECT_GT(glm::dot(link->end - marker.position(), marker.forward()), 0.4f);
  }
  EXPECT_EQ(used.size(), NavMesh::Of(*world).bakedOffMeshLinks().size()) << "a link in no doorway";
}

TEST_F(HouseRoutes, AWalkThroughEveryListedDoorwayCrossesOnItsLinkBothWays) {
  const NavMesh& nav = NavMesh::Of(*world);
  for (const auto& ref : AIManager::instance(*world)->doors) {
    const SceneObject& door = *ref;
    SCOPED_TRACE(door.path());
    const NavOffMeshLink* link = LinkAt(door, "NavLink");
    ASSERT_TRUE(link);
    const Transform& marker = *door.transform().parent();
    // The hallway is 1.25 m clear: its side stays in it, 10 cm past the link's end.
    const glm::vec3 before = marker.position() - marker.forward() * 0.7f;
    const glm::vec3 behind = marker.position() + marker.forward() * 1.5f;
    const auto crosses = [&](glm::vec3 from, glm::vec3 to) {
      const NavPath path = nav.FindPath(from, to);
      if (path.status != NavPathStatus::Complete) return false;
      const auto has = [&](glm::vec3 p) {
        return std::any_of(path.corners.begin(), path.corners.end(), [&](glm::vec3 c) { return Near(c, p); });
      };
      return has(link->start) && has(link->end);
    };
    EXPECT_TRUE(crosses(before, behind)) << "into the room";
    EXPECT_TRUE(crosses(behind, before)) << "out of it";
  }
}

}  // namespace
}  // namespace bl::test
