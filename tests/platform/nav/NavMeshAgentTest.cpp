/*
 * Drives agents frame by frame over small baked floors and checks how they speed up, turn, stop,
 * wait, and cross links. The usual order is to build geometry, bake it, spawn an agent, give it a
 * destination and step the World until the path is gone, which is how arrival shows. The World
 * steps at a fixed 1/60 s, so times, speeds and frame counts can be worked out. Baking or clearing
 * the mesh also reaches agents that already exist.
 */
#include <functional>

#include "NavScenes.h"
#include "platform/engine/MathUtil.h"
#include "platform/engine/SceneObject.h"
#include "platform/nav/NavMeshAgent.h"

namespace bl::test {
namespace {

// Used both as the World's step and to turn seconds into frames, so the two must stay the same.
constexpr float kFrame = 1.f / 60.f;

// Arrival is judged across the floor: the mesh lies up to one cellHeight (2 cm) above it.
float Across(glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }

class NavAgents : public ::testing::Test {
 protected:
  World world{WorldOptions{.fixedDeltaTime = kFrame}};
  // Belongs to the World above, which must therefore be declared first.
  NavMesh& nav = NavMesh::Of(world);

  // The object is placed before the component is added, so the agent joins the mesh at that spot.
  // Without a baked mesh it is simply not on one yet.
  NavMeshAgent& Spawn(glm::vec3 at) {
    SceneObject& o = world.CreateObject("Agent");
    o.transform().SetPosition(at);
    return o.AddComponent<NavMeshAgent>();
  }
  static glm::vec3 PositionOf(const NavMeshAgent& a) { return a.transform().position(); }
  void RunFor(float seconds) {
    // Rounded because the division may come out just under a whole number, and a plain cast would
    // then lose a frame: 0.5 s must give 30.
    for (int i = 0, n = static_cast<int>(std::round(seconds / kFrame)); i < n; ++i) world.Step();
  }
  // Steps until done() holds; false if it did not within the time.
  bool RunUntil(const std::function<bool()>& done, float seconds = 20.f) {
    // done() is asked after each step, so at least one frame passes before it can hold. Tests also
    // use it to look at the agent in every frame.
    for (int i = 0, n = static_cast<int>(seconds / kFrame); i < n; ++i) {
      world.Step();
      if (done()) return true;
    }
    return false;
  }
};

TEST_F(NavAgents, WalkRoundAnObstacleAtTheirSpeed) {
  NavGeometry g = OpenFloor();
  AddWallAlongX(g, -4.f, 4.f);
  Bake(nav, g);
  NavMeshAgent& agent = Spawn({0.f, 0.f, -5.f});
  ASSERT_TRUE(agent.isOnNavMesh());
  ASSERT_TRUE(agent.SetDestination({0.f, 0.f, 5.f}));
  EXPECT_TRUE(agent.hasPath());
  EXPECT_FALSE(agent.pathPending());
  // The path bends round the wall's end, 0.3 m clear of it: 2 * sqrt(4.3^2 + 4.5^2) + 1 is about
  // 13.4.
  EXPECT_NEAR(agent.remainingDistance(), 13.5f, 0.5f);

  world.Step();
  // After a single frame the speed is one frame's worth of acceleration.
  EXPECT_NEAR(glm::length(agent.velocity()), agent.acceleration * kFrame, 1e-3f) << "starts from rest";
  float fastest = 0.f;
  // Counts the step already taken above.
  int frames = 1;
  const bool arrived = RunUntil([&] {
    ++frames;
    fastest = std::max(fastest, glm::length(agent.velocity()));
    const glm::vec3 p = PositionOf(agent);
    // The wall fills this box. The check runs in every frame because a look at the end alone would
    // miss a cut corner.
    EXPECT_FALSE(p.x > -4.f && p.x < 4.f && p.z > -0.5f && p.z < 0.5f) << "walked into the wall";
    return !agent.hasPath();
  });
  ASSERT_TRUE(arrived);
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(0.f, 0.f, 5.f)), 0.02f);
  // One cell height of 0.02 m plus a little for rounding.
  EXPECT_NEAR(PositionOf(agent).y, 0.f, 0.021f) << "stands on the floor";
  EXPECT_EQ(agent.velocity(), glm::vec3(0.f));
  EXPECT_NEAR(fastest, agent.speed, 0.01f);
  // 13.5 m at 3.5 m/s, plus time lost speeding up and slowing down.
  EXPECT_GT(static_cast<float>(frames) * kFrame, 13.5f / 3.5f);
  // 13.5 / 3.5 is about 3.86 s, so arrival must fall between that and about 5.36 s.
  EXPECT_LT(static_cast<float>(frames) * kFrame, 13.5f / 3.5f + 1.5f);
}

