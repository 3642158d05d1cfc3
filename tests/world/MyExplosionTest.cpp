// The thrown grenade alone in an offline world of the game's data: its flight against walls and
// floors, its fuse, and whom its sensor stuns, with stand-ins for the people it reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/GrenadeTargets.h"
#include "platform/audio/AudioLog.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "support/GameWorld.h"
#include "support/LogCapture.h"
#include "world/DoorRig.h"
#include "world/MyExplosion.h"

namespace bl::test {
namespace {

// Checks grenades from outside, by their position, the audio log and counters on fake people.
// GrenadeRig builds an offline world with a floor; Block adds walls, Person puts a fake on a
// layer, and Throw spawns the grenade through the network service. Time moves only in Step and
// StepFor, so a test sets people's states before it lets the fuse run. A stun arrives through the
// fakes' interface calls, which raise `stuns` and change `state`.
class FakeAdvancedHostile : public Component, public StunnableHostile {
  BL_COMPONENT(FakeAdvancedHostile, Component)
 public:
  AIUltimateState CurrentUltimateState() const override { return state; }
  // The sender's copy takes the state at once, as the real call does.
  void FlashedUltimateStateRPC() override {
    ++stuns;
    // The changed state alone could keep a second flash from counting, so the flash test later
    // sets it back to idle by hand.
    state = AIUltimateState::flashed;
  }
  AIUltimateState state = AIUltimateState::idle;
  int stuns = 0;
};

class FakeAdvancedHostage : public Component, public StunnableHostage {
  BL_COMPONENT(FakeAdvancedHostage, Component)
 public:
  HostageUltimateState CurrentHostageUltimateState() const override { return state; }
  void HostageUltimateFlashedStateRPC() override {
    ++stuns;
    state = HostageUltimateState::flashed;
  }
  HostageUltimateState state = HostageUltimateState::idle;
  int stuns = 0;
};

class GrenadeRig {
 public:
  // Offline mode is set before the room is created, and Throw then instantiates through the same
  // service. The floor is 1 m thick with its centre at -0.5, so its top lies at y = 0, the height
  // the tests measure from.
  GrenadeRig() : world(MakeGameWorld()) {
    auto& service = *net::NetworkService::Of(*world);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
    Block("Floor", "Ground", {0.f, -0.5f, 0.f}, {40.f, 1.f, 40.f});
  }

  SceneObject& Block(std::string name, std::string_view layer, glm::vec3 at, glm::vec3 size) {
    SceneObject& o = world->CreateObject(std::move(name));
    o.SetLayer(world->layers().NameToLayer(layer));
    o.transform().SetPosition(at);
    o.AddComponent<BoxCollider>().size = size;
    return o;
  }
  // The returned fake is live, so a test can set its state after creation, as long as it does so
  // before stepping past the fuse.
  template <class Fake>
  Fake& Person(std::string name, std::string_view layer, glm::vec3 at) {
    SceneObject& o = world->CreateObject(std::move(name));
    o.SetLayer(world->layers().NameToLayer(layer));
    o.transform().SetPosition(at);
    o.AddComponent<SphereCollider>().radius = 0.3f;
    return o.AddComponent<Fake>();
  }
  // A zero impulse means no launch call at all: the grenade simply drops from `at`. Otherwise it
  // is launched before the first step.
  MyExplosion& Throw(std::string_view grenade, glm::vec3 at, glm::vec3 impulse = glm::vec3(0.f)) {
    SceneObject* o = net::NetworkService::Of(*world)->Instantiate(grenade, at, glm::quat(1.f, 0.f, 0.f, 0.f));
    EXPECT_TRUE(o) << grenade;
    auto* g = o->GetComponent<MyExplosion>();
    if (impulse != glm::vec3(0.f)) g->LaunchRPC(impulse);
    return *g;
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step();
  }
  void StepFor(float seconds) {
    // Rounds up to whole steps. The 1e-3 taken off keeps float error from adding one: with steps
    // of 1/60 s, 0.5 s stays 30 steps even if the division gives 30.00001.
    Step(static_cast<int>(std::ceil(seconds / world->time().fixedDeltaTime - 1e-3f)));
  }
  int Sounds(std::string_view clip) const {
    int n = 0;
    for (const AudioLogEntry& e : AudioLog::Of(*world).entries()) n += e.clip == clip;
    return n;
  }

