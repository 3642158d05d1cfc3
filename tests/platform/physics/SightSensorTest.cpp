/*
 * Checks which objects a guard's sight sensor lists, in what order, and what hides them. A shared
 * scene puts the guard at height 1 with separate layers for targets and for walls that block
 * sight. The tests place objects, step the world so that the sensor looks again, and compare
 * names. A change to the scene or the sensor's settings shows in the list only after a step,
 * except that disabling the sensor empties it at once.
 */
#include "PhysicsTestSupport.h"
#include "platform/physics/SightSensor.h"
#include "platform/physics/SightTarget.h"

namespace bl::test {
namespace {

constexpr int kTargets = 8, kWalls = 16;

struct SensorScene : PhysicsScene {
  SceneObject& guard;
  SightSensor& sensor;
  // The guard has to be declared before the sensor, since members are initialised in that order
  // and the sensor is added to the guard.
  SensorScene() : guard(Object("Guard", {0, 1, 0})), sensor(guard.AddComponent<SightSensor>()) {
    guard.AddComponent<SphereCollider>().radius = 0.4f;  // its own body: never seen, never blocks
    sensor.targetMask = static_cast<int32_t>(Layers::MaskOf(kTargets));
    sensor.blockingMask = static_cast<int32_t>(Layers::MaskOf(kWalls));
  }
  SceneObject& Target(const std::string& name, glm::vec3 at) { return Sphere(name, at, 0.3f, kTargets).gameObject(); }
  std::vector<std::string> Seen() {
    std::vector<std::string> out;
    // An entry can outlive its object, so an empty one is named instead of read through.
    for (const auto& o : sensor.detected()) out.push_back(o ? o->name() : "<gone>");
    return out;
  }
  static std::vector<std::string> Names(const std::vector<SceneObject*>& objects) {
    std::vector<std::string> out;
    for (SceneObject* o : objects) out.push_back(o->name());
    return out;
  }
};

TEST(PhysicsSightSensor, ListInCreationOrderAndByDistance) {
  SensorScene s;
  s.Target("A", {0, 1, 6});
  s.Target("B", {-8, 1, 0});
  s.Target("C", {2, 1, 1});
  s.Target("Far", {0, 1, 12});
  s.Box("Crate", {3, 1, 3}, {1, 1, 1});  // not on the target layer
  s.world.Step();
  EXPECT_EQ(s.Seen(), (std::vector<std::string>{"A", "B", "C"}));
  // The distances from the guard are 6 for A, 8 for B and about 2.2 for C.
  EXPECT_EQ(SensorScene::Names(s.sensor.DetectedByDistance()), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(s.sensor.Nearest(), s.world.Find("C"));
  EXPECT_TRUE(s.sensor.IsDetected(*s.world.Find("A")));
  EXPECT_FALSE(s.sensor.IsDetected(*s.world.Find("Far")));
  // The list follows the world each frame.
  s.world.Find("A")->transform().SetPosition({0, 1, 20});
  s.world.Destroy(*s.world.Find("B"));
  s.world.Step();
  s.world.Step();
  EXPECT_EQ(s.Seen(), (std::vector<std::string>{"C"}));
  s.world.Destroy(*s.world.Find("C"));
  s.world.Step();
  EXPECT_EQ(s.sensor.Nearest(), nullptr);
}

TEST(PhysicsSightSensor, TheNearestOfTwoAtOneDistanceIsTheOlder) {
  SensorScene s;
  s.Target("First", {0, 1, 4});
  s.Target("Second", {4, 1, 0});
  s.world.Step();
  EXPECT_EQ(s.sensor.Nearest(), s.world.Find("First"));
  // Sorting must settle a tie the same way as Nearest, by age.
  EXPECT_EQ(s.sensor.DetectedByDistance().front(), s.sensor.Nearest());
}

TEST(PhysicsSightSensor, ConeAlongForward) {
  SensorScene s;
  s.sensor.volume = SightSensor::Volume::Cone;
  s.sensor.halfAngle = 30.f;
  s.Target("Ahead", {1, 1, 6});   // about 9.5 degrees off
  s.Target("Aside", {6, 1, 1});   // about 80 degrees off
  s.Target("Behind", {0, 1, -5});
  s.world.Step();
  EXPECT_EQ(s.Seen(), (std::vector<std::string>{"Ahead"}));
  // The turn swaps the two: Aside is now about 9.5 degrees off and Ahead about 80.
  s.guard.transform().SetEulerAngles({0, 90, 0});  // now facing +x
  s.world.Step();
  EXPECT_EQ(s.Seen(), (std::vector<std::string>{"Aside"}));
}

TEST(PhysicsSightSensor, LineOfSightAndCheckPoints) {
  SensorScene s;
  SceneObject& hidden = s.Target("Hidden", {0, 1, 6});
  s.Target("Open", {3, 1, 6});
  // The wall's top is at 0.75 + 0.75 = 1.5, above the level line at height 1. The line to Open
  // crosses z = 4 at x = 2, well past the wall's edge at 0.75.
  auto& wall = s.Box("LowWall", {0, 0.75f, 4}, {1.5f, 1.5f, 0.2f}, kWalls);  // hides Hidden's centre
  s.world.Step();
  EXPECT_EQ(s.Seen(), (std::vector<std::string>{"Open"}));

  // A head showing over the wall is enough.
  hidden.AddComponent<SightTarget>().checkPoints = {{0, 0, 0}, {0, 1.2f, 0}};
  s.world.Step();
  EXPECT_EQ(s.Seen(), (std::vector<std::string>{"Hidden", "Open"}));
  hidden.GetComponent<SightTarget>()->checkPoints.clear();

  // Walls on other layers, or no sight test at all, do not hide it.
  s.world.Step();
  EXPECT_EQ(s.Seen().size(), 1u);
  wall.gameObject().SetLayer(0);
  s.world.Step();
  EXPECT_EQ(s.Seen().size(), 2u);
  wall.gameObject().SetLayer(kWalls);
  s.sensor.requireLineOfSight = false;
  s.world.Step();
  EXPECT_EQ(s.Seen().size(), 2u);
}

TEST(PhysicsSightSensor, MaxTargetsBoundsTheLook) {
  SensorScene s;
  for (int i = 0; i < 5; ++i) s.Target("T" + std::to_string(i), {static_cast<float>(i) - 2.f, 1, 5});
  s.sensor.maxTargets = 3;
  s.world.Step();
  // The limit keeps the oldest, not the nearest: T0 stays at a distance of about 5.4 while T3, at
  // 5.1, is dropped.
  EXPECT_EQ(s.Seen(), (std::vector<std::string>{"T0", "T1", "T2"}));
  s.sensor.SetEnabled(false);
  EXPECT_TRUE(s.Seen().empty());
}

}  // namespace
}  // namespace bl::test
