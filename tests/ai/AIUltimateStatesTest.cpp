// The advanced hostile's senses and states on one offline client: the forward cone, cover
// after detection, following a heard player, the damage state's turn, the stun that costs
// it its hostage, and the doors it opens when it starts across an off-mesh link.
#include <gtest/gtest.h>

#include "ai/AIManager.h"
#include "ai/AIUltimateRig.h"
#include "platform/nav/OffMeshLink.h"
#include "world/DoorMain.h"

namespace bl::test {
namespace {

// One player position in world space; the hostile stands at the origin looking along +z.
struct ConeCase {
  glm::vec3 target;
  bool detected;
};

class UltimateCone : public ::testing::TestWithParam<ConeCase> {};

// The rig's sensor reaches 20 units and asks for no line of sight, and no target is farther than
// 10.8 units away. Distance and walls therefore decide nothing here, and the angle alone separates
// the cases.
TEST_P(UltimateCone, OnlyAPlayerInsideTheThreeDimensionalConeIsDetected) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate();
  AddTarget(*rig.world, GetParam().target);
  rig.Step(2);
  // Comparing the two booleans checks both directions: a missed player fails as well as one
  // wrongly seen.
  EXPECT_EQ(ai.aIUltimateState == AIUltimateState::detected, GetParam().detected);
  if (!GetParam().detected) {
    EXPECT_TRUE(ai.agent->isStopped);
  }
}

// The two players ahead but above or below are the ones a flat test would accept: seen from above
// both are at 0 degrees, yet in space they lie 58 and 45 degrees off the forward axis.
INSTANTIATE_TEST_SUITE_P(Cases, UltimateCone,
                         ::testing::Values(ConeCase{{0.f, 0.f, 10.f}, true},   // straight ahead
                                           ConeCase{{4.f, 0.f, 10.f}, true},   // 21.8 degrees aside
                                           ConeCase{{0.f, 8.f, 5.f}, false},   // ahead but far above
                                           ConeCase{{0.f, -6.f, 6.f}, false},  // ahead but far below
                                           ConeCase{{8.f, 0.f, 0.f}, false},   // beside
                                           ConeCase{{0.f, 0.f, -8.f}, false}));

// The player starts 58 degrees above the forward axis, outside the cone but inside the sensor's
// radius, so the hostile has to pitch upward before it can detect him.
TEST(UltimateStates, APlayerAboveIsTurnedTowardUntilTheConeTestPasses) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate([](AIUltimate& a) { a.turnSmoothSpeed = 3.f; });
  AddTarget(*rig.world, {0.f, 8.f, 5.f});
  rig.Step(2);
  // Without this check, a hostile that had already left idle would skip the loop below and the
  // turn would go untested.
  ASSERT_EQ(ai.aIUltimateState, AIUltimateState::idle);
  // The limit of 120 frames makes a hostile that never turns fail the next expectation instead of
  // hanging the test.
  int frames = 0;
  while (ai.aIUltimateState == AIUltimateState::idle && frames++ < 120) rig.Step();
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::detected);
  // A forward y of 0.3 is a pitch of about 17 degrees, so turning about the vertical axis alone
  // cannot pass.
  EXPECT_GT(ai.transform().forward().y, 0.3f);
}

// Each pass builds a fresh rig. The only difference is whether the hostile has a cover spot, and
// that alone selects the branch after detection.
TEST(UltimateStates, DetectionLeadsToShootAfterTheDrawnDelayOrToCoverWhereItStays) {
  for (bool withCover : {false, true}) {
    UltimateRig rig;
    SceneObject& spot = rig.world->CreateObject("CoverSpot");
    AIUltimate& ai = rig.Ultimate([&](AIUltimate& a) {
      if (withCover) a.coverSpots = {&spot};
    });
    AddTarget(*rig.world, {0.f, 0.f, 10.f});
    rig.Step(2);
    if (withCover) {
      EXPECT_EQ(ai.aIUltimateState, AIUltimateState::cover);
      // Six seconds is far beyond the shooting delay tested below, so a hostile that merely paused
      // in cover before firing would be caught here, by its state or by a magazine below the rig's
      // 30 rounds.
      rig.StepFor(6.f);
      EXPECT_EQ(ai.aIUltimateState, AIUltimateState::cover);
      EXPECT_EQ(ai.currentGun->noOfBullets, 30);
      continue;
    }
    EXPECT_EQ(ai.aIUltimateState, AIUltimateState::detected);
    // The two waits bracket the random delay: it must not have run out after 0.45 s, and must have
    // after 1.05 s in total.
    rig.StepFor(0.45f);
    EXPECT_EQ(ai.aIUltimateState, AIUltimateState::detected);
    rig.StepFor(0.6f);
    EXPECT_EQ(ai.aIUltimateState, AIUltimateState::shoot);
  }
}

