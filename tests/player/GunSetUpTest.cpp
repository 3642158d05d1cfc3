// A weapon's set-up from the run's loadout record: ammunition, attachments, the sight and the
// holstered pose each time the weapon is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "core/StartUpInventory.h"
#include "platform/engine/MathUtil.h"
#include "player/Gun.h"
#include "player/Weapon.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A weapon object as the templates lay it out, made in code.
struct GunObject {
  // These pointers do not own: the objects belong to the world, so a GunObject must not be used
  // after its world is gone.
  SceneObject* root = nullptr;
  Gun* gun = nullptr;
  SceneObject* flashLight = nullptr;
  SceneObject* silencer = nullptr;
  SceneObject* rail = nullptr;
  SceneObject* pivot = nullptr;
  std::vector<SceneObject*> sights;

  // Reads the part's own flag and not its parents', so a part can count as shown while the weapon
  // itself is hidden.
  bool Shown(const SceneObject* o) const { return o->activeSelf(); }
  // Gives the index of the shown sight, or -1 for none. A second shown sight is reported as a
  // failure, and the later index is returned.
  int ShownSight() const {
    int shown = -1;
    for (size_t i = 0; i < sights.size(); ++i)
      if (sights[i]->activeSelf()) {
        EXPECT_EQ(shown, -1) << "two sights are shown";
        shown = static_cast<int>(i);
      }
    return shown;
  }
};

struct Loadout : ::testing::Test {
  // Declared before record, whose initializer creates an object in it.
  World world;
  StartUpInventory& record = MakeRecord("StartUpInventory");

  // The primary and secondary magazine counts differ, 3 and 2, so a weapon's count tells which
  // slot it was read from.
  StartUpInventory& MakeRecord(std::string name) {
    auto& r = world.CreateObject(std::move(name)).AddComponent<StartUpInventory>();
    r.noOfFlah = 2;
    r.noOfGas = 4;
    r.noOfPMags = 3;
    r.noOfSMags = 2;
    return r;
  }

  // The fields are set before the weapon wakes, as a template does; `configure` sees them.
  template <class F>
  GunObject MakeGun(std::string name, F configure, bool active = true, size_t sightCount = 3) {
    // Awake is held back until this guard goes at the end of the function, after configure has
    // run. An active weapon is therefore set up by the time the caller has it; an inactive one is
    // not.
    World::AwakeGuard guard(world);
    GunObject g;
    g.root = &world.CreateObject(name);
    g.root->SetActive(active);
    g.gun = &g.root->AddComponent<Gun>();
    // This is the Weapon component; within this function it hides the fixture's loadout record of
    // the same name.
    auto& record = g.root->AddComponent<Weapon>();
    record.itemName = name;
    g.gun->weapon = &record;
    g.gun->gunName = name;
    // Valid ranges and pose lists of equal length mean that a test gets no warning about them
    // unless it spoils them itself.
    g.gun->weaponRangeMin = 10.f;
    g.gun->weaponRangeMax = 50.f;
    g.gun->aimPositionOffsets.assign(std::max<size_t>(1, sightCount), glm::vec3(0.f));
    g.gun->aimRotationOffsets = g.gun->aimPositionOffsets;
    // Children get their state before the weapon wakes. All but the pivot start hidden, so a part
    // found shown was shown by configure or by the set-up.
    auto child = [&](const char* childName, bool shown) {
      SceneObject& o = world.CreateObject(childName, g.root);
      o.SetActive(shown);
      return &o;
    };
    g.pivot = child("UnEquipPivot", true);
    g.flashLight = child("FlashLight", false);
    g.silencer = child("Silencer", false);
    g.rail = child("Rail", false);
    for (size_t i = 0; i < sightCount; ++i) g.sights.push_back(child(("Sight" + std::to_string(i)).c_str(), false));
    g.gun->unEquipPivot = g.pivot;
    g.gun->flashLight = g.flashLight;
    g.gun->silencer = g.silencer;
    g.gun->rail = g.rail;
    for (SceneObject* s : g.sights) g.gun->sights.emplace_back(s);
    configure(*g.gun, g);
    return g;
  }
};

