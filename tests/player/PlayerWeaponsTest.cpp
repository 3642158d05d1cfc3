// Weapon changes, firing and what the shot's ray does to the things it reaches.
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/ImpactSelector.h"
#include "player/PlayerRig.h"

namespace bl::test {
namespace {

// Selects the fake that gets the zone, and with it the factor on the shot's damage: the same 60 at
// 30 m becomes 600 on a hostile's head but 180 on a hostage's.
enum class Owner { PlainHostile, AdvancedHostile, Hostage };

struct DamageCase {
  const char* name;
  float distance;
  // Passed to ZoneAhead: hDamage for the head, mDamage for the torso, lDamage for the legs.
  const char* zone;
  Owner owner;
  float curve;  // the distance curve's value everywhere
  // Distance damage times (1 - curve) times the factor for zone and owner. At 30 m the rifle gives
  // 100 - 80 * 20 / 40 = 60, so a curve of 0.25 leaves 45 on a plain torso, and an advanced
  // hostile's torso takes 60 * 1.5 = 90.
  float sent;
};

// Rifle: 100 inside 10 m, 20 beyond 50 m, linear between.
const DamageCase kDamageCases[] = {
    {"head of a plain hostile at 30 m", 30.f, "hDamage", Owner::PlainHostile, 0.f, 600.f},
    {"torso of a plain hostile at 30 m", 30.f, "mDamage", Owner::PlainHostile, 0.f, 60.f},
    {"torso of an advanced hostile at 30 m", 30.f, "mDamage", Owner::AdvancedHostile, 0.f, 90.f},
    {"head of an advanced hostile at 30 m", 30.f, "hDamage", Owner::AdvancedHostile, 0.f, 600.f},
    {"head of a hostage at 30 m", 30.f, "hDamage", Owner::Hostage, 0.f, 180.f},
    {"legs of a hostage inside the short range", 5.f, "lDamage", Owner::Hostage, 0.f, 100.f},
    {"legs of a plain hostile beyond the long range", 80.f, "lDamage", Owner::PlainHostile, 0.f, 20.f},
    {"torso at 30 m with a curve of 0.25", 30.f, "mDamage", Owner::PlainHostile, 0.25f, 45.f},
};

TEST(ShotDamage, DistanceZoneAndOwnerDecideWhatIsSent) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    // A flat curve has the same value wherever it is sampled, so distance acts through the linear
    // falloff alone.
    PlayerRig rig({}, [&](PlayerRig& r) { r.me.ak->distanceCurve = Curve::Constant(0.f, 1.f, c.curve); });
    // Points at the fake's own list, because the shot that fills it is fired after the switch. The
    // rig lives as long as the loop body, and so does the list.
    std::vector<float>* hits = nullptr;
    FakeAdvancedHostile* advanced = nullptr;
    switch (c.owner) {
      case Owner::PlainHostile: hits = &rig.ZoneAhead<FakeHostile>(c.zone, c.distance).hits; break;
      case Owner::AdvancedHostile:
        advanced = &rig.ZoneAhead<FakeAdvancedHostile>(c.zone, c.distance);
        hits = &advanced->hits;
        break;
      case Owner::Hostage: hits = &rig.ZoneAhead<FakeHostage>(c.zone, c.distance).hits; break;
    }
    rig.Tap("Mouse0");
    rig.StepFor(0.2f);
    // Has to stop the test on a miss, since front() on an empty list is undefined.
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_NEAR(hits->front(), c.sent, 1e-3f);
    if (advanced) {
      EXPECT_EQ(advanced->shooters.front(), rig.me.body);
    }
    EXPECT_EQ(rig.EffectsOut("BloodFlow"), 1u);
    EXPECT_EQ(rig.SoundsOf("AK47Shot"), 1);
  }
}

// Two rigs, because a hostile and a wall answer differently: the first records the damage sent,
// the second the marks. Separate rigs also keep the first shell out of the second's counts.
TEST(ShotDamage, AShotgunBeyondItsRangeHurtsNobodyButStillLeavesItsMarksAndItsSound) {
  const int pellets = 6;
  // A tight scatter, so that every pellet reaches the target 10 m past the long range.
  auto tight = [](PlayerRig& r) { r.me.shotgun->spread = 0.01f; };
  {
    PlayerRig rig({}, tight);
    rig.Equip(2);
    auto& hostile = rig.ZoneAhead<FakeHostile>("hDamage", 60.f, {4.f, 4.f, 0.3f});
    rig.Tap("Mouse0");
    rig.StepFor(0.3f);
    // Past the range a pellet still reports its hit, with a damage of 0, so the list holds six
    // zeros and is not empty.
    EXPECT_EQ(hostile.hits, std::vector<float>(pellets, 0.f));
  }
  PlayerRig rig({}, tight);
  rig.Equip(2);
  SceneObject& wall = rig.BoxAhead("Wall", 60.f, {20.f, 20.f, 0.5f});
  wall.AddComponent<ImpactSelector>().concrete = true;
  rig.Tap("Mouse0");
  rig.StepFor(0.3f);
  EXPECT_EQ(rig.EffectsOut("ConcreteImpact"), static_cast<size_t>(pellets));
  for (const auto& mark : rig.pooler->activeObjects["ConcreteImpact"]) EXPECT_EQ(mark->parent(), &wall);
  // The sound is counted per pellet, not per shell: six here for one pull of the trigger.
  EXPECT_EQ(rig.SoundsOf("BreachingShotgunShot"), pellets);
  EXPECT_EQ(rig.me.shotgun->shotGunHoldAmmo, 7);  // one shell for all its pellets
}

