// What the hostile sees, how it turns and walks, and what its shots do.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "ai/HostileRig.h"
#include "core/DamageFalloff.h"
#include "effects/ObjectPooling.h"
#include "effects/PoolTags.h"
#include "platform/engine/MathUtil.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

// ---- damage ----

TEST(HostileShot, DamageIsFullUpToTheNearRangeAndLeastFromTheFarRange) {
  const Curve flat = Curve::Constant(0.f, 1.f, 0.f);
  struct Case {
    float distance, expected;
  };
  // min 10, max 40, fall-off from 5 m to 25 m; a flat curve leaves the straight fall.
  for (const Case c : {Case{0.f, 40.f}, Case{5.f, 40.f}, Case{15.f, 25.f}, Case{25.f, 10.f}, Case{80.f, 10.f}}) {
    SCOPED_TRACE(c.distance);
    // 15 m is halfway through the fall-off, so 40 - 0.5 * (40 - 10) = 25. In the check after the
    // loop the curve's 0.5 takes half of that away, leaving 12.5.
    EXPECT_FLOAT_EQ(DamageFalloff(c.distance, 10.f, 40.f, 5.f, 25.f, flat), c.expected);
  }
  // The curve takes its share off in between.
  EXPECT_FLOAT_EQ(DamageFalloff(15.f, 10.f, 40.f, 5.f, 25.f, Curve::Constant(0.f, 1.f, 0.5f)), 12.5f);
}