// One row of the table: first the weapon and the loadout that go in, then what is expected.
// Designated initializers must follow the order of declaration, so moving a field here can break
// the rows. Expected fields that a row leaves out are still checked, against defaults of nothing
// carried and nothing shown.
struct SetUpCase {
  const char* name;
  // The weapon.
  WeaponType weaponType = WeaponType::gun;
  const char* gunName = "M4";
  bool isPrimary = true;
  bool realisticReload = true;
  bool nothing = false;
  int32_t magazineSize = 30;
  int32_t templateMags = 0;
  int32_t templateGrenades = 0;
  bool railStartsShown = false;
  // The loadout's attachment fields (its counts are the fixture's: flash 2, gas 4, mags 3 and 2).
  int32_t primarySight = 0;
  int32_t secondarySight = 0;
  bool primaryFlashLight = false;
  bool primarySilencer = false;
  bool secondaryFlashLight = false;
  bool secondarySilencer = false;
  // What the weapon carries after it woke.
  int32_t grenadeCount = 0;
  int32_t noOfmags = 0;
  std::vector<int32_t> mags = {};
  int32_t shotGunTotalAmmo = 0;
  int32_t shotGunHoldAmmo = 0;
  bool flashLightShown = false;
  bool silencerShown = false;
  // -1 means that no sight is shown, as opposed to 0, the first sight. The aim index is 0 in both
  // cases.
  int shownSight = -1;
  int32_t aimIndex = 0;
  bool railShown = false;
};

// GoogleTest builds the test names from these, so they have to be unique and free of spaces and
// punctuation.
std::string CaseName(const ::testing::TestParamInfo<SetUpCase>& info) { return info.param.name; }

struct SetUpTable : Loadout, ::testing::WithParamInterface<SetUpCase> {};

TEST_P(SetUpTable, TakesWhatTheLoadoutGivesThisKindOfEntry) {
  const SetUpCase& c = GetParam();
  // The loadout is filled in before MakeGun, because the weapon reads it as it wakes.
  record.primarySight = c.primarySight;
  record.secondarySight = c.secondarySight;
  record.hasPrimaryFlashLight = c.primaryFlashLight;
  record.hasPrimarySilencer = c.primarySilencer;
  record.hasSecondaryFlashLight = c.secondaryFlashLight;
  record.hasSecondarySilencer = c.secondarySilencer;
  GunObject g = MakeGun(c.gunName, [&](Gun& gun, GunObject& parts) {
    gun.weaponType = c.weaponType;
    gun.isPrimary = c.isPrimary;
    // A gun that is not primary is marked secondary; grenades and healing items get neither flag.
    gun.isSecondary = !c.isPrimary && c.weaponType == WeaponType::gun;
    gun.realisticReload = c.realisticReload;
    gun.nothing = c.nothing;
    gun.magazineSize = c.magazineSize;
    gun.noOfmags = c.templateMags;
    gun.grenadeCount = c.templateGrenades;
    parts.rail->SetActive(c.railStartsShown);
  });
  const Gun& gun = *g.gun;
  EXPECT_EQ(gun.grenadeCount, c.grenadeCount);
  EXPECT_EQ(gun.noOfmags, c.noOfmags);
  EXPECT_THAT(gun.mags, ElementsAreArray(c.mags));
  EXPECT_EQ(gun.index, 0);
  // The total counts the rounds of all magazines, the held ones included: three of 7 give 21, with
  // 7 held. Weapons with real magazines get these numbers too, such as 90 and 30 for three of 30.
  EXPECT_EQ(gun.shotGunTotalAmmo, c.shotGunTotalAmmo);
  EXPECT_EQ(gun.shotGunHoldAmmo, c.shotGunHoldAmmo);
  EXPECT_EQ(g.Shown(g.flashLight), c.flashLightShown);
  EXPECT_EQ(g.Shown(g.silencer), c.silencerShown);
  EXPECT_EQ(gun.hasSilencer, c.silencerShown);
  EXPECT_EQ(g.ShownSight(), c.shownSight);
  EXPECT_EQ(gun.aimIndex, c.aimIndex);
  EXPECT_EQ(g.Shown(g.rail), c.railShown);
  EXPECT_EQ(gun.startUpInventory.get(), &record);  // the run's record, found in the world
}