TEST(UltimateStates, AHeardPlayerIsFollowedWhereverHeGoesAndALaterShotChangesNothing) {
  UltimateRig rig;
  AddFloor(*rig.world);
  // Both players stand about 8.5 units away, so a radius of 1 keeps sight out of it and leaves
  // hearing as the only cause.
  AIUltimate& ai = rig.Ultimate([](AIUltimate& a) { a.sensor->radius = 1.f; });
  SceneObject& first = AddTarget(*rig.world, {6.f, 0.9f, 6.f});
  SceneObject& second = AddTarget(*rig.world, {-6.f, 0.9f, 6.f});
  rig.Step(2);
  // The shot alerts the hostile and halts its agent within the call; the destination is set only
  // by the following step, which is why the checks are split around it.
  ai.ShootHeard(first);
  EXPECT_TRUE(ai.alerted);
  EXPECT_TRUE(ai.agent->isStopped);
  rig.Step();
  // Height is dropped because the players' centres are 0.9 above the floor while the destination
  // lies on the navigation mesh.
  const auto across = [](glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); };
  EXPECT_LT(across(ai.agent->destination(), first.transform().position()), 0.1f);
  EXPECT_FALSE(ai.agent->isStopped);
  // The first player moves and the second fires before the same step, so the new destination shows
  // both that the hostile tracks a moving player and that it keeps the first one it heard.
  first.transform().SetPosition({8.f, 0.9f, -4.f});
  ai.ShootHeard(second);
  rig.Step();
  EXPECT_EQ(ai.enemyByHear.get(), &first);
  EXPECT_LT(across(ai.agent->destination(), first.transform().position()), 0.1f);
  EXPECT_TRUE(ai.anim->GetBool("jog"));
}

TEST(UltimateStates, InTheDamageStateASightingWaitsForTheTurnToEnd) {
  UltimateRig rig;
  // With a radius of 3 the shooter at 10 units is out of reach when he hits, and comes into reach
  // only when moved to 2 units below.
  AIUltimate& ai = rig.Ultimate([](AIUltimate& a) { a.sensor->radius = 3.f; });
  SceneObject& shooter = AddTarget(*rig.world, {0.f, 0.f, -10.f});
  {
    World::AwakeGuard guard(*rig.world);
    shooter.AddComponent<net::NetworkView>().SetViewId(900);
  }
  rig.Step();
  ai.TakeDamageRPC(10.f, shooter);
  rig.Step();
  ASSERT_EQ(ai.aIUltimateState, AIUltimateState::damage);
  EXPECT_EQ(ai.latestTarget.get(), &shooter);
  EXPECT_FLOAT_EQ(ai.health, 90.f);
  EXPECT_NEAR(ai.morale, 0.8f, 1e-6f);
  shooter.transform().SetPosition({0.f, 0.f, -2.f});
  // The sighting must still be ignored after 0.55 s and accepted by 0.7 s, so the turn has to end
  // between the two.
  rig.StepFor(0.55f);
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::damage);
  rig.StepFor(0.15f);
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::detected);
  // It turned toward the one who hit it.
  EXPECT_LT(ai.transform().forward().z, 0.f);
}