// Doubling back through a 0.9 m doorway at full speed: sharp turns where the lane is narrowest.
TEST_F(NavAgents, WalkThroughANarrowDoorway) {
  NavGeometry g = OpenFloor();
  // The wall spans the whole floor and leaves a gap from x = 3 to x = 3.9. An agent of radius 0.3
  // has a lane 0.9 - 0.6 = 0.3 m wide for its centre.
  AddWallAlongX(g, -10.f, 10.f, 3.f, 0.9f);
  Bake(nav, g);
  NavMeshAgent& agent = Spawn({-5.f, 0.f, -4.f});
  agent.speed = 5.f;
  ASSERT_TRUE(agent.SetDestination({-5.f, 0.f, 4.f}));
  ASSERT_EQ(agent.pathStatus(), NavPathStatus::Complete);
  bool crossed = false;
  const bool arrived = RunUntil(
      [&] {
        const glm::vec3 p = PositionOf(agent);
        const bool inWall = p.z > -0.5f && p.z < 0.5f && (p.x < 3.f || p.x > 3.9f);
        EXPECT_FALSE(inWall) << "at (" << p.x << ", " << p.z << ")";
        // Stays true once the agent has been inside the wall's depth, which proves that it went
        // through the doorway.
        crossed = crossed || (p.z > -0.5f && p.z < 0.5f);
        return !agent.hasPath();
      },
      10.f);
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(crossed);
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(-5.f, 0.f, 4.f)), 0.02f);
}

TEST_F(NavAgents, StopWithinStoppingDistance) {
  Bake(nav, OpenFloor());
  struct Case {
    float stoppingDistance;
    bool autoBraking;
  };
  for (const Case c : {Case{0.f, true}, Case{1.5f, true}, Case{0.f, false}, Case{1.5f, false}}) {
    SCOPED_TRACE(testing::Message() << "stoppingDistance " << c.stoppingDistance << ", autoBraking "
                                    << c.autoBraking);
    NavMeshAgent& agent = Spawn({-6.f, 0.f, 0.f});
    agent.stoppingDistance = c.stoppingDistance;
    agent.autoBraking = c.autoBraking;
    const glm::vec3 goal(4.f, 0.f, 0.f);
    ASSERT_TRUE(agent.SetDestination(goal));
    float lastSpeed = 0.f;
    ASSERT_TRUE(RunUntil([&] {
      const float v = glm::length(agent.velocity());
      // Keeps the speed of the last frame in motion, which tells braking from a sudden stop.
      if (v > 0.f) lastSpeed = v;
      // The first step already gives the agent some speed, so zero here means that it has stopped,
      // not that it has yet to start.
      return v == 0.f;
    }));
    const float left = Across(PositionOf(agent), goal);
    EXPECT_LE(left, c.stoppingDistance + 0.02f);
    EXPECT_GE(left, c.stoppingDistance - 0.05f) << "stopped no earlier than it had to";
    EXPECT_LE(agent.remainingDistance(), c.stoppingDistance + 0.02f);
    // With a stopping distance the agent halts short of the goal and the rest of the path remains.
    // With none it reaches the end and the path is dropped.
    EXPECT_EQ(agent.hasPath(), c.stoppingDistance > 0.f) << "the path ends only at its end";
    if (c.autoBraking) {
      EXPECT_LT(lastSpeed, 1.f) << "slowed down before stopping";
    } else {
      // Without braking it keeps nearly its full 3.5 m/s until the frame in which it stops.
      EXPECT_GT(lastSpeed, 3.f) << "ran on to the stop";
    }
    // Waits on, because an agent that still has a path could creep forward again.
    RunFor(0.5f);
    EXPECT_LE(Across(PositionOf(agent), goal), c.stoppingDistance + 0.02f) << "and stays there";
    // Takes this agent off the floor before the next case spawns its own at the same spot.
    world.Destroy(agent.gameObject());
  }
}