// The loadout's counts replace the template's for guns and grenades, but a healing item keeps its
// own, 1 magazine and 5 grenades. In the row for the limits, the template's two numbers multiplied
// would overflow 32 bits, so each is held to its limit before the total is formed. The AK47's rail
// follows the sight, hidden for 0 and shown for 1, while the M4's rail stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Gun, SetUpTable,
    ::testing::Values(
        SetUpCase{.name = "FlashGrenadeTakesTheFlashCount", .weaponType = WeaponType::grenade, .gunName = "FLASH",
                  .isPrimary = false, .nothing = true, .magazineSize = 0, .grenadeCount = 2},
        SetUpCase{.name = "GasGrenadeTakesTheGasCount", .weaponType = WeaponType::grenade, .gunName = "GAS",
                  .isPrimary = false, .nothing = true, .magazineSize = 0, .grenadeCount = 4},
        // The secondary fields are set too, to show that a primary does not read them.
        SetUpCase{.name = "PrimaryTakesThePrimaryMagazinesAndAttachments", .gunName = "M4", .primarySight = 2,
                  .secondarySight = 1, .primaryFlashLight = true, .secondaryFlashLight = true,
                  .secondarySilencer = true, .noOfmags = 3, .mags = {30, 30, 30}, .shotGunTotalAmmo = 90,
                  .shotGunHoldAmmo = 30, .flashLightShown = true, .shownSight = 2, .aimIndex = 2},
        SetUpCase{.name = "SecondaryTakesTheSecondaryMagazinesAndAttachments", .gunName = "M1911",
                  .isPrimary = false, .magazineSize = 7, .primarySight = 2, .secondarySight = 1,
                  .primaryFlashLight = true, .primarySilencer = true, .secondarySilencer = true, .noOfmags = 2,
                  .mags = {7, 7}, .shotGunTotalAmmo = 14, .shotGunHoldAmmo = 7, .silencerShown = true,
                  .shownSight = 1, .aimIndex = 1},
        SetUpCase{.name = "TubeWeaponHoldsAFullTubeAndTheRestInReserve", .gunName = "FBS", .realisticReload = false,
                  .magazineSize = 7, .noOfmags = 3, .mags = {7, 7, 7}, .shotGunTotalAmmo = 21,
                  .shotGunHoldAmmo = 7, .shownSight = 0},
        // The breaching shotgun: a gun of neither slot, so the secondary count; no attachments.
        SetUpCase{.name = "NothingTakesNoAttachments", .gunName = "BreachingShotgun", .isPrimary = false,
                  .realisticReload = false, .nothing = true, .magazineSize = 6, .primarySight = 2,
                  .secondarySight = 1, .primaryFlashLight = true, .primarySilencer = true,
                  .secondaryFlashLight = true, .secondarySilencer = true, .noOfmags = 2, .mags = {6, 6},
                  .shotGunTotalAmmo = 12, .shotGunHoldAmmo = 6},
        SetUpCase{.name = "HealingTakesNeitherCount", .weaponType = WeaponType::healing, .gunName = "Syringe",
                  .isPrimary = false, .nothing = true, .magazineSize = 1, .templateMags = 1,
                  .templateGrenades = 5, .grenadeCount = 5, .noOfmags = 1, .mags = {1}, .shotGunTotalAmmo = 1,
                  .shotGunHoldAmmo = 1},
        // A template's typo must not fill memory with magazines.
        SetUpCase{.name = "TemplateCountsBeyondReasonAreHeldToTheLimits", .weaponType = WeaponType::healing,
                  .gunName = "Syringe", .isPrimary = false, .nothing = true, .magazineSize = 2000000000,
                  .templateMags = 1000000000, .noOfmags = Gun::kMaxMagazines,
                  .mags = std::vector<int32_t>(Gun::kMaxMagazines, Gun::kMaxMagazineSize),
                  .shotGunTotalAmmo = Gun::kMaxMagazines * Gun::kMaxMagazineSize,
                  .shotGunHoldAmmo = Gun::kMaxMagazineSize},
        SetUpCase{.name = "AK47WithTheIronSightHidesItsRail", .gunName = "AK47", .railStartsShown = true,
                  .noOfmags = 3, .mags = {30, 30, 30}, .shotGunTotalAmmo = 90, .shotGunHoldAmmo = 30,
                  .shownSight = 0},
        SetUpCase{.name = "AK47WithAnOpticShowsItsRail", .gunName = "AK47", .primarySight = 1, .noOfmags = 3,
                  .mags = {30, 30, 30}, .shotGunTotalAmmo = 90, .shotGunHoldAmmo = 30, .shownSight = 1,
                  .aimIndex = 1, .railShown = true},
        SetUpCase{.name = "OtherGunsLeaveTheirRailAlone", .gunName = "M4", .railStartsShown = true, .noOfmags = 3,
                  .mags = {30, 30, 30}, .shotGunTotalAmmo = 90, .shotGunHoldAmmo = 30, .shownSight = 0,
                  .railShown = true}),
    CaseName);

