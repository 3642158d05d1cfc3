// The advanced hostile's fight on one offline client: the hostage countdown and its pause, the
// breaks and hits that execute the hostage, the shotgun's reach, bursts and pauses, the reload
// in the frame of the last shot, the shot's exact one in five, morale, and death.
#include <gtest/gtest.h>

#include "ai/AIUltimateRig.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Ragdoll.h"

namespace bl::test {
namespace {

// waitChance selects how long the hostage taker waits: 2 gives 4 seconds and 3 gives 7. Only time
// with a player in sight counts toward it.
struct CountdownCase {
  int32_t waitChance;
  float seconds;  // of sight before the execution
};

class UltimateCountdown : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(UltimateCountdown, TheHostageDiesAfterTheSightTimeAndLosingSightPausesTheCount) {
  UltimateRig rig;
  AIUltimate& ai = rig.HostageTaker(GetParam().waitChance);
  SceneObject& player = AddTarget(*rig.world, {0.f, 0.f, 10.f});
  rig.Step();
  ASSERT_EQ(ai.aIUltimateState, AIUltimateState::shoot);
  // Two seconds of the count pass, then the player stands out of reach for ten. Ten is longer than
  // either wait, so a count that kept running would have killed the hostage by now.
  rig.StepFor(2.f);
  player.transform().SetPosition({0.f, 0.f, 60.f});
  rig.StepFor(10.f);
  EXPECT_FALSE(rig.hostage->dead);
  EXPECT_EQ(ai.waitValue, 1);
  player.transform().SetPosition({0.f, 0.f, 10.f});
  // For the 4 second case this is 1.9 seconds, 3.9 in all, and the hostage lives; the next 0.2
  // bring it to 4.1 and it dies. If losing sight restarted the count, it would still be alive
  // then.
  rig.StepFor(GetParam().seconds - 2.f - 0.1f);
  EXPECT_FALSE(rig.hostage->dead);
  rig.StepFor(0.2f);
  EXPECT_TRUE(rig.hostage->dead);
  EXPECT_EQ(rig.hostage->sent, 1);
  // waitValue goes from 1 to -1 when the count ends, so the execution cannot repeat. It costs one
  // bullet of 30, and sent staying at 1 shows that the call went out once.
  EXPECT_EQ(ai.waitValue, -1);
  EXPECT_EQ(ai.currentGun->noOfBullets, 29);
  // Then single shots at the gun's interval, no bursts, and it keeps holding on.
  rig.StepFor(1.f);
  // One second at 0.1 seconds a shot is about ten shots, 29 to 19, with one either way for the
  // frame in which the count falls. Bursts with their pauses would use fewer.
  EXPECT_NEAR(ai.currentGun->noOfBullets, 19, 1);
  EXPECT_TRUE(ai.holdingHostage);
  EXPECT_EQ(rig.hostage->sent, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UltimateCountdown,
                         ::testing::Values(CountdownCase{2, 4.f}, CountdownCase{3, 7.f}));

// The seventh shout from behind breaks him, but that break is spent on the hostage instead of on
// surrendering. It takes an eighth shout to make him give up, so the two outcomes never come from
// the same shout.
TEST(UltimateCombat, TheShoutThatBreaksAHostageTakerKillsTheHostageAndTheNextOneMakesHimSurrender) {
  UltimateRig rig;
  AIUltimate& ai = rig.HostageTaker(3);
  SceneObject& behind = AddTarget(*rig.world, {0.f, 0.f, -30.f});
  for (int i = 0; i < 6; ++i) ai.WarnCheck(behind);
  EXPECT_FALSE(rig.hostage->dead);
  EXPECT_TRUE(ai.holdingHostage);
  ai.WarnCheck(behind);
  EXPECT_TRUE(rig.hostage->dead);
  EXPECT_FALSE(ai.holdingHostage);
  rig.Step();
  EXPECT_NE(ai.aIUltimateState, AIUltimateState::surrender);
  ai.WarnCheck(behind);
  rig.Step();
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::surrender);
  EXPECT_EQ(ai.latestTarget.get(), &behind);
}

// The hit takes health from 100 to 75 and triggers the execution, which costs one bullet. Morale
// stays at 1, unlike for hits on a hostile without a hostage, and the state keeps its value
// although the holdingHostage flag is now false.
TEST(UltimateCombat, AHitThatDoesNotKillAHostageTakerExecutesTheHostageAndChangesNothingElse) {
  UltimateRig rig;
  AIUltimate& ai = rig.HostageTaker(3);
  SceneObject& shooter = AddTarget(*rig.world, {0.f, 0.f, -30.f});
  ai.TakeDamageRPC(25.f, shooter);
  rig.Step();
  EXPECT_TRUE(rig.hostage->dead);
  EXPECT_FALSE(ai.holdingHostage);
  EXPECT_FLOAT_EQ(ai.health, 75.f);
  EXPECT_FLOAT_EQ(ai.morale, 1.f);
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::holdingHostage);
  EXPECT_EQ(ai.currentGun->noOfBullets, 29);
}

// breakingShout is the number of the shout that makes it surrender, counting from 1: the one
// before must leave it standing.
struct ShoutCase {
  glm::vec3 player;
  bool stunned;
  int breakingShout;
};

class UltimateShouts : public ::testing::TestWithParam<ShoutCase> {};

TEST_P(UltimateShouts, MoraleBreaksOnTheShoutItsPlaceDecides) {
  UltimateRig rig;
  // The sensor reaches only 1, so a player 10 away is not noticed and no fight starts. Position
  // and stun are then the only things that differ between the cases.
  AIUltimate& ai = rig.Ultimate([](AIUltimate& a) { a.sensor->radius = 1.f; });
  SceneObject& player = AddTarget(*rig.world, GetParam().player);
  rig.Step();
  if (GetParam().stunned) {
    ai.FlashedUltimateStateRPC();
    rig.Step();
  }
  // Sends one shout fewer than needed, for example 17 of 18 from in front. A frame runs before
  // each check, because the surrender shows in the state only once the machine has stepped.
  for (int i = 1; i < GetParam().breakingShout; ++i) ai.WarnCheck(player);
  rig.Step();
  EXPECT_NE(ai.aIUltimateState, AIUltimateState::surrender);
  ai.WarnCheck(player);
  rig.Step();
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::surrender);
  EXPECT_TRUE(ai.surrender);
}