TEST_F(NavAgents, TurnTowardsWhereTheyGoAtAngularSpeed) {
  Bake(nav, OpenFloor());
  NavMeshAgent& agent = Spawn({0.f, 0.f, 0.f});  // facing +z
  // The goal lies straight behind, so the agent has a half turn to make.
  ASSERT_TRUE(agent.SetDestination({0.f, 0.f, -6.f}));
  RunFor(0.5f);
  const float turned = math::Angle(agent.transform().forward(), glm::vec3(0.f, 0.f, 1.f));
  // The angle grows with time only while the turn is unfinished, so it is measured after half a
  // second. The later check at 2 s sees the finished turn.
  EXPECT_NEAR(turned, agent.angularSpeed * 0.5f, 3.f);
  RunFor(1.5f);
  EXPECT_LT(math::Angle(agent.transform().forward(), glm::vec3(0.f, 0.f, -1.f)), 1.f);
}

TEST_F(NavAgents, StoppedAgentHoldsItsPlaceAndResumes) {
  Bake(nav, OpenFloor());
  NavMeshAgent& agent = Spawn({-6.f, 0.f, 0.f});
  ASSERT_TRUE(agent.SetDestination({6.f, 0.f, 0.f}));
  RunFor(0.5f);
  agent.isStopped = true;
  // One step lets the flag take effect before the position to compare with is read.
  world.Step();
  const glm::vec3 held = PositionOf(agent);
  RunFor(1.f);
  EXPECT_EQ(PositionOf(agent), held);
  EXPECT_EQ(agent.velocity(), glm::vec3(0.f));
  EXPECT_TRUE(agent.hasPath());
  // The way is 12 m, and half a second at 3.5 m/s covers at most 1.75 m, so more than 8 m must
  // remain. Stopping keeps the path and does not shorten it.
  EXPECT_GT(agent.remainingDistance(), 8.f);

  agent.isStopped = false;
  EXPECT_TRUE(RunUntil([&] { return !agent.hasPath(); }));
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(6.f, 0.f, 0.f)), 0.02f);
}

TEST_F(NavAgents, DisabledAgentDoesNotMove) {
  Bake(nav, OpenFloor());
  NavMeshAgent& agent = Spawn({-6.f, 0.f, 0.f});
  ASSERT_TRUE(agent.SetDestination({6.f, 0.f, 0.f}));
  RunFor(0.5f);
  // Takes the agent off the mesh: it stands still, and new destinations are refused until it is
  // enabled again.
  agent.SetEnabled(false);
  const glm::vec3 held = PositionOf(agent);
  RunFor(1.f);
  EXPECT_EQ(PositionOf(agent), held);
  EXPECT_FALSE(agent.isOnNavMesh());
  EXPECT_FALSE(agent.SetDestination({6.f, 0.f, 0.f}));

  // Moved while disabled (placed at a cover spot, say): enabling puts it on the mesh there.
  agent.transform().SetPosition({2.f, 0.f, 3.f});
  agent.SetEnabled(true);
  EXPECT_TRUE(agent.isOnNavMesh());
  // The path from before is not taken up again, so a new destination has to be set.
  EXPECT_FALSE(agent.hasPath());
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(2.f, 0.f, 3.f)), 0.01f);
  ASSERT_TRUE(agent.SetDestination({6.f, 0.f, 0.f}));
  EXPECT_TRUE(RunUntil([&] { return !agent.hasPath(); }));
}

TEST_F(NavAgents, TimeScaleZeroHoldsThem) {
  Bake(nav, OpenFloor());
  NavMeshAgent& agent = Spawn({-6.f, 0.f, 0.f});
  ASSERT_TRUE(agent.SetDestination({6.f, 0.f, 0.f}));
  RunFor(0.5f);
  // Unlike isStopped this holds the whole World's game time, and the agent needs no call to go on
  // afterwards.
  world.time().timeScale = 0.f;
  const glm::vec3 held = PositionOf(agent);
  RunFor(1.f);
  EXPECT_EQ(PositionOf(agent), held);
  world.time().timeScale = 1.f;
  world.Step();
  // A frame at 3.5 m/s covers about 0.058 m, so one step is enough to show that it moves again.
  EXPECT_GT(Across(PositionOf(agent), held), 0.01f);
}

TEST_F(NavAgents, ResetPathAndWarp) {
  Bake(nav, OpenFloor());
  NavMeshAgent& agent = Spawn({-6.f, 0.f, 0.f});
  ASSERT_TRUE(agent.SetDestination({6.f, 0.f, 0.f}));
  RunFor(0.5f);
  // Dropping the path also halts the agent: it does not coast on, as the exact comparison below
  // shows.
  agent.ResetPath();
  EXPECT_FALSE(agent.hasPath());
  const glm::vec3 held = PositionOf(agent);
  RunFor(0.5f);
  EXPECT_EQ(PositionOf(agent), held);

  ASSERT_TRUE(agent.SetDestination({6.f, 0.f, 0.f}));
  // The point is half a metre above the floor. Warp finds the mesh beneath it, sets the agent
  // there and drops the path.
  EXPECT_TRUE(agent.Warp({3.f, 0.5f, 4.f}));
  EXPECT_FALSE(agent.hasPath());
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(3.f, 0.f, 4.f)), 0.01f);
  EXPECT_FALSE(agent.Warp({40.f, 0.f, 0.f})) << "nowhere near the mesh";
}