TEST(UltimateStates, AStunLetsGoOfTheHostageUnlessTheHostileGaveUpMeanwhile) {
  for (bool brokenWhileStunned : {false, true}) {
    UltimateRig rig;
    // A chance of 2 would normally run the execution countdown out in about four seconds. The
    // hostage surviving the 15 second stun therefore also shows that the countdown does not finish
    // during it.
    AIUltimate& ai = rig.HostageTaker(2);
    SceneObject& player = AddTarget(*rig.world, {0.f, 0.f, -10.f});
    ai.FlashedUltimateStateRPC();
    rig.Step();
    ASSERT_EQ(ai.aIUltimateState, AIUltimateState::flashed);
    EXPECT_TRUE(ai.flashed);
    EXPECT_TRUE(ai.anim->GetBool("flashed"));
    if (brokenWhileStunned)
      for (int i = 0; i < 3; ++i) ai.WarnCheck(player);
    // The waits of 14.9 s and 0.2 s bracket the end of a 15 second stun; the hostage must not be
    // released early.
    rig.StepFor(14.9f);
    EXPECT_TRUE(ai.holdingHostage);
    rig.StepFor(0.2f);
    if (brokenWhileStunned) {
      EXPECT_EQ(ai.aIUltimateState, AIUltimateState::surrender);
      EXPECT_TRUE(ai.holdingHostage);
    } else {
      EXPECT_EQ(ai.aIUltimateState, AIUltimateState::shoot);
      EXPECT_FALSE(ai.holdingHostage);
      EXPECT_FALSE(ai.flashed);
      EXPECT_FALSE(ai.anim->GetBool("flashed"));
    }
    EXPECT_FALSE(rig.hostage->dead);
  }
}

// Surrender resists a later stun or return to shooting, but arrest may still replace it; after
// arrest, surrender has no effect. The calls in each group share one step, so their order decides
// the result.
TEST(UltimateStates, OutcomesStayFinal) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate();
  rig.Step();
  ai.SurrenderUltimateStateRPC();
  ai.FlashedUltimateStateRPC();
  ai.ShootUltimateStateRPC();
  rig.Step();
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::surrender);
  ai.ArrestUltimateStateRPC();
  ai.SurrenderUltimateStateRPC();
  rig.Step();
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::arrested);
  EXPECT_TRUE(ai.arrested);
  // The rig builds the gun with its collider disabled, so finding it enabled means it was switched
  // on along the way to the arrest.
  EXPECT_TRUE(ai.currentWeapon->GetComponent<BoxCollider>()->enabled());
}

// Two floors at different heights joined by a link; the hostile patrols from the low one to
// the high one and crosses it.
struct LinkedFloors : UltimateRig {
  LinkedFloors() {
    World& w = *world;
    const int ground = w.layers().NameToLayer("Ground");
    // Each tuple is centre x, top height and width. The low floor spans x from -6 to 0 at height
    // 0, the high one from 1.5 to 7.5 at height 2, leaving a gap that only the link bridges.
    for (auto [x, y, width] : {std::tuple{-3.f, 0.f, 6.f}, std::tuple{4.5f, 2.f, 6.f}}) {
      SceneObject& floor = w.CreateObject("Floor");
      floor.SetLayer(ground);
      floor.transform().SetPosition({x, y - 0.5f, 0.f});
      floor.AddComponent<BoxCollider>().size = {width, 1.f, 6.f};
    }
    SceneObject& linkObject = w.CreateObject("Doorway");
    auto& link = linkObject.AddComponent<OffMeshLink>();
    link.startPoint = {-0.4f, 0.f, 0.f};
    link.endPoint = {1.9f, 2.f, 0.f};
    link.radius = 0.3f;
    // The bake reads the world's geometry, so both floors must exist before it.
    const NavBakeResult baked = NavMesh::BakeFromWorld(w);
    EXPECT_TRUE(baked.ok) << baked.error;
    World::AwakeGuard guard(w);
    // The first and third doors share one place, about 1.1 units from the link's start, to force a
    // tie; the second is far off.
    for (glm::vec3 at : {glm::vec3(0.f, 0.f, 1.f), glm::vec3(6.f, 0.f, 6.f), glm::vec3(0.f, 0.f, 1.f)}) {
      SceneObject& door = w.CreateObject("Door");
      doors.push_back(&door.AddComponent<DoorMain>());
      door.transform().SetPosition(at);
    }
    SceneObject& m = w.CreateObject("AIManager");
    m.AddComponent<net::NetworkView>().SetViewId(40);
    auto* manager = &m.AddComponent<AIManager>();
    // The manager's list keeps the order of creation, which the tie between equally near doors
    // depends on.
    for (DoorMain* d : doors) manager->doors.push_back(&d->gameObject());
  }
  std::vector<DoorMain*> doors;
};