// The first and last cases put the player in the same place, so the drop from 18 shouts to 3 comes
// from the stun alone. The second player is slightly ahead of the hostile, yet counts as beside it
// and needs 7, like the one behind.
INSTANTIATE_TEST_SUITE_P(Cases, UltimateShouts,
                         ::testing::Values(ShoutCase{{0.f, 0.f, 10.f}, false, 18},   // in front
                                           ShoutCase{{10.f, 0.f, 1.f}, false, 7},    // beside
                                           ShoutCase{{0.f, 0.f, -10.f}, false, 7},   // behind
                                           ShoutCase{{0.f, 0.f, 10.f}, true, 3}));  // stunned

// An ordinary shout records the player in latestTarget. Finding it null shows that the arrested
// hostile drops the shout before doing anything with it.
TEST(UltimateCombat, AShoutAtAnArrestedHostileChangesNothing) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate();
  SceneObject& player = AddTarget(*rig.world, {0.f, 0.f, -10.f});
  ai.ArrestUltimateStateRPC();
  rig.Step();
  ai.WarnCheck(player);
  EXPECT_FLOAT_EQ(ai.morale, 1.f);
  EXPECT_EQ(ai.latestTarget.get(), nullptr);
}

// Each hit takes only 1 health, so five leave 95 and death plays no part. It is the morale lost to
// hits from a player it cannot see that runs out on the fifth.
TEST(UltimateCombat, TheFifthHitFromOutOfSightMakesItSurrender) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate([](AIUltimate& a) { a.sensor->radius = 1.f; });
  SceneObject& shooter = AddTarget(*rig.world, {0.f, 0.f, -10.f});
  for (int i = 0; i < 4; ++i) {
    ai.TakeDamageRPC(1.f, shooter);
    rig.Step();
    EXPECT_EQ(ai.aIUltimateState, AIUltimateState::damage);
  }
  ai.TakeDamageRPC(1.f, shooter);
  rig.Step();
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::surrender);
}

struct RangeCase {
  bool shotgun;
  float distance;
  float damage;
};

class UltimateGunRange : public ::testing::TestWithParam<RangeCase> {};