TEST_F(NavAgents, PartialPathEndsAsNearAsItGets) {
  NavGeometry g = OpenFloor();
  AddWallAlongX(g, -10.f, 10.f);  // splits the floor in two
  Bake(nav, g);
  NavMeshAgent& agent = Spawn({0.f, 0.f, -5.f});
  // Accepted although the goal cannot be reached; pathStatus() is what tells a partial path from a
  // complete one.
  ASSERT_TRUE(agent.SetDestination({0.f, 0.f, 5.f}));
  EXPECT_EQ(agent.pathStatus(), NavPathStatus::Partial);
  ASSERT_TRUE(RunUntil([&] { return !agent.hasPath(); }));
  // The wall's face is at z = -0.5 and the agent keeps its radius of 0.3 away, so it ends near
  // -0.8.
  EXPECT_NEAR(PositionOf(agent).z, -0.5f - 0.3f, 0.11f) << "waits at the wall";
}

TEST_F(NavAgents, BaseOffsetRaisesTheObject) {
  Bake(nav, OpenFloor());
  NavMeshAgent& agent = Spawn({0.f, 0.f, 0.f});
  // Lifts the object's transform above the mesh, while nextPosition() stays down on it.
  agent.baseOffset = 0.9f;
  ASSERT_TRUE(agent.SetDestination({2.f, 0.f, 0.f}));
  ASSERT_TRUE(RunUntil([&] { return !agent.hasPath(); }));
  EXPECT_NEAR(PositionOf(agent).y, 0.9f, 0.06f);
  EXPECT_NEAR(agent.nextPosition().y, 0.f, 0.06f);
}

TEST_F(NavAgents, AgentsMadeBeforeTheBakeJoinTheMeshWhenItComes) {
  NavMeshAgent& agent = Spawn({1.f, 0.f, 1.f});
  // Without a mesh the agent exists but can take no destination.
  EXPECT_FALSE(agent.isOnNavMesh());
  EXPECT_FALSE(agent.SetDestination({5.f, 0.f, 5.f}));
  Bake(nav, OpenFloor());
  // The bake itself puts the waiting agent on the mesh; no step is needed in between.
  EXPECT_TRUE(agent.isOnNavMesh());
  ASSERT_TRUE(agent.SetDestination({5.f, 0.f, 5.f}));
  RunFor(0.5f);

  // A new bake keeps it on its way.
  Bake(nav, OpenFloor());
  EXPECT_TRUE(agent.hasPath());
  EXPECT_TRUE(RunUntil([&] { return !agent.hasPath(); }));
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(5.f, 0.f, 5.f)), 0.02f);

  nav.Clear();
  // Clearing takes agents off the mesh at once, as baking puts them on.
  EXPECT_FALSE(agent.isOnNavMesh());
}

TEST_F(NavAgents, MovingTheObjectMovesTheAgentAndKeepsItsPath) {
  NavGeometry g = OpenFloor();
  // The wall crosses the whole floor with a 2 m gap from x = -1 to x = 1. Start and goal are on
  // the same side, so the first path does not need the gap.
  AddWallAlongX(g, -10.f, 10.f, -1.f, 2.f);
  Bake(nav, g);
  NavMeshAgent& agent = Spawn({-6.f, 0.f, -6.f});
  ASSERT_TRUE(agent.SetDestination({6.f, 0.f, -6.f}));
  RunFor(0.2f);
  agent.transform().SetPosition({-6.f, 0.f, 6.f});  // over the wall, out of the agent's reach
  world.Step();
  EXPECT_TRUE(agent.hasPath());
  // The agent accepts the new place instead of pulling the object back to where it had walked.
  EXPECT_GT(PositionOf(agent).z, 5.f);
  ASSERT_TRUE(RunUntil([&] { return !agent.hasPath(); }));
  // The destination outlives the move, and the route to it is found again from the new place.
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(6.f, 0.f, -6.f)), 0.02f) << "came back through the gap";
}