TEST_F(Loadout, ASightTheGunDoesNotHaveGivesItsFirstSightToShowAndAimWith) {
  for (int32_t sight : {5, -1}) {
    // Made anew in each round, so the count of one warning belongs to this gun alone.
    LogCapture log;
    record.primarySight = sight;
    GunObject g = MakeGun("M4", [](Gun& gun, GunObject&) { gun.isPrimary = true; });
    EXPECT_EQ(g.ShownSight(), 0) << sight;
    EXPECT_EQ(g.gun->aimIndex, 0) << sight;
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_THAT(log.Warnings()[0],
                HasSubstr("Gun on \"M4\": the loadout's sight " + std::to_string(sight) + " is not one of its 3 sights"));
  }
}

TEST_F(Loadout, TheGunsOwnRecordWinsOverTheRunsAndNoRecordLeavesTheTemplatesCounts) {
  StartUpInventory& own = MakeRecord("TrainingLoadout");
  own.noOfPMags = 5;
  own.hasPrimaryFlashLight = true;
  GunObject withOwn = MakeGun("M4", [&](Gun& gun, GunObject&) {
    gun.isPrimary = true;
    gun.magazineSize = 30;
    // Assigned before the weapon wakes, so the set-up finds it and does not take the world's
    // record: 5 magazines are carried, not 3.
    gun.startUpInventory = &own;
  });
  EXPECT_EQ(withOwn.gun->noOfmags, 5);
  EXPECT_TRUE(withOwn.flashLight->activeSelf());

  // A second world with no loadout record. The gun is given no Weapon, sights or pivot either, and
  // the set-up has to manage without a warning.
  World bare;
  LogCapture log;
  SceneObject* root = nullptr;
  Gun* lone = nullptr;
  {
    World::AwakeGuard guard(bare);
    root = &bare.CreateObject("DisplayGun");
    lone = &root->AddComponent<Gun>();
    lone->gunName = "AK47";
    lone->weaponRangeMin = 5.f;
    lone->weaponRangeMax = 40.f;
    lone->aimPositionOffsets = lone->aimRotationOffsets = {glm::vec3(0.f)};
    lone->magazineSize = 20;
    lone->noOfmags = 2;
    // For the AK47 an index above 0 counts as an optic, so the rail, hidden below, is shown on
    // waking.
    lone->aimIndex = 1;
    lone->rail = &bare.CreateObject("Rail", root);
    lone->rail->SetActive(false);
  }
  EXPECT_FALSE(lone->startUpInventory);
  EXPECT_THAT(lone->mags, ElementsAre(20, 20));
  EXPECT_EQ(lone->shotGunTotalAmmo, 40);
  EXPECT_TRUE(lone->rail->activeSelf());  // its own sight index still decides
  EXPECT_THAT(log.Warnings(), IsEmpty());
}

TEST_F(Loadout, SetUpHappensOnceThoughTheWeaponIsShownAgainAndAgain) {
  // Entries of the inventory that are not in hand are set up before they are ever shown.
  GunObject g = MakeGun(
      "MP5",
      [](Gun& gun, GunObject&) {
        gun.isPrimary = true;
        gun.magazineSize = 30;
      },
      /*active=*/false);
  EXPECT_THAT(g.gun->mags, IsEmpty());
  g.gun->SetUpAtLoad();
  EXPECT_THAT(g.gun->mags, ElementsAre(30, 30, 30));
  // A mark to watch: if the set-up ran again, this would be back at 30.
  g.gun->mags[0] = 12;  // rounds fired
  for (int i = 0; i < 3; ++i) {
    // The first activation comes after SetUpAtLoad has done the work, so waking must notice that
    // and leave the magazines alone.
    g.root->SetActive(true);
    g.root->SetActive(false);
  }
  g.gun->SetUpAtLoad();
  EXPECT_THAT(g.gun->mags, ElementsAre(12, 30, 30));
  EXPECT_EQ(g.ShownSight(), 0);
}