// Up to 5 the damage is the full 40 and at 25 it has fallen to 10. Past 25 other guns stay at 10,
// while a shotgun gives 0. The case at exactly 25 shows that the limit itself is still within the
// shotgun's reach.
TEST_P(UltimateGunRange, AShotgunDoesNothingBeyondItsRangeAndAnyOtherGunItsLeast) {
  AIGun gun;
  gun.minDamage = 10.f;
  gun.maxDamage = 40.f;
  gun.weaponRangeMin = 5.f;
  gun.weaponRangeMax = 25.f;
  gun.isShotgun = GetParam().shotgun;
  EXPECT_FLOAT_EQ(gun.DamageAt(GetParam().distance), GetParam().damage);
}

INSTANTIATE_TEST_SUITE_P(Cases, UltimateGunRange,
                         ::testing::Values(RangeCase{false, 30.f, 10.f}, RangeCase{true, 30.f, 0.f},
                                           RangeCase{true, 25.f, 10.f}, RangeCase{true, 3.f, 40.f},
                                           RangeCase{false, 3.f, 40.f}));

// A hostile fighting a player in front of it, with the shot frames recorded.
struct Firefight {
  // Both state fields start at shoot, so the fight begins without a change of state. The rig is
  // declared further down but is still built before this body runs.
  explicit Firefight(int32_t magazine) {
    ai = &rig.Ultimate([&](AIUltimate& a) {
      a.aIUltimateState = a.currentAiUltimateState = AIUltimateState::shoot;
      // The magazine size is set along with the bullets, so a reload fills up to this number and
      // not to the gun's usual one.
      GunOf(a).magazineSize = GunOf(a).noOfBullets = magazine;
    });
    AddTarget(*rig.world, {0.f, 0.f, 10.f});
  }
  UltimateRig rig;
  AIUltimate* ai = nullptr;
};

TEST(UltimateCombat, BurstsAreTwoToFourShotsAndThePauseIsFollowedByOneShotInterval) {
  Firefight fight(30);
  AIUltimate& ai = *fight.ai;
  const float frame = fight.rig.world->time().fixedDeltaTime;
  std::vector<std::vector<int>> bursts;
  std::vector<float> pauses;
  int last = ai.currentGun->noOfBullets;
  // Far enough in the past that the first shot opens the first burst, whichever frame it falls in.
  // Without that, bursts.back() would be called on an empty vector.
  int lastShotFrame = -100;
  for (int f = 0; f < 60 * 12 && ai.aIUltimateState == AIUltimateState::shoot; ++f) {
    fight.rig.Step();
    // A shot is recognised by the bullet count changing. The loop ends when the state leaves
    // shoot, so the refill of a reload is never taken for one.
    if (ai.currentGun->noOfBullets == last) continue;
    last = ai.currentGun->noOfBullets;
    // Shots within a burst are 0.1 seconds apart, about 6 frames at 60 a second. Even the shortest
    // pause, 0.5 plus one interval, is about 36, so anything over 9 frames means a new burst.
    if (f - lastShotFrame > 9) {
      bursts.emplace_back();
      // Read at the first shot of a burst, when the pause that will follow that burst has already
      // been drawn. pauses[i] therefore belongs to the gap after burst i, not before it.
      pauses.push_back(ai.timeBetweenBurst);
    }
    bursts.back().push_back(f);
    lastShotFrame = f;
  }
  ASSERT_GE(bursts.size(), 6u);
  // The last burst is left out: the end of the magazine or of the loop may have cut it short, and
  // no gap follows it.
  for (size_t i = 0; i + 1 < bursts.size(); ++i) {
    const auto& b = bursts[i];
    EXPECT_GE(b.size(), 2u);
    EXPECT_LE(b.size(), 4u);
    for (size_t j = 1; j < b.size(); ++j) EXPECT_NEAR((b[j] - b[j - 1]) * frame, 0.1f, frame + 1e-4f);
    const float gap = (bursts[i + 1].front() - b.back()) * frame;
    EXPECT_GE(pauses[i], 0.5f);
    EXPECT_LE(pauses[i], 1.2f);
    // The pause, then one shot interval: the shot timer stands still during the pause.
    EXPECT_NEAR(gap, pauses[i] + 0.1f, 2.f * frame + 1e-4f);
  }
}