TEST_F(NavAgents, DestroyedAgentsLeaveTheMesh) {
  Bake(nav, OpenFloor());
  NavMeshAgent& agent = Spawn({0.f, 0.f, 0.f});
  ASSERT_TRUE(agent.SetDestination({5.f, 0.f, 0.f}));
  world.Destroy(agent.gameObject());
  // Lets the World finish the removal before the next bake.
  world.Step();
  Bake(nav, OpenFloor());  // would tell the destroyed agent if it were still listed
  NavMeshAgent& other = Spawn({0.f, 0.f, 0.f});
  EXPECT_TRUE(other.SetDestination({5.f, 0.f, 0.f}));
}

// Two floors joined by a link from the lower to the upper one.
class NavAgentLinks : public NavAgents {
 protected:
  void SetUp() override {
    NavGeometry g;
    AddFloor(g, -6.f, 0.f, -3.f, 3.f, 0.f);
    AddFloor(g, 1.5f, 7.5f, -3.f, 3.f, 2.f);
    // Added before the bake, so the link is part of the mesh when the first agent asks for a path.
    // The id is kept to recognise it later.
    linkId = nav.AddOffMeshLink(low, high, 0.3f, true);
    Bake(nav, g);
  }
  // Each end lies 0.4 m in from its floor's edge, more than the agent's radius of 0.3, so it falls
  // on ground that an agent can stand on.
  const glm::vec3 low{-0.4f, 0.f, 0.f};
  const glm::vec3 high{1.9f, 2.f, 0.f};
  int32_t linkId = -1;
};

TEST_F(NavAgentLinks, AgentCrossesALinkAtItsSpeed) {
  NavMeshAgent& agent = Spawn({-4.f, 0.f, 1.f});
  const glm::vec3 goal(5.f, 2.f, 0.f);
  ASSERT_TRUE(agent.SetDestination(goal));
  EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);
  int framesOnLink = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (agent.isOnOffMeshLink()) {
      ++framesOnLink;
      const glm::vec3 p = PositionOf(agent);
      // While crossing, the agent must stay between the two ends in height and along x, with a
      // small allowance for the mesh's own height and for where it steps on.
      EXPECT_GE(p.y, -0.01f);
      EXPECT_LE(p.y, 2.03f);
      EXPECT_GE(p.x, low.x - 0.06f);
      EXPECT_LE(p.x, high.x + 0.01f);
      const auto link = agent.currentOffMeshLinkData();
      EXPECT_TRUE(link && link->linkId == linkId);
    }
    return !agent.hasPath();
  }));
  EXPECT_FALSE(agent.isOnOffMeshLink());
  EXPECT_LT(Across(PositionOf(agent), goal), 0.05f);
  // Measured along the slope, not across the floor: sqrt(2.3^2 + 2^2) is about 3.05 m, which at
  // 3.5 m/s takes 0.87 s or about 52 frames.
  const float expected = glm::distance(low, high) / agent.speed / kFrame;
  EXPECT_NEAR(static_cast<float>(framesOnLink), expected, 2.f);
}

TEST_F(NavAgentLinks, WithoutAutoTraverseTheAgentWaitsForCompletion) {
  NavMeshAgent& agent = Spawn({-4.f, 0.f, 0.f});
  // The agent now stops at the near end of the link and leaves the crossing to the game, for
  // example to play a climbing animation.
  agent.autoTraverseOffMeshLink = false;
  ASSERT_TRUE(agent.SetDestination({5.f, 2.f, 0.f}));
  ASSERT_TRUE(RunUntil([&] { return agent.isOnOffMeshLink(); }));
  const glm::vec3 waiting = PositionOf(agent);
  EXPECT_LT(glm::distance(waiting, low), 0.1f);
  RunFor(1.f);
  EXPECT_TRUE(agent.isOnOffMeshLink());
  // It does not drift while it waits, and it stays marked as on the link.
  EXPECT_EQ(PositionOf(agent), waiting);

  // Puts the agent at the far end at once, without a step. The rest of its path is kept, so it
  // walks on to the goal by itself.
  agent.CompleteOffMeshLink();
  EXPECT_FALSE(agent.isOnOffMeshLink());
  EXPECT_LT(Across(PositionOf(agent), high), 0.1f);
  EXPECT_TRUE(RunUntil([&] { return !agent.hasPath(); }));
  EXPECT_LT(Across(PositionOf(agent), glm::vec3(5.f, 2.f, 0.f)), 0.05f);
}

}  // namespace
}  // namespace bl::test