TEST_F(Loadout, EachActivationPutsTheHolsterPivotAtTheHolsteredPose) {
  // The second angle is written as 340 and not -20 because the angles read back are compared as
  // plain numbers.
  const glm::vec3 position(0.f, -0.3f, -0.1f), euler(40.f, 340.f, 10.f);
  GunObject g = MakeGun(
      "M4",
      [&](Gun& gun, GunObject&) {
        gun.isPrimary = true;
        gun.unEquipPosition = position;
        gun.unEquipRotation = euler;
      },
      /*active=*/false);
  Transform& pivot = g.pivot->transform();
  // The first round covers waking and the second a plain re-activation. Both must put the pivot
  // back, since the loop moves it in between.
  for (int shown = 0; shown < 2; ++shown) {
    SCOPED_TRACE(shown);
    g.root->SetActive(true);
    EXPECT_EQ(pivot.localPosition(), position);
    const glm::vec3 read = pivot.localEulerAngles();
    EXPECT_NEAR(read.x, euler.x, 1e-3f);
    EXPECT_NEAR(read.y, euler.y, 1e-3f);
    EXPECT_NEAR(read.z, euler.z, 1e-3f);
    // Drawn: the draw sequence brings the pivot to rest; then it is put away.
    pivot.SetLocalPosition(glm::vec3(0.f));
    // glm's constructor takes w first, so this is no rotation.
    pivot.SetLocalRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
    g.root->SetActive(false);
    EXPECT_EQ(pivot.localPosition(), glm::vec3(0.f));  // hiding does not move it
  }
}

TEST_F(Loadout, TheHelpersReadTheMagazineInTheGunAndTheCatalogueName) {
  GunObject g = MakeGun("P90", [](Gun& gun, GunObject&) {
    gun.isPrimary = true;
    gun.realisticReload = true;
    gun.magazineSize = 50;
  });
  Gun& gun = *g.gun;
  EXPECT_TRUE(gun.IsMagazineWeapon());
  EXPECT_EQ(gun.CatalogueName(), "P90");
  // Magazine 0 is empty and magazine 1 holds 17, so a helper that ignored the index would return
  // 0.
  gun.mags = {0, 17};
  gun.index = 1;
  EXPECT_EQ(gun.RoundsInMagazine(), 17);
  // Index 2 is one past the last magazine. This, -1 and an empty list all have to read as 0
  // rounds.
  gun.index = 2;
  EXPECT_EQ(gun.RoundsInMagazine(), 0);
  gun.index = -1;
  EXPECT_EQ(gun.RoundsInMagazine(), 0);
  gun.mags.clear();
  gun.index = 0;
  EXPECT_EQ(gun.RoundsInMagazine(), 0);
  // gunName is P90 as well, so the empty result shows that the catalogue name comes from the
  // Weapon.
  gun.weapon = nullptr;
  EXPECT_EQ(gun.CatalogueName(), "");
  gun.realisticReload = false;
  EXPECT_FALSE(gun.IsMagazineWeapon());
}

struct ProblemCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*spoil)(Gun&);
  const char* message;
};

struct DesignerMistakes : Loadout, ::testing::WithParamInterface<ProblemCase> {};

TEST_P(DesignerMistakes, AreToldOnceWhenTheWeaponIsSetUp) {
  LogCapture log;
  GunObject g = MakeGun("M16", [this](Gun& gun, GunObject&) {
    gun.isPrimary = true;
    gun.magazineSize = 30;
    // Runs after the valid values are in place, so the row's own mistake is the one that gets
    // reported.
    GetParam().spoil(gun);
  });
  // Hiding and showing the weapon again must not repeat the warning.
  g.root->SetActive(false);
  g.root->SetActive(true);
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_THAT(log.Warnings()[0], StartsWith("Gun on \"M16\": "));
  EXPECT_THAT(log.Warnings()[0], HasSubstr(GetParam().message));
  EXPECT_EQ(g.gun->Problem(), log.Warnings()[0]);
}

// The messages carry the numbers found, so they follow from each row: removing one of three
// rotation poses leaves 2 beside the 3 positions.
INSTANTIATE_TEST_SUITE_P(
    Gun, DesignerMistakes,
    ::testing::Values(
        ProblemCase{"RangesTheWrongWayRound",
                    [](Gun& g) {
                      g.weaponRangeMin = 60.f;
                      g.weaponRangeMax = 20.f;
                    },
                    "weaponRangeMin (60) must be at least 0 and below weaponRangeMax (20)."},
        ProblemCase{"AReloadSoundWithoutItsVolume",
                    [](Gun& g) {
                      // The four lists must be equally long. Two clips with two multipliers and
                      // two pitches, but one volume, give the sizes 2, 1, 2 and 2 in the message.
                      g.reloadClips = {"MagOut", "MagIn"};
                      g.reloadVolumes = {1.f};
                      g.volumeMultipliers = g.pitchs = {1.f, 1.f};
                    },
                    "they have 2, 1, 2 and 2 entries"},
        ProblemCase{"ASightWithoutAnAimPose", [](Gun& g) { g.aimRotationOffsets.pop_back(); },
                    "needs an aim pose per sight (3), but aimPositionOffsets has 3 and aimRotationOffsets 2."}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bl::test
