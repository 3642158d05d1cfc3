/*
 * Checks how StartUpInventory turns stored settings into a loadout and how it registers itself as
 * the record of a world. FillFromSettings reads gun names, sights, flags and counts, replaces what
 * it cannot use by the default, and makes the result consistent: one kind of head gear, and
 * grenades cut to the slots that the vest and magazines leave. Bad values are corrected in the
 * record while the store keeps what it had. The registration tests cover waking: the first record
 * becomes the instance, and designer values that cannot stand are corrected.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/SettingsKeys.h"
#include "core/StartUpInventory.h"
#include "platform/store/SettingsStore.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Record : ::testing::Test {
  World world;
  SettingsStore store;  // memory only
  // world is declared first because this initialiser uses it. No guard is held, so the component
  // wakes at once with its built-in values and the tests set fields afterwards.
  StartUpInventory& inventory = world.CreateObject("Inventory").AddComponent<StartUpInventory>();
};

TEST_F(Record, NothingStoredGivesTheFreshLoadoutAndKeepsJacketAndCharges) {
  // Designer values that the fill must replace, and the two it must keep.
  inventory.primaryItem = "M4";
  inventory.secondaryItem = "EDER22";
  inventory.primarySight = inventory.secondarySight = 2;
  inventory.hasPrimaryFlashLight = inventory.hasPrimarySilencer = true;
  inventory.hasSecondaryFlashLight = inventory.hasSecondarySilencer = true;
  inventory.gasMask = true;
  inventory.antiFlash = false;
  inventory.heavyArmor = false;
  inventory.noOfFlah = inventory.noOfGas = inventory.noOfPMags = inventory.noOfSMags = 0;
  inventory.combatJacket = true;
  inventory.noOfCharges = 4;

  inventory.FillFromSettings(store);

  EXPECT_EQ(inventory.primaryItem, "AK47");
  EXPECT_EQ(inventory.primarySight, 0);
  EXPECT_FALSE(inventory.hasPrimaryFlashLight);
  EXPECT_FALSE(inventory.hasPrimarySilencer);
  EXPECT_EQ(inventory.secondaryItem, "M1911");
  EXPECT_EQ(inventory.secondarySight, 0);
  EXPECT_FALSE(inventory.hasSecondaryFlashLight);
  EXPECT_FALSE(inventory.hasSecondarySilencer);
  EXPECT_FALSE(inventory.gasMask);
  EXPECT_TRUE(inventory.antiFlash);
  EXPECT_TRUE(inventory.heavyArmor);
  // 3 + 3 magazines, 2 flash and 1 gas grenade make 9 items, as many as the heavy vest carries in
  // the slot budget test below, so nothing is cut.
  EXPECT_EQ(inventory.noOfPMags, 3);
  EXPECT_EQ(inventory.noOfSMags, 3);
  EXPECT_EQ(inventory.noOfFlah, 2);
  EXPECT_EQ(inventory.noOfGas, 1);
  EXPECT_TRUE(inventory.combatJacket);
  EXPECT_EQ(inventory.noOfCharges, 4);
}

TEST_F(Record, FillTakesEveryStoredValue) {
  store.SetString("pGun", "P90");
  store.SetInt("pSight", 2);
  store.SetInt("pFL", 1);
  store.SetInt("hPS", 1);
  store.SetString("sGun", "EDER22");
  store.SetInt("sSight", 1);
  store.SetInt("sFL", 1);
  store.SetInt("hSS", 1);
  // antiFlash is not stored, so its default of 1 applies, and yet the field ends up false: the gas
  // mask switches it off.
  store.SetInt("gasMask", 1);
  // The light vest matters here: 5 + 1 magazines and 4 gas grenades make 10 items, one more than
  // the 9 carried with the heavy vest in the slot budget test.
  store.SetInt("hv", 0);
  store.SetInt("pM", 5);
  store.SetInt("sM", 1);
  // A stored 0 is a valid count of grenades and must not be taken for a missing value, which would
  // give 2.
  store.SetInt("noF", 0);
  store.SetInt("noG", 4);

  inventory.FillFromSettings(store);

  EXPECT_EQ(inventory.primaryItem, "P90");
  EXPECT_EQ(inventory.primarySight, 2);
  EXPECT_TRUE(inventory.hasPrimaryFlashLight);
  EXPECT_TRUE(inventory.hasPrimarySilencer);
  EXPECT_EQ(inventory.secondaryItem, "EDER22");
  EXPECT_EQ(inventory.secondarySight, 1);
  EXPECT_TRUE(inventory.hasSecondaryFlashLight);
  EXPECT_TRUE(inventory.hasSecondarySilencer);
  EXPECT_TRUE(inventory.gasMask);
  EXPECT_FALSE(inventory.antiFlash);
  EXPECT_FALSE(inventory.heavyArmor);
  EXPECT_EQ(inventory.noOfPMags, 5);
  EXPECT_EQ(inventory.noOfSMags, 1);
  EXPECT_EQ(inventory.noOfFlah, 0);
  EXPECT_EQ(inventory.noOfGas, 4);
}

TEST_F(Record, HeadGearAndVestFollowTheStoredIntegers) {
  struct Case {
    std::optional<int32_t> gasMask, antiFlash, hv;
    bool wantGasMask, wantAntiFlash, wantHeavy;
  };
  // The flags are read in two ways. For gasMask and antiFlash a non-zero number counts as on, so 2
  // and 3 work like 1; for hv just 1 means the heavy vest, so 2 gives the light one. An empty
  // optional leaves the key out and the default decides.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false, true, true},  // fresh profile
      {1, 1, 1, true, false, true},                                   // the gas mask wins
      {2, 0, 0, true, false, false},                                  // any non-zero gas mask
      {0, 0, 2, false, false, false},                                 // night vision; only 1 is the heavy vest
      {0, 3, std::nullopt, false, true, true},
  };
  for (const Case& c : cases) {
    // The store is new for each case but the inventory is not, so the fill has to overwrite flags
    // left true by the row before.
    SettingsStore s;
    if (c.gasMask) s.SetInt("gasMask", *c.gasMask);
    if (c.antiFlash) s.SetInt("antiFlash", *c.antiFlash);
    if (c.hv) s.SetInt("hv", *c.hv);
    inventory.FillFromSettings(s);
    SCOPED_TRACE(testing::Message() << "gasMask " << c.gasMask.value_or(-1) << ", antiFlash "
                                    << c.antiFlash.value_or(-1) << ", hv " << c.hv.value_or(-1));
    EXPECT_EQ(inventory.gasMask, c.wantGasMask);
    EXPECT_EQ(inventory.antiFlash, c.wantAntiFlash);
    EXPECT_EQ(inventory.heavyArmor, c.wantHeavy);
  }
}

TEST_F(Record, BadStoredValuesReadTheDefaultAndStayStored) {
  struct Case {
    const char* what;
    std::function<void(SettingsStore&)> store;
    std::function<bool(const StartUpInventory&)> holds;
    const char* warning;  // null when the read is silent
  };
  // A value of the wrong type gives the default without a warning, while a gun, count or sight of
  // the right type that cannot be used is reported by key and value. The flashlight case is silent
  // for another reason: just 1 switches it on, and 2 reads as off. Sight limits differ by slot, so
  // 2 is good for a primary gun and refused for a secondary one.
  const Case cases[] = {
      {"gun of the wrong type", [](auto& s) { s.SetInt("pGun", 5); },
       [](auto& r) { return r.primaryItem == "AK47"; }, nullptr},
      {"unknown gun", [](auto& s) { s.SetString("pGun", "AK74"); },
       [](auto& r) { return r.primaryItem == "AK47"; }, "\"pGun\" is \"AK74\""},
      {"secondary gun as primary", [](auto& s) { s.SetString("pGun", "M1911"); },
       [](auto& r) { return r.primaryItem == "AK47"; }, "\"pGun\" is \"M1911\""},
      {"primary gun as secondary", [](auto& s) { s.SetString("sGun", "AK47"); },
       [](auto& r) { return r.secondaryItem == "M1911"; }, "\"sGun\" is \"AK47\""},
      {"magazines as text", [](auto& s) { s.SetString("pM", "four"); },
       [](auto& r) { return r.noOfPMags == 3; }, nullptr},
      {"no magazines", [](auto& s) { s.SetInt("pM", 0); }, [](auto& r) { return r.noOfPMags == 3; },
       "\"pM\" is 0"},
      {"too many magazines", [](auto& s) { s.SetInt("sM", 9); }, [](auto& r) { return r.noOfSMags == 3; },
       "\"sM\" is 9"},
      {"negative grenades", [](auto& s) { s.SetInt("noF", -1); }, [](auto& r) { return r.noOfFlah == 2; },
       "\"noF\" is -1"},
      {"grenades as a float", [](auto& s) { s.SetFloat("noG", 2.5f); },
       [](auto& r) { return r.noOfGas == 1; }, nullptr},
      {"negative sight", [](auto& s) { s.SetInt("sSight", -2); },
       [](auto& r) { return r.secondarySight == 0; }, "\"sSight\" is -2"},
      {"a sight no primary gun has", [](auto& s) { s.SetInt("pSight", 99); },
       [](auto& r) { return r.primarySight == 0; }, "\"pSight\" is 99, but it must be from 0 to 2"},
      {"a sight no secondary gun has", [](auto& s) { s.SetInt("sSight", 2); },
       [](auto& r) { return r.secondarySight == 0; }, "\"sSight\" is 2, but it must be from 0 to 1"},
      {"gas mask as text", [](auto& s) { s.SetString("gasMask", "1"); },
       [](auto& r) { return !r.gasMask && r.antiFlash; }, nullptr},
      {"flashlight other than 1", [](auto& s) { s.SetInt("pFL", 2); },
       [](auto& r) { return !r.hasPrimaryFlashLight; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsStore s;
    c.store(s);
    LogCapture log;
    inventory.FillFromSettings(s);
    EXPECT_TRUE(c.holds(inventory));
    if (c.warning)
      EXPECT_THAT(log.Warnings(), Contains(AllOf(HasSubstr(c.warning), HasSubstr("the loadout uses"))));
    else
      EXPECT_THAT(log.Warnings(), IsEmpty());
  }
  // Nothing is lost: the bad value is still there for whoever wrote it.
  SettingsStore s;
  s.SetString("pGun", "AK74");
  inventory.FillFromSettings(s);
  EXPECT_EQ(s.GetString("pGun"), "AK74");
}

TEST_F(Record, GrenadesBeyondTheSlotBudgetStayAtHomeAndTheRestIsKept) {
  struct Case {
    int32_t hv;
    int32_t flash, gas;  // what the loadout carries with 3 + 3 magazines
  };
  // With the heavy vest 6 magazines leave room for 3 grenades, 9 items in all; with the light vest
  // 6 grenades fit, 12 in all. Flash grenades are served first, so the single gas grenade from the
  // default is dropped in both cases.
  for (Case c : {Case{1, 3, 0}, Case{0, 6, 0}}) {
    SCOPED_TRACE(c.hv);
    SettingsStore s;
    // This is the largest int32_t: adding a magazine count to it would overflow, so the cut has to
    // be made without summing the raw counts in 32 bits.
    s.SetInt("noF", 2147483647);
    s.SetInt("hv", c.hv);
    s.SetString("pGun", "P90");
    LogCapture log;
    inventory.FillFromSettings(s);
    EXPECT_EQ(inventory.noOfFlah, c.flash);
    EXPECT_EQ(inventory.noOfGas, c.gas);
    EXPECT_EQ(inventory.noOfPMags, 3);
    EXPECT_EQ(inventory.noOfSMags, 3);
    EXPECT_EQ(inventory.primaryItem, "P90");
    EXPECT_LE(inventory.noOfFlah + inventory.noOfGas + inventory.noOfPMags + inventory.noOfSMags,
              StartUpInventory::SlotBudget(c.hv == 1));
    EXPECT_THAT(log.Warnings(), Contains(AllOf(HasSubstr("\"noF\" is 2147483647"), HasSubstr("slot budget"))));
    // noG was not stored; the 1 in the warning is its default, reported because no slot was left
    // for it.
    EXPECT_THAT(log.Warnings(), Contains(HasSubstr("\"noG\" is 1")));
    EXPECT_EQ(s.GetInt("noF"), 2147483647);  // the store keeps what it had
  }
}

TEST(RecordRegistration, FirstRecordIsTheRunsOneAndIsKeptAcrossScenes) {
  World world;
  SceneObject& first = world.CreateObject("Inventory");
  auto& record = first.AddComponent<StartUpInventory>();
  EXPECT_EQ(StartUpInventory::instance(world), &record);
  EXPECT_TRUE(first.keepAcrossScenes());

  LogCapture log;
  SceneObject& second = world.CreateObject("Spare");
  second.AddComponent<StartUpInventory>();
  EXPECT_EQ(StartUpInventory::instance(world), &record);
  EXPECT_FALSE(second.keepAcrossScenes());
  EXPECT_THAT(log.Warnings(), Contains(AllOf(HasSubstr("\"Spare\" has a second StartUpInventory"),
                                             HasSubstr("\"Inventory\""))));
}

TEST(RecordRegistration, RecordOffTheRootIsWarnedAbout) {
  World world;
  SceneObject& menu = world.CreateObject("Menu");
  SceneObject& child = world.CreateObject("Inventory", &menu);
  LogCapture log;
  auto& record = child.AddComponent<StartUpInventory>();
  // A record on a child still becomes the instance. What it does not do is mark its root, which
  // would keep the whole menu across scenes.
  EXPECT_EQ(StartUpInventory::instance(world), &record);
  EXPECT_FALSE(menu.keepAcrossScenes());
  EXPECT_THAT(log.Warnings(), Contains(HasSubstr("\"Menu/Inventory\" is not on a root object")));
}

TEST(RecordRegistration, BadDesignerValuesAreCorrectedWhenItWakes) {
  World world;
  SceneObject& object = world.CreateObject("Inventory");
  LogCapture log;
  StartUpInventory* record = nullptr;
  {
    World::AwakeGuard guard(world);  // as the loader does: fields first, then Awake
    record = &object.AddComponent<StartUpInventory>();
    record->primaryItem = "Glock";
    record->secondaryItem = "";
    // Both are set on purpose: when the record wakes, gasMask stays and antiFlash is cleared, the
    // same choice the fill makes.
    record->gasMask = record->antiFlash = true;
  }
  EXPECT_EQ(record->primaryItem, "AK47");
  EXPECT_EQ(record->secondaryItem, "M1911");
  EXPECT_TRUE(record->gasMask);
  EXPECT_FALSE(record->antiFlash);
  auto warnings = log.Warnings();
  EXPECT_THAT(warnings, Contains(HasSubstr("field \"primaryItem\" is \"Glock\"")));
  EXPECT_THAT(warnings, Contains(HasSubstr("field \"secondaryItem\" is \"\"")));
  EXPECT_THAT(warnings, Contains(HasSubstr("cannot both be worn")));
}

TEST(GunCatalogue, OrderIsThePictureOrderOfTheMissionDisplay) {
  // These numbers fix the order of the gun names: inserting a name before P90 in the primary list
  // would move it from 8 and fail here. A name that the slot does not have gives -1, so a caller
  // must test for that before using the result as an index.
  EXPECT_EQ(StartUpInventory::PrimaryGunIndex("AR15"), 0);
  EXPECT_EQ(StartUpInventory::PrimaryGunIndex("P90"), 8);
  EXPECT_EQ(StartUpInventory::SecondaryGunIndex("EDER22"), 1);
  EXPECT_EQ(StartUpInventory::PrimaryGunIndex("M1911"), -1);  // slots do not mix
  EXPECT_EQ(StartUpInventory::SecondaryGunIndex("ak47"), -1);  // names are exact
}

}  // namespace
}  // namespace bl::test