TEST(HostileShot, TheRollScalesTheDamageAndTheResultIsTruncated) {
  struct Case {
    float base;
    int roll;
    int32_t expected;
  };
  // Rolls 1 and 2, and 5 and 6, sit on either side of a change of factor. Roll 0 multiplies by
  // 1.75: 40 gives 70, and 10 gives 17.5, cut to 17. 9.99 giving 9 rules out rounding. The last
  // two rows pin a huge value to INT32_MAX and a NaN to 0, since converting either straight to an
  // integer is undefined in C++.
  for (const Case c : {Case{10.f, 0, 17}, Case{10.f, 1, 17}, Case{10.f, 2, 10}, Case{10.f, 5, 10}, Case{10.f, 6, 7},
                       Case{10.f, 10, 7}, Case{40.f, 0, 70}, Case{9.99f, 3, 9}, Case{1e30f, 0, INT32_MAX},
                       Case{std::nanf(""), 3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.base << " roll " << c.roll);
    EXPECT_EQ(AI::ShotDamage(c.base, c.roll), c.expected);
  }
}

// ---- exposure ----

// Six stand-ins within reach; only the ones listed keep a point out in the open, the others'
// points sit behind a wall.
bool ExposedWithClear(std::initializer_list<int> clear) {
  HostileRig rig;
  AI& ai = rig.Hostile();
  AddWall(*rig.world, {0.f, 1.f, 10.f}, {100.f, 10.f, 0.5f});
  for (int i = 0; i < 6; ++i) {
    const bool open = std::find(clear.begin(), clear.end(), i) != clear.end();
    // The points are offsets from the target. An offset of 8 lands at z 13, beyond the wall at z
    // 10, while a zero offset stays at z 5 in front of it.
    AddTarget(*rig.world, {-5.f + 2.f * static_cast<float>(i), 1.f, 5.f},
              {open ? glm::vec3(0.f) : glm::vec3(0.f, 0.f, 8.f)});
  }
  rig.Step();
  return ai.IsTargeted();
}

// Indices start at 0, so 4 is the fifth target and 5 the sixth. The test relies on the targets
// being found in the order they were added.
TEST(HostileExposure, OnlyTheFirstFiveCollidersAreLookedAt) {
  EXPECT_FALSE(ExposedWithClear({}));
  EXPECT_FALSE(ExposedWithClear({5})) << "the sixth is not looked at";
  EXPECT_TRUE(ExposedWithClear({4}));
  EXPECT_TRUE(ExposedWithClear({0, 5}));
}

TEST(HostileExposure, AnyCheckPointInTheClearExposesItEvenFromBehind) {
  struct Case {
    std::vector<glm::vec3> points;
    bool exposed;
  };
  // The player stands behind the hostile; a wall hides everything above 2 m on the far side.
  const std::vector<Case> cases = {
      {{{0.f, 3.f, -3.f}}, false},
      {{{0.f, 3.f, -3.f}, {0.f, 0.f, 0.f}}, true},
      {{{0.f, 0.f, 0.f}, {0.f, 3.f, -3.f}}, true},
      {{}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    HostileRig rig;
    AI& ai = rig.Hostile();
    AddWall(*rig.world, {0.f, 4.f, -6.f}, {20.f, 4.f, 0.5f});
    // The offset (0, 3, -3) lands at (0, 4, -7), behind the wall that spans heights 2 to 6 at z
    // -6; the zero offset stays at (0, 1, -4), on the near side. Listing both in either order
    // shows that a hidden point neither ends the search nor cancels a clear one. A target with no
    // points does not expose the hostile, however near it is.
    AddTarget(*rig.world, {0.f, 1.f, -4.f}, cases[i].points);
    rig.Step();
    EXPECT_EQ(ai.IsTargeted(), cases[i].exposed);
  }
}

// ---- turning ----

TEST(HostileTurn, ATargetWithinTenDegreesIsFacedAtOnceAndAtTenTurnedToSmoothly) {
  struct Case {
    float degrees;
    bool snapped;
  };
  // 9.9 and 10 pin the comparison as strict: exactly ten degrees already belongs to the smooth
  // turn.
  for (const Case c : {Case{0.f, true}, Case{9.9f, true}, Case{10.f, false}, Case{45.f, false}}) {
    SCOPED_TRACE(c.degrees);
    HostileRig rig;
    AI& ai = rig.Hostile([](AI& a) {
      a.aiState = a.currentAIState = AiState::shoot;
      a.hasCoverPosition = false;
      a.smoothSpeed = 6.f;  // a tenth of the way per frame
    });
    const float r = glm::radians(c.degrees);
    // Sine on x and cosine on z put the target 8 units away, the given angle off the +z axis.
    SceneObject& target = AddTarget(*rig.world, {8.f * std::sin(r), 2.f, 8.f * std::cos(r)});
    rig.Step();
    const glm::vec3 toTarget = target.transform().position() - ai.transform().position();
    // One smooth frame from 45 degrees leaves about 40.5, well over the bound of 22.5, and from 10
    // about 9 against 5. The loose bound tells a turn from a snap without fixing the exact easing.
    const float left = math::Angle(ai.transform().forward(), toTarget);
    if (c.snapped)
      EXPECT_LT(left, 0.01f);
    else
      EXPECT_GT(left, 0.5f * c.degrees);
  }
}

// ---- walking ----

struct WanderRig : HostileRig {
  // The floor goes in during construction, before a test can call Hostile(), so the agent has a
  // mesh to stand on from its first frame.
  WanderRig() { AddFloor(*world); }
};

TEST(HostileWander, ExactlyHalfAMetreFromItsGoalItWalksThereAndCloserItDrawsAnother) {
  struct Case {
    float away;
    bool newGoal;
  };
  for (const Case c : {Case{0.5f, false}, Case{0.49f, true}, Case{3.f, false}}) {
    SCOPED_TRACE(c.away);
    WanderRig rig;
    AI& ai = rig.Hostile([](AI& a) {
      a.aiState = a.currentAIState = AiState::shoot;
      a.hasCoverPosition = false;
      a.wanderRadius = 6.f;
    });
    rig.Step();  // standing on the mesh, going nowhere
    ASSERT_TRUE(ai.agent->isOnNavMesh());
    // No path may exist yet, or the hasPath check after the second step could pass on an old one.
    ASSERT_FALSE(ai.agent->hasPath());
    const glm::vec3 goal = ai.transform().position() + glm::vec3(c.away, 0.f, 0.f);
    ai.wanderPoint = goal;
    ai.shouldMove = true;
    rig.Step();
    // The frame that draws a new goal does not set off for it as well, so a changed goal goes with
    // no path and a kept goal with one.
    EXPECT_EQ(ai.wanderPoint != goal, c.newGoal);
    EXPECT_EQ(ai.agent->hasPath(), !c.newGoal);
  }
}

TEST(HostileWander, WithNoNavigablePointNearItsGoalItStandsWhereItIs) {
  HostileRig rig;  // no navigation mesh at all
  AI& ai = rig.Hostile([](AI& a) { a.wanderRadius = 6.f; });
  rig.Step();
  // Exact equality is meant: the fallback is the hostile's own position, not a sample near it.
  EXPECT_EQ(ai.GetRandomPoint(), ai.transform().position());
}

TEST(HostileLevelValues, NegativeReachesAndScatterAreHeldAtZeroWithOneWarning) {
  HostileRig rig;
  // Capturing starts before the hostile is made, so a warning given while it starts up is not
  // missed.
  LogCapture log;
  AI& ai = rig.Hostile([](AI& a) {
    a.checkRadius = -3.f;
    a.spreadY = -1.f;
  });
  AddTarget(*rig.world, {0.f, 1.f, 5.f});
  rig.Step();
  EXPECT_EQ(ai.checkRadius, 0.f);
  EXPECT_EQ(ai.spreadY, 0.f);
  int warnings = 0;
  // Each match adds 1. Two fields are out of range, yet a single line is expected for both.
  for (const std::string& line : log.Warnings()) warnings += line.find("must be 0 or more") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  // With the radius held at 0, the target 5 units ahead is out of reach.
  EXPECT_FALSE(ai.IsTargeted());
}

// ---- firing ----

TEST(HostileShot, NoOneInSightOrAnEmptyMagazineFiresNothing) {
  struct Case {
    bool someoneInSight;
    float bullets;
    bool fires;
  };
  for (const Case c : {Case{false, 30.f, false}, Case{true, 0.f, false}, Case{true, 30.f, true}}) {
    SCOPED_TRACE(testing::Message() << c.someoneInSight << " " << c.bullets);
    HostileRig rig;
    AI& ai = rig.Hostile([&](AI& a) {
      a.aiState = a.currentAIState = AiState::reload;  // a state that sends nothing by itself
      a.noOfBullets = c.bullets;
    });
    // The target stands to the side, at x 5, so it gives the hostile someone to see without
    // standing in the line of fire.
    if (c.someoneInSight) AddTarget(*rig.world, {5.f, 1.f, 0.f});
    rig.Step();
    ai.Shoot();
    // A shot costs one bullet, 30 to 29; a refused one leaves the count alone and makes no sound.
    EXPECT_EQ(ai.noOfBullets, c.fires ? c.bullets - 1.f : c.bullets);
    EXPECT_EQ(rig.Sounds("AK47Shot"), c.fires ? 1 : 0);
  }
}

TEST(HostileShot, ShotsNeverRiseAboveTheMuzzleLine) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::reload;
    a.spreadX = 0.5f;
    a.spreadY = 0.5f;
    // Enough for all 200 shots, so an empty magazine never refuses one.
    a.noOfBullets = 1000.f;
  });
  AddTarget(*rig.world, {5.f, 1.f, 0.f});  // seen, off the line of fire
  // Large enough to catch the scattered shots, since the loop needs a hit point from each.
  AddWall(*rig.world, {0.f, 2.f, 10.f}, {40.f, 30.f, 0.5f});
  rig.Step();
  const float muzzleY = ai.bulletPoint->transform().position().y;
  int hits = 0;
  // The wall's near face is at z 9.75, so a hit there must lie at least 0.05 * (9.75 - 0.5) =
  // 0.4625 below the muzzle, within a tolerance of 0.001.
  for (int shot = 0; shot < 200; ++shot) {
    ai.Shoot();
    ASSERT_TRUE(ai.hit);
    ++hits;
    // At least 0.05 down for every unit forward.
    EXPECT_LE(ai.hit->point.y, muzzleY - 0.05f * (ai.hit->point.z - 0.5f) + 1e-3f);
  }
  EXPECT_EQ(hits, 200);
}