TEST(UltimateCombat, TheReloadStartsInTheFrameOfTheLastShotAndRefillsTheMagazine) {
  Firefight fight(3);
  AIUltimate& ai = *fight.ai;
  int frames = 0;
  // The frame limit ends the loop if the hostile stops firing, and the assertion after it then
  // fails instead of the test hanging.
  while (ai.currentGun->noOfBullets > 0 && frames++ < 600) {
    fight.rig.Step();
    if (ai.currentGun->noOfBullets > 0) {
      EXPECT_EQ(ai.aIUltimateState, AIUltimateState::shoot);
    }
  }
  ASSERT_EQ(ai.currentGun->noOfBullets, 0);
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::reload);
  // Both fields already hold reload, so the entry too ran in the frame of the last shot and no
  // frame is lost with an empty gun.
  EXPECT_EQ(ai.currentAiUltimateState, AIUltimateState::reload);
  // Brackets the reload: still going after 3.2 seconds, back in shoot after 3.3.
  fight.rig.StepFor(3.2f);
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::reload);
  fight.rig.StepFor(0.1f);
  EXPECT_EQ(ai.aIUltimateState, AIUltimateState::shoot);
  EXPECT_EQ(ai.currentGun->noOfBullets, 3);
}

TEST(UltimateCombat, AboutOneShotInFiveFliesWithoutScatter) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate([](AIUltimate& a) {
    // Such a wide scatter makes nearly every scattered shot miss, so a hit means a shot without
    // scatter. With 1000 bullets, 600 shots never empty the gun and no reload interrupts the
    // count.
    GunOf(a).spreadX = GunOf(a).spreadY = 60.f;
    GunOf(a).noOfBullets = 1000;
  });
  AddTarget(*rig.world, {0.f, 0.f, 10.f});
  rig.Step(2);
  constexpr int kShots = 600;
  int onTarget = 0;
  for (int i = 0; i < kShots; ++i) {
    ai.Shoot();
    onTarget += ai.hit && ai.hit->gameObject().CompareTag(tags::kPlayer);
  }
  // 120 expected; a scattered shot reaches the small box about one time in a thousand.
  EXPECT_GT(onTarget, 85);
  // For 600 draws at one in five the standard deviation is about 9.8, so the limits of 85 and 160
  // lie more than three and a half deviations from 120. Chance alone rarely crosses them, while a
  // rate of one in four, about 150, could still pass.
  EXPECT_LT(onTarget, 160);
}

struct DeathCase {
  AIUltimateState before;
  bool unauthorised;
};

class UltimateDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(UltimateDeath, TheBodyReplacesTheHostileAndAKilledPrisonerIsUnauthorised) {
  UltimateRig rig;
  SceneObject& holder = rig.world->CreateObject("Holder");
  AIUltimate& ai = rig.Ultimate([&](AIUltimate& a) {
    a.holder = &holder;
    a.sensor->radius = 1.f;
    // A body of one bone, under the hostile as a level puts it.
    a.ragdoll->transform().SetParent(&a.transform(), false);
    SceneObject& hips = rig.world->CreateObject("Hips", a.ragdoll.get());
    hips.transform().SetLocalPosition({0.f, 1.f, 0.f});
    RagdollBone bone;
    bone.bone = &hips;
    a.ragdoll->AddComponent<Ragdoll>().bones = {bone};
  });
  SceneObject& shooter = AddTarget(*rig.world, {0.f, 0.f, -10.f});
  rig.Step();
  if (GetParam().before == AIUltimateState::surrender) ai.SurrenderUltimateStateRPC();
  // The arrest is reached through a surrender, as in play, so the hostile is in the state an
  // actual prisoner has when it is shot.
  if (GetParam().before == AIUltimateState::arrested) {
    ai.SurrenderUltimateStateRPC();
    ai.ArrestUltimateStateRPC();
  }
  rig.Step();
  ASSERT_EQ(ai.aIUltimateState, GetParam().before);
  // Fetched now because the frame after the death destroys the hostile, and ai must not be used
  // from then on. These three objects outlive it.
  Report* report = ai.report.get();
  SceneObject* ragdoll = ai.ragdoll.get();
  SceneObject* gun = ai.currentWeapon.get();
  // The first hit leaves 40 health and the second kills. isDead is read before the next frame,
  // while the hostile still exists.
  ai.TakeDamageRPC(60.f, shooter);
  ai.TakeDamageRPC(60.f, shooter);
  EXPECT_TRUE(ai.isDead);
  rig.Step();
  EXPECT_EQ(rig.world->Find("Ultimate700"), nullptr);
  EXPECT_EQ(report->isUnauthorized, GetParam().unauthorised);
  EXPECT_TRUE(ragdoll->activeSelf());
  EXPECT_TRUE(ragdoll->GetComponent<Ragdoll>()->simulated);
  EXPECT_EQ(ragdoll->transform().parent(), &holder.transform());
  EXPECT_EQ(gun->transform().parent(), &holder.transform());
  EXPECT_FALSE(gun->GetComponent<Rigidbody>()->isKinematic);
  // No mission counter moves for this class.
  EXPECT_EQ(rig.manager->noOfEnemies, 3);
  EXPECT_EQ(rig.manager->hostilesKilled, 0);
  EXPECT_EQ(rig.manager->unAuthorizedForce, 0);
}