TEST(Firing, ThePistolLocksOpenOnItsLastRoundAndThenDoesNothing) {
  PlayerRig rig;
  rig.Equip(1);
  Gun& pistol = *rig.me.pistol;
  ASSERT_EQ(rig.player().CurrentGun(), &pistol);
  // One round in the magazine in use and seven in the spare, so the first shot empties the gun and
  // a reload would show as a change in either number.
  pistol.mags = {1, 7};
  rig.Tap("Mouse0");
  EXPECT_EQ(pistol.mags, (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(rig.me.slide->transform().localPosition(), pistol.slidePosition);
  rig.StepFor(0.3f);
  // Makes sure the pause between shots is over, so that the second tap is refused for the empty
  // magazine and not for coming too early.
  ASSERT_TRUE(rig.player().canShoot);
  rig.Tap("Mouse0");
  rig.StepFor(0.3f);
  EXPECT_EQ(rig.SoundsOf("M1911Shot"), 1);
  EXPECT_EQ(pistol.mags, (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(rig.me.slide->transform().localPosition(), pistol.slidePosition);
}

// How far from the centre of the view the pellets of the latest shell landed, in viewport units.
float WidestPellet(PlayerRig& rig, int pellets) {
  const auto& marks = rig.pooler->activeObjects["ConcreteImpact"];
  // The loop steps back this many marks from the end of the list. ASSERT macros work only in
  // functions returning void, hence EXPECT.
  EXPECT_GE(marks.size(), static_cast<size_t>(pellets));
  float widest = 0.f;
  // Takes the newest marks from the end of the list, so after a second shell the first one's six
  // are left out.
  for (auto it = marks.end() - pellets; it != marks.end(); ++it) {
    glm::vec3 v = rig.me.camera->WorldToViewportPoint((*it)->transform().position());
    // The larger of the sideways and upright offsets, not the straight distance: a pellet at
    // (0.53, 0.48) counts as 0.03. The spread is therefore checked as a square around the centre.
    widest = std::max({widest, std::abs(v.x - 0.5f), std::abs(v.y - 0.5f)});
  }
  return widest;
}

TEST(Firing, AimingNarrowsTheShotgunsScatterToAThird) {
  PlayerRig rig;
  Player& p = rig.player();
  const float spread = rig.me.shotgun->spread;
  rig.Equip(2);
  rig.BoxAhead("Wall", 10.f, {30.f, 30.f, 0.5f}).AddComponent<ImpactSelector>().concrete = true;

  rig.Tap("Mouse0");
  rig.StepFor(0.3f);
  EXPECT_FLOAT_EQ(p.shotgunSpread, spread);
  const float hip = WidestPellet(rig, 6);
  EXPECT_LE(hip, spread + 1e-4f);
  // At least one pellet from the hip must land outside the aimed limit. Otherwise the last check
  // could pass with no narrowing at all.
  EXPECT_GT(hip, spread / 3.f);

  rig.Tap("Mouse1");
  rig.StepFor(0.2f);
  ASSERT_TRUE(p.aiming);
  rig.Tap("Mouse0");
  rig.StepFor(0.3f);
  EXPECT_FLOAT_EQ(p.shotgunSpread, spread / 3.f);
  EXPECT_LE(WidestPellet(rig, 6), spread / 3.f + 1e-4f);
}

struct ChangeCase {
  const char* name;
  // Runs on the finished rig just before the request; an empty function means no preparation.
  std::function<void(PlayerRig&)> before;
  int request;
  int inHand;  // the inventory entry held a second later
  RigOptions options = {};
};

// Entries 0 to 4 go through the number keys, so entry 4 is Alpha5. Other indices have no key here
// and call the player directly, which is how the two out-of-range cases get in.
void Request(PlayerRig& rig, int index) {
  if (index >= 0 && index < 5)
    rig.Tap("Alpha" + std::to_string(index + 1));
  else
    rig.player().ChangeWeapon(index);  // the weapon panel can ask for any entry
}

// A refused request must be dropped, not queued: in the case during a change, the pistol asked for
// first is in hand at the end, not the shotgun asked for second.
TEST(WeaponChange, RefusedRequestsLeaveTheWeaponInHand) {
  const std::vector<ChangeCase> cases = {
      {"to the pistol", {}, 1, 1},
      {"to the current entry", {}, 0, 0},
      {"to the syringe while not bleeding", {}, 4, 0},
      {"to the syringe while bleeding", [](PlayerRig& r) { r.player().bleeding = true; }, 4, 4},
      {"to a grenade with one left", {}, 3, 3},
      {"to a grenade with none left", {}, 3, 0, {.flashGrenades = 0}},
      {"during a reload",
       [](PlayerRig& r) {
         r.Tap("Mouse0");
         r.StepFor(0.2f);
         r.Tap("R");
         // A failed ASSERT leaves this lambda only; the test body would carry on with the request.
         ASSERT_TRUE(r.player().reloading);
       },
       1, 0},
      {"during a change", [](PlayerRig& r) { r.Tap("Alpha2"); }, 2, 1},
      {"beyond the inventory", {}, 5, 0},
      {"below the inventory", {}, -1, 0},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRig rig(c.options);
    Player& p = rig.player();
    if (c.before) c.before(rig);
    Request(rig, c.request);
    // Long enough for an accepted change to finish, and for a wrongly accepted one to show.
    rig.StepFor(1.f);
    EXPECT_EQ(p.currentIndex, c.inHand);
    EXPECT_EQ(p.currentWeapon.get(), p.gunsInInventory[static_cast<size_t>(c.inHand)].get());
    EXPECT_TRUE(p.currentWeapon->activeSelf());
    EXPECT_FALSE(p.holster);
  }
}

// Covers two things that could cut into a running change: an aim request, which must be forgotten
// and not applied afterwards, and death, after which the second half of the change must not bring
// out the new weapon.
TEST(WeaponChange, NoAimWhileItRunsAndNothingComesBackIntoADeadPlayersHands) {
  PlayerRig rig;
  Player& p = rig.player();
  rig.Tap("Alpha2");
  rig.Tap("Mouse1");
  EXPECT_FALSE(p.aiming);
  rig.StepFor(1.f);
  ASSERT_EQ(p.currentIndex, 1);
  EXPECT_FALSE(p.aiming);  // the pistol does not come out in the rifle's sight pose

  rig.Tap("Alpha1");
  p.TakeDamage(100);  // during the holster
  rig.StepFor(1.f);
  EXPECT_FALSE(p.currentWeapon->activeSelf());
  EXPECT_FALSE(rig.me.ak->gameObject().activeSelf());
}

TEST(ShotDamage, AHeadBehindADoorTakesTheDoorHitsDamageTimesTen) {
  PlayerRig rig;
  // A thin door half a metre in front of the head, so one shot has to mark the wood and go on to
  // the hostile.
  SceneObject& door = rig.BoxAhead("Door", 30.f, {2.f, 2.f, 0.05f}, "door");
  auto& hostile = rig.ZoneAhead<FakeHostile>("hDamage", 30.5f);
  rig.Tap("Mouse0");
  rig.StepFor(0.2f);
  // 60 at the door; the head itself, 30.5 m away, would be worth 59.
  ASSERT_EQ(hostile.hits.size(), 1u);
  EXPECT_NEAR(hostile.hits.front(), 600.f, 1e-3f);
  EXPECT_EQ(rig.EffectsOut("WoodImpact"), 1u);
  EXPECT_EQ(rig.pooler->activeObjects["WoodImpact"].front()->parent(), &door);
  EXPECT_EQ(rig.EffectsOut("BloodFlow"), 1u);
  EXPECT_EQ(rig.SoundsOf("WoodHit"), 1);
  const Ray ray = rig.me.camera->ViewportPointToRay({0.5f, 0.5f, 0.f});
  // The impact point stays at the door, 30 m along the view, and does not move on to the head
  // behind it.
  EXPECT_LT(glm::distance(rig.player().impactPoint, ray.GetPoint(30.f)), 1e-3f);
}

TEST(ShotDamage, AShotOnAnotherPlayerDoesNothingToThem) {
  PlayerRig rig;
  const Ray ray = rig.me.camera->ViewportPointToRay({0.5f, 0.5f, 0.f});
  glm::vec3 spot = ray.GetPoint(10.f);
  // Only x and z come from the view ray; the height is set near the ground so that the body stands
  // across the line of fire.
  Character mate = rig.AddRemoteCharacter("Teammate", {spot.x, 0.1f, spot.z});
  // Stands behind the teammate to show any round that gets past: it would leave a concrete mark.
  rig.BoxAhead("Wall", 15.f, {20.f, 20.f, 0.5f}).AddComponent<ImpactSelector>().concrete = true;
  rig.Step();
  ASSERT_TRUE(mate.player->IsAlive());
  for (int shot = 0; shot < 3; ++shot) {
    rig.Tap("Mouse0");
    rig.StepFor(0.2f);
  }
  // Proves that three shots really went off, without which the zeros below would mean nothing.
  EXPECT_EQ(rig.SoundsOf("AK47Shot"), 3);
  EXPECT_EQ(rig.EffectsOut("ConcreteImpact"), 0u);  // the capsule took the rounds
  EXPECT_EQ(rig.EffectsOut("BloodFlow"), 0u);
  EXPECT_EQ(mate.player->health, 100);
  EXPECT_TRUE(mate.player->IsAlive());
  EXPECT_EQ(mate.healthText->text, "100");
}

}  // namespace
}  // namespace bl::test