TEST(HostileShot, AHitOnAnythingButAPlayerLeavesTheWoodEffectsAndHurtsNoOne) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) { a.aiState = a.currentAIState = AiState::reload; });
  AddTarget(*rig.world, {5.f, 1.f, 0.f});
  SceneObject& wall = AddWall(*rig.world, {0.f, 1.f, 10.f}, {40.f, 10.f, 0.5f});
  rig.Step();
  auto& pooler = MyPooler::ObjectPooling::Instance(*rig.world);
  // Counted before the shot, so the checks measure what this one hit adds.
  const size_t smoke = pooler.ActiveCount(pooltags::kWoodSmoke), decals = pooler.ActiveCount(pooltags::kWoodDecal);
  ai.Shoot();
  ASSERT_TRUE(ai.hit);
  EXPECT_EQ(&ai.hit->gameObject(), &wall);
  EXPECT_EQ(pooler.ActiveCount(pooltags::kWoodSmoke), smoke + 1);
  EXPECT_EQ(pooler.ActiveCount(pooltags::kWoodDecal), decals + 1);
}

TEST(HostileShot, APlayerTaggedHitWithoutACharacterIsIgnored) {
  HostileRig rig;
  AI& ai = rig.Hostile([](AI& a) { a.aiState = a.currentAIState = AiState::reload; });
  // Straight ahead, so the same object is both what the hostile sees and what the bullet strikes.
  SceneObject& standIn = AddTarget(*rig.world, {0.f, 1.5f, 6.f});
  rig.Step();
  auto& pooler = MyPooler::ObjectPooling::Instance(*rig.world);
  const size_t smoke = pooler.ActiveCount(pooltags::kWoodSmoke);
  ai.Shoot();
  ASSERT_TRUE(ai.hit);
  // Shows that the bullet did arrive; otherwise an unchanged smoke count could simply mean a miss.
  EXPECT_EQ(&ai.hit->gameObject(), &standIn);
  EXPECT_EQ(pooler.ActiveCount(pooltags::kWoodSmoke), smoke);
}

}  // namespace
}  // namespace bl::test