TEST(UltimateCombat, TheBodyGoesLimpAtDeathWithTheSpeedTheHostileWalkedAt) {
  UltimateRig rig;
  SceneObject& floor = rig.world->CreateObject("Floor");
  floor.SetLayer(rig.world->layers().NameToLayer("Ground"));
  floor.transform().SetPosition({0.f, -0.5f, 0.f});
  floor.AddComponent<BoxCollider>().size = {20.f, 1.f, 20.f};
  // The floor's top lies at height 0, half its thickness above its centre. It has to be in place
  // before the bake, which reads the world as it is, and without a mesh the agent could not walk
  // to the way point.
  ASSERT_TRUE(NavMesh::BakeFromWorld(*rig.world).ok);
  Ragdoll* limp = nullptr;
  SceneObject& goal = rig.world->CreateObject("WayPoint");
  goal.transform().SetPosition({0.f, 0.f, 8.f});
  AIUltimate& ai = rig.Ultimate([&](AIUltimate& a) {
    a.patrol = true;
    a.wayPoints = {&goal};
    a.sensor->radius = 0.5f;
    SceneObject& hips = rig.world->CreateObject("Hips", a.ragdoll.get());
    hips.transform().SetLocalPosition({0.f, 1.f, 0.f});
    limp = &a.ragdoll->AddComponent<Ragdoll>();
    RagdollBone pelvis;
    pelvis.bone = &hips;
    limp->bones = {pelvis};
  });
  SceneObject& shooter = AddTarget(*rig.world, {0.f, 0.f, -10.f});
  rig.Step(30);
  // Copied before the hit, since the agent's own velocity is no longer of use once the hostile is
  // dead. The assertion on its length keeps the test from passing with a hostile that stood still.
  const glm::vec3 walking = ai.agent->velocity();
  ASSERT_GT(glm::length(walking), 0.5f) << "the hostile walks when it dies";
  // 200 kills in one hit, and no frame is stepped afterwards, so the bone still has the speed it
  // was handed at death. Only the horizontal parts are compared.
  ai.TakeDamageRPC(200.f, shooter);
  ASSERT_TRUE(limp->simulated);
  const Rigidbody& body = *limp->bones[0].bone->GetComponent<Rigidbody>();
  EXPECT_FALSE(body.isKinematic);
  EXPECT_NEAR(body.velocity().x, walking.x, 1e-3f);
  EXPECT_NEAR(body.velocity().z, walking.z, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, UltimateDeath,
                         ::testing::Values(DeathCase{AIUltimateState::idle, false},
                                           DeathCase{AIUltimateState::surrender, true},
                                           DeathCase{AIUltimateState::arrested, true}));

// Each call gets a value no client should send. Taken as it is, a negative drop would raise morale
// from 1 to 4, and a NaN would make every later comparison of morale false, so the hostile could
// not be broken any more.
TEST(UltimateCombat, BadNetworkValuesAreHeldInBounds) {
  UltimateRig rig;
  AIUltimate& ai = rig.Ultimate();
  rig.Step();
  ai.WaitChanceNetwork(-5);
  EXPECT_EQ(ai.waitChance, 1);
  ai.ReduceMoraleNetwork(std::numeric_limits<float>::quiet_NaN());
  ai.ReduceMoraleNetwork(-3.f);
  EXPECT_FLOAT_EQ(ai.morale, 1.f);
  // Unbounded damage has to be refused and not treated as a very large hit, which would kill at
  // once.
  ai.TakeDamage(std::numeric_limits<float>::infinity(), 0);
  EXPECT_FALSE(ai.isDead);
  ai.HeardSoundNetwork(123456);
  EXPECT_FALSE(ai.alerted);
}

}  // namespace
}  // namespace bl::test