  std::unique_ptr<World> world;
};

TEST(MyExplosion, AGrenadeBouncesOffAWallAndTheFloorInsteadOfPassingThrough) {
  GrenadeRig rig;
  rig.Block("Wall", "Wall", {0.f, 1.f, 3.f}, {6.f, 2.f, 0.1f});
  MyExplosion& grenade = rig.Throw("ThrownFlashGrenade", {0.f, 1.f, 0.f}, {0.f, 0.5f, 10.f});
  Transform& t = grenade.transform();
  rig.Step();
  // The collider joins the world only some time after the throw: it is still out after one step
  // and in after another 0.06 s.
  EXPECT_FALSE(grenade.meshCollider->inWorld()) << "off while it leaves the hand";
  rig.StepFor(0.06f);
  EXPECT_TRUE(grenade.meshCollider->inWorld());
  // The smallest gap so far between the grenade's position and the wall's middle plane at z = 3.
  // It starts above the first real gap, which is about 3.
  float nearest = 10.f;
  for (int f = 0; f < 90; ++f) {
    rig.Step();
    nearest = std::min(nearest, 3.f - t.position().z);
    // Checked on each frame, so a grenade that slips through and comes back is caught too.
    ASSERT_LT(t.position().z, 3.f) << "frame " << f;
    ASSERT_GT(t.position().y, -0.01f) << "frame " << f;
  }
  EXPECT_LT(nearest, 0.2f) << "it reached the wall";
  // A gap under 0.2 means z once passed 2.8; ending below 2.8 therefore proves that it turned
  // back.
  EXPECT_LT(t.position().z, 2.8f) << "and came back off it";
}

TEST(MyExplosion, ALaunchThatIsNotAFiniteVectorIsRefusedAndTheGrenadeStaysWhole) {
  GrenadeRig rig;
  LogCapture log;
  MyExplosion& grenade = rig.Throw("ThrownFlashGrenade", {0.f, 0.5f, 0.f});
  // Each refused launch must log one warning, hence the two expected below. A NaN or infinity that
  // reached the body would show up in the position.
  grenade.LaunchNetwork({std::nanf(""), 0.f, 1.f});
  grenade.LaunchNetwork({0.f, INFINITY, 0.f});
  rig.StepFor(0.5f);
  const glm::vec3 p = grenade.transform().position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_NEAR(p.x, 0.f, 1e-3f);
  EXPECT_EQ(log.Warnings().size(), 2u);
  grenade.LaunchNetwork({0.f, 0.f, 2.f});  // a good one still flies
  rig.StepFor(0.3f);
  EXPECT_GT(grenade.transform().position().z, 0.3f);
}

TEST(MyExplosion, AFlashGoesOffAfterItsFuseAndStunsOnlyTheAdvancedPeopleStillInTheFight) {
  GrenadeRig rig;
  auto& idle = rig.Person<FakeAdvancedHostile>("Idle", "Hostile", {1.f, 1.f, 1.f});
  auto& shooting = rig.Person<FakeAdvancedHostile>("Shooting", "Hostile", {-1.f, 1.f, 2.f});
  shooting.state = AIUltimateState::shoot;
  // Stands at x = 2, on the grenade's side of the wall at x = 3, so only its state can spare it.
  auto& surrendered = rig.Person<FakeAdvancedHostile>("Surrendered", "Hostile", {2.f, 1.f, 0.f});
  surrendered.state = AIUltimateState::surrender;
  auto& arrested = rig.Person<FakeAdvancedHostile>("Arrested", "Hostile", {0.f, 1.f, -2.f});
  arrested.state = AIUltimateState::arrested;
  auto& hostage = rig.Person<FakeAdvancedHostage>("Hostage", "Hostage", {-2.f, 1.f, 0.f});
  auto& kneeling = rig.Person<FakeAdvancedHostage>("Kneeling", "Hostage", {-2.f, 1.f, -1.f});
  kneeling.state = HostageUltimateState::surrender;
  auto& plain = rig.Person<FakePlainHostile>("Plain", "Hostile", {1.f, 1.f, -1.f});
  auto& far = rig.Person<FakeAdvancedHostile>("Far", "Hostile", {0.f, 1.f, 15.f});
  auto& behindWall = rig.Person<FakeAdvancedHostile>("BehindWall", "Hostile", {4.f, 1.f, 0.f});
  // Spans z from -2 to 2 and reaches up to y = 2.5, which cuts the straight line from the grenade
  // to the person at x = 4.
  rig.Block("Wall", "Wall", {3.f, 1.f, 0.f}, {0.2f, 3.f, 4.f});

  MyExplosion& grenade = rig.Throw("ThrownFlashGrenade", {0.f, 0.1f, 0.f});
  // Brackets the fuse: nothing may happen up to 0.05 s before its end, and everything must have
  // happened 0.15 s after it.
  rig.StepFor(grenade.timeAfterExplode - 0.05f);
  EXPECT_EQ(idle.stuns, 0);
  EXPECT_EQ(rig.Sounds("Flashbang"), 0);
  rig.StepFor(0.2f);
  EXPECT_EQ(rig.Sounds("Flashbang"), 1);
  EXPECT_TRUE(grenade.particleEffect->activeSelf());
  EXPECT_EQ(idle.stuns, 1);
  EXPECT_EQ(shooting.stuns, 1);
  EXPECT_EQ(hostage.stuns, 1);
  for (const auto* spared : {&surrendered, &arrested, &far, &behindWall})
    EXPECT_EQ(spared->stuns, 0) << spared->gameObject().name();
  EXPECT_EQ(kneeling.stuns, 0);
  EXPECT_TRUE(plain.flashes.empty()) << "grenades leave plain hostiles alone";
  EXPECT_FALSE(grenade.sensorObject->activeSelf()) << "a flash tests once";
  idle.state = AIUltimateState::idle;
  rig.StepFor(1.f);
  EXPECT_EQ(idle.stuns, 1);
}

TEST(MyExplosion, AGasCloudCatchesWhoeverWalksInUntilItsDurationRunsOut) {
  struct Case {
    float walkInAfter;  // seconds after the grenade went off
    int stuns;
  };
  // Each hostile stays inside for 0.5 s. Walking in at 9.5 s still stuns and at 10.3 s does not,
  // so the cloud's end lies between 9.5 and 10.3 s. The first case also shows that half a second
  // inside stuns once.
  for (const Case c : {Case{0.5f, 1}, Case{9.5f, 1}, Case{10.3f, 0}}) {
    GrenadeRig rig;
    // Waits 20 m off while the grenade goes off, so a stun can come only from walking in later.
    auto& hostile = rig.Person<FakeAdvancedHostile>("Hostile", "Hostile", {0.f, 1.f, 20.f});
    MyExplosion& grenade = rig.Throw("ThrownGasGrenade", {0.f, 0.1f, 0.f});
    rig.StepFor(grenade.timeAfterExplode + c.walkInAfter);
    EXPECT_EQ(rig.Sounds("GasRelease"), 1);
    hostile.transform().SetPosition({1.f, 1.f, 1.f});
    rig.StepFor(0.5f);
    EXPECT_EQ(hostile.stuns, c.stuns) << "walked in " << c.walkInAfter << " s after";
    // Holds in the late case too, so the cloud does not end by switching its sensor off.
    EXPECT_TRUE(grenade.sensorObject->activeSelf()) << "the cloud keeps its sensor";
  }
}

}  // namespace
}  // namespace bl::test