TEST(UltimateStates, StartingAcrossALinkOpensTheNearestListedDoorLockedOrOpen) {
  LinkedFloors rig;
  SceneObject& goal = rig.world->CreateObject("WayPoint");
  goal.transform().SetPosition({6.f, 2.f, 0.f});
  AIUltimate& ai = rig.Ultimate(
      [&](AIUltimate& a) {
        a.patrol = true;
        a.wayPoints = {&goal};
        a.sensor->radius = 0.5f;
      },
      {-4.f, 0.f, 0.f});
  rig.Step();
  for (DoorMain* d : rig.doors) d->isLocked = true;
  // Door 0 is made open and locked at once, so neither condition may exclude it from the choice.
  rig.doors[0]->opened = true;
  rig.doors[0]->closed = false;
  bool crossed = false;
  // The loop stops on the first frame on the link, so the door is checked as the crossing starts,
  // not after it.
  for (int i = 0; i < 600 && !crossed; ++i) {
    rig.Step();
    crossed = ai.agent->isOnOffMeshLink();
  }
  ASSERT_TRUE(crossed);
  // The first of two equally near doors wins.
  EXPECT_EQ(ai.nearDoor.get(), &rig.doors[0]->gameObject());
  EXPECT_FALSE(rig.doors[0]->isLocked);
  EXPECT_FALSE(rig.doors[0]->canInteractDoor);
  // Door 2 stands exactly where door 0 does, so its untouched state proves that a single door is
  // handled, not every door at that spot.
  for (size_t i : {size_t{1}, size_t{2}}) {
    EXPECT_TRUE(rig.doors[i]->isLocked);
    EXPECT_TRUE(rig.doors[i]->canInteractDoor);
  }
}

struct HearingCase {
  int32_t hearingChance;
  bool holdingHostage;
  bool heard;
};

class UltimateHearing : public ::testing::TestWithParam<HearingCase> {};

TEST_P(UltimateHearing, AGunshotVolumeIsHeardByTheRollAndTheHeardPlayerIsTheShooter) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate([](AIUltimate& a) {
    a.sensor->radius = 1.f;
    a.holdingHostage = GetParam().holdingHostage;
  });
  SceneObject& shooter = AddTarget(*rig.world, {0.f, 0.f, -10.f});
  Collider* volume = nullptr;
  {
    World::AwakeGuard guard(*rig.world);
    shooter.AddComponent<net::NetworkView>().SetViewId(900);
    // The volume is a child of the shooter, and the hostile must name the shooter as the one it
    // heard, not the volume it touched.
    SceneObject& sound = rig.world->CreateObject("GunshotVolume", &shooter);
    sound.SetTag(std::string(tags::kAudioCollider));
    auto& box = sound.AddComponent<BoxCollider>();
    box.isTrigger = true;
    volume = &box;
  }
  rig.Step();
  // Set after the first step because the master draws its own value at creation, which would
  // otherwise replace this one.
  ai.hearingChance = GetParam().hearingChance;
  // The roll is [0, 20): a chance of 20 always hears, 0 never.
  for (int i = 0; i < 20; ++i) ai.OnTriggerEnter(*volume);
  EXPECT_EQ(ai.alerted, GetParam().heard);
  EXPECT_EQ(ai.heardEnemy, GetParam().heard);
  EXPECT_EQ(ai.enemyByHear.get(), GetParam().heard ? &shooter : nullptr);
}

// The last case has a roll that cannot fail, so only the held hostage can explain the silence.
INSTANTIATE_TEST_SUITE_P(Cases, UltimateHearing,
                         ::testing::Values(HearingCase{AIUltimate::kHearingRoll, false, true},
                                           HearingCase{0, false, false},
                                           HearingCase{AIUltimate::kHearingRoll, true, false}));

// Against the roll of 20 values, 5 to 9 means hearing 25 to 45 percent of shots. The offline
// client is its own master, so it makes the draw itself.
TEST(UltimateStates, TheMasterDrawsTheHearingChanceFromFiveToNineAtCreation) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate();
  rig.Step();
  EXPECT_GE(ai.hearingChance, 5);
  EXPECT_LE(ai.hearingChance, 9);
}

}  // namespace
}  // namespace bl::test
