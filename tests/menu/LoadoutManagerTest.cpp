/*
 * Checks how loadout choices pass through LoadoutManager into the run's StartUpInventory record
 * and into the SettingsStore that outlasts the run. A test puts the record and the settings
 * service into a small World, lets the screen wake and fill the record, calls its methods by name
 * or directly, and compares record and stored keys. The two do not always agree: a gun change
 * clears only the stored attachments, and a reset touches only the record. The service must
 * therefore exist before the screen wakes. The closing tests leave out the store or the record to
 * see what a choice does then.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "menu/LoadoutManager.h"
#include "core/StartUpInventory.h"
#include "platform/input/Input.h"
#include "platform/ui/Label.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Calls an interface method by name, as a button would; false when nothing took it.
bool Press(LoadoutManager& screen, std::string_view method, std::vector<Value> args = {}) {
  // The call goes by name and with the Button kind only, so tests that use Press also pin the
  // method names that the interface refers to. A direct call such as s.ChangePrimaryGun(...) would
  // go on compiling after a rename across the code and not notice.
  return screen.gameObject().SendMethod(method, args, static_cast<MethodKinds>(MethodKind::Button)) == 1;
}

// Members are built in the order they are declared, and that order matters: the service needs the
// world and the store, and the record is in place before Screen() can wake a screen that looks for
// it.
struct Loadout : ::testing::Test {
  World world;
  SettingsStore store;  // memory only
  SettingsService& settings = world.AddService<SettingsService>(store);
  StartUpInventory& record = world.CreateObject("Inventory").AddComponent<StartUpInventory>();

  // Made on demand, so that a test can store values before the screen wakes and fills.
  LoadoutManager& Screen() {
    // The screen wakes as it is added, so the record has been filled by the time the first call
    // returns. Later calls hand back the same screen and do not fill again.
    if (!screen) screen = &world.CreateObject("Menu").AddComponent<LoadoutManager>();
    return *screen;
  }
  SceneObject& Object(const char* name, bool active = true) {
    SceneObject& o = world.CreateObject(name);
    o.SetActive(active);
    return o;
  }

  LoadoutManager* screen = nullptr;
};

// The stored values differ from the record's defaults, so a record that was not filled shows at
// once.
TEST_F(Loadout, WakingFillsTheRunsRecordFromTheStore) {
  store.SetString("pGun", "MP5");
  store.SetInt("hv", 0);
  // A record named by the screen loses to the run's registered one.
  SceneObject& spare = world.CreateObject("Spare");
  StartUpInventory& local = spare.AddComponent<StartUpInventory>();
  LoadoutManager* s = nullptr;
  {
    // While the guard lives, new components do not wake. That leaves room to set startUpInventory
    // first; waking happens when the block ends.
    World::AwakeGuard guard(world);
    s = &world.CreateObject("Menu").AddComponent<LoadoutManager>();
    s->startUpInventory = local;
  }

  EXPECT_EQ(record.primaryItem, "MP5");
  EXPECT_FALSE(record.heavyArmor);
  // AK47 is the value a fresh record starts with, so the spare one was not filled. The screen's
  // own reference has been moved to the registered record as well.
  EXPECT_EQ(local.primaryItem, "AK47");
  EXPECT_EQ(s->startUpInventory.get(), &record);
}

// The reverse of the case above: no record is registered yet when the screen wakes, so the one it
// names is the only one it can fill.
TEST(LoadoutInOneScene, NamedRecordIsFilledEvenIfItWakesLater) {
  World world;
  SettingsStore store;
  world.AddService<SettingsService>(store);
  store.SetString("sGun", "EDER22");
  StartUpInventory* record = nullptr;
  {
    // The screen comes first in the file, so it wakes before the record has registered.
    World::AwakeGuard guard(world);
    auto& screen = world.CreateObject("Menu").AddComponent<LoadoutManager>();
    record = &world.CreateObject("Inventory").AddComponent<StartUpInventory>();
    screen.startUpInventory = record;
  }
  EXPECT_EQ(StartUpInventory::instance(world), record);
  // The record wakes after it was filled, so its own waking must register it without setting the
  // fields back to their defaults.
  EXPECT_EQ(record->secondaryItem, "EDER22");
}

TEST_F(Loadout, ChangingAGunStoresItsNameAndClearsItsStoredAttachments) {
  // The pointers to members let one loop body serve both slots: record.*c.sight reads primarySight
  // for the first row and secondarySight for the second.
  struct Case {
    const char* method;
    const char* gun;
    const char* gunKey;
    const char* keys[3];
    bool StartUpInventory::*flashLight;
    bool StartUpInventory::*silencer;
    int32_t StartUpInventory::*sight;
    std::string StartUpInventory::*item;
  };
  const Case cases[] = {
      {"ChangePrimaryGun", "M16", "pGun", {"pFL", "hPS", "pSight"}, &StartUpInventory::hasPrimaryFlashLight,
       &StartUpInventory::hasPrimarySilencer, &StartUpInventory::primarySight, &StartUpInventory::primaryItem},
      {"ChangeSecondaryGun", "EDER22", "sGun", {"sFL", "hSS", "sSight"}, &StartUpInventory::hasSecondaryFlashLight,
       &StartUpInventory::hasSecondarySilencer, &StartUpInventory::secondarySight,
       &StartUpInventory::secondaryItem},
  };
  LoadoutManager& s = Screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Attachments are set in the record and in the store beforehand. Otherwise nothing would show
    // that the gun change clears the one and leaves the other.
    record.*c.flashLight = record.*c.silencer = true;
    record.*c.sight = 2;
    for (const char* key : c.keys) store.SetInt(key, 1);

    ASSERT_TRUE(Press(s, c.method, {std::string(c.gun)}));
    EXPECT_EQ(record.*c.item, c.gun);
    EXPECT_EQ(store.GetString(c.gunKey), c.gun);
    for (const char* key : c.keys) {
      // Cleared means written as 0, not deleted. HasKey and the fallback of -1 tell the two apart,
      // since a missing key would read as -1.
      EXPECT_TRUE(store.HasKey(key)) << key;
      EXPECT_EQ(store.GetInt(key, -1), 0) << key;
    }
    // The record keeps its attachments until the next fill reads the cleared keys.
    EXPECT_TRUE(record.*c.flashLight);
    EXPECT_TRUE(record.*c.silencer);
    EXPECT_EQ(record.*c.sight, 2);
    // Filling by hand does what the next waking of a screen would do: the stored zeros now reach
    // the record, while the new gun stays.
    record.FillFromSettings(store);
    EXPECT_EQ(record.*c.item, c.gun);
    EXPECT_FALSE(record.*c.flashLight);
    EXPECT_FALSE(record.*c.silencer);
    EXPECT_EQ(record.*c.sight, 0);
  }
}

// A gun from the other slot and an empty name are both refused before anything is written.
// Attachment keys are checked too, because a refusal that came after the clearing step would leave
// zeros behind.
TEST_F(Loadout, AGunOfTheWrongSlotChangesNothing) {
  LoadoutManager& s = Screen();
  LogCapture log;
  s.ChangePrimaryGun("M1911");
  s.ChangePrimaryGun("");
  s.ChangeSecondaryGun("AK47");
  EXPECT_EQ(record.primaryItem, "AK47");
  EXPECT_EQ(record.secondaryItem, "M1911");
  for (const char* key : {"pGun", "pFL", "hPS", "pSight", "sGun", "sFL", "hSS", "sSight"})
    EXPECT_FALSE(store.HasKey(key)) << key;
  auto warnings = log.Warnings();
  // The count must hold before the first warning is read. Three calls were refused, so three
  // warnings are due.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_THAT(warnings[0], AllOf(HasSubstr("\"Menu\""), HasSubstr("ChangePrimaryGun(\"M1911\") names no primary gun"),
                                 HasSubstr("nothing changed")));
}

TEST_F(Loadout, EachToggleStoresOneThenZero) {
  struct Case {
    const char* method;
    bool StartUpInventory::*field;
    const char* key;
  };
  // The key names follow no common pattern, as pFL and hPS show, so each is spelled out. They are
  // what is saved in a profile: renaming one would lose the choice stored under it.
  const Case cases[] = {
      {"SetPrimaryFlashLight", &StartUpInventory::hasPrimaryFlashLight, "pFL"},
      {"SetPrimarySilencer", &StartUpInventory::hasPrimarySilencer, "hPS"},
      {"SetSecondaryFlashLight", &StartUpInventory::hasSecondaryFlashLight, "sFL"},
      {"SetSecondarySilencer", &StartUpInventory::hasSecondarySilencer, "hSS"},
  };
  LoadoutManager& s = Screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The method takes no argument and flips the current state, so the first press gives true and
    // 1, and the second gives false and 0.
    ASSERT_TRUE(Press(s, c.method));
    EXPECT_TRUE(record.*c.field);
    // With -1 as the fallback, a key that was not written cannot pass for a stored 0 or 1.
    EXPECT_EQ(store.GetInt(c.key, -1), 1);
    ASSERT_TRUE(Press(s, c.method));
    EXPECT_FALSE(record.*c.field);
    EXPECT_EQ(store.GetInt(c.key, -1), 0);
  }
  // Each flips only its own field.
  EXPECT_FALSE(record.hasPrimaryFlashLight || record.hasPrimarySilencer || record.hasSecondaryFlashLight ||
               record.hasSecondarySilencer);
}

// The two slots have different ranges: 2 is a valid primary sight but one too many for the
// secondary gun, whose last index is 1. A refused index leaves the earlier choice in both the
// record and the store.
TEST_F(Loadout, SightsAreStoredAndNegativeOnesRefused) {
  LoadoutManager& s = Screen();
  ASSERT_TRUE(Press(s, "SetPrimarySight", {int32_t{2}}));
  ASSERT_TRUE(Press(s, "SetSecondarySight", {int32_t{1}}));
  EXPECT_EQ(record.primarySight, 2);
  EXPECT_EQ(record.secondarySight, 1);
  EXPECT_EQ(store.GetInt("pSight"), 2);
  EXPECT_EQ(store.GetInt("sSight"), 1);

  LogCapture log;
  s.SetPrimarySight(-1);
  s.SetSecondarySight(-3);
  s.SetPrimarySight(3);  // the guns have sights 0 to 2 and 0 to 1
  s.SetSecondarySight(2);
  EXPECT_EQ(record.primarySight, 2);
  EXPECT_EQ(record.secondarySight, 1);
  EXPECT_EQ(store.GetInt("pSight"), 2);
  EXPECT_EQ(store.GetInt("sSight"), 1);
  // ElementsAre fixes number and order: four refused calls, one warning each.
  EXPECT_THAT(log.Warnings(), ElementsAre(HasSubstr("SetPrimarySight(-1) is not a sight index (0 to 2)"),
                                          HasSubstr("SetSecondarySight(-3) is not a sight index (0 to 1)"),
                                          HasSubstr("SetPrimarySight(3) is not a sight index"),
                                          HasSubstr("SetSecondarySight(2) is not a sight index")));
}

TEST_F(Loadout, ResetsClearTheRecordOnly) {
  LoadoutManager& s = Screen();
  s.ChangePrimaryGun("M4");
  s.ChangeSecondaryGun("EDER22");
  s.SetPrimaryFlashLight();
  s.SetPrimarySilencer();
  s.SetPrimarySight(1);
  s.SetSecondaryFlashLight();
  s.SetSecondarySilencer();
  s.SetSecondarySight(1);
  // The reset sets the secondary gun to EDER22, so another gun has to be in place first or the
  // reset would not show. This change also clears the stored secondary attachments, which is why
  // only sGun is checked for that slot at the end.
  s.ChangeSecondaryGun("M1911");

  ASSERT_TRUE(Press(s, "ResetStartUpInventoryForPrimary"));
  ASSERT_TRUE(Press(s, "ResetStartUpInventoryForSecondary"));
  // A reset does not go back to a new record's guns, which are AK47 and M1911, but to AR15 and
  // EDER22.
  EXPECT_EQ(record.primaryItem, "AR15");
  EXPECT_EQ(record.primarySight, 0);
  EXPECT_FALSE(record.hasPrimaryFlashLight);
  EXPECT_FALSE(record.hasPrimarySilencer);
  EXPECT_EQ(record.secondaryItem, "EDER22");
  EXPECT_EQ(record.secondarySight, 0);
  EXPECT_FALSE(record.hasSecondaryFlashLight);
  EXPECT_FALSE(record.hasSecondarySilencer);
  // The store still has the player's own choice, so the next fill from it would bring the M4 back
  // along with its flashlight and sight.
  EXPECT_EQ(store.GetString("pGun"), "M4");
  EXPECT_EQ(store.GetInt("pFL"), 1);
  EXPECT_EQ(store.GetInt("pSight"), 1);
  EXPECT_EQ(store.GetString("sGun"), "M1911");
}

// Both sub-screens share the secondary canvas and hide the main one. They differ only in which
// group of objects they switch on, so each opening is also checked for leaving the other group
// off.
TEST_F(Loadout, OpenAndCloseSwitchTheLayersAndTheirObjects) {
  LoadoutManager& s = Screen();
  SceneObject& main = Object("Main");
  SceneObject& layer = Object("Layer", false);
  SceneObject& guns = Object("Guns", false);
  SceneObject& gear = Object("Gear", false);
  s.primaryCanvas = main;
  s.secondaryCanvas = layer;
  s.weaponObjects = {guns, nullptr};  // a missing entry is skipped
  s.swatObjects = {gear};
  // The order is main, layer, guns, gear: opening the loadout gives false, true, true, false.
  auto shown = [&] {
    return std::vector<bool>{main.activeSelf(), layer.activeSelf(), guns.activeSelf(), gear.activeSelf()};
  };

  ASSERT_TRUE(Press(s, "OpenLoadout"));
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true, false}));
  ASSERT_TRUE(Press(s, "CloseLoadout"));
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
  ASSERT_TRUE(Press(s, "OpenSwatCustomization"));
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, true}));
  ASSERT_TRUE(Press(s, "CloseSwatCustomization"));
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(Loadout, OpeningTheGearScreenShowsTheRecord) {
  LoadoutManager& s = Screen();
  struct Model {
    Ref<SceneObject> LoadoutManager::*field;
    const char* name;
  };
  const Model models[] = {{&LoadoutManager::antiFlashObject, "antiFlash"}, {&LoadoutManager::gasMaskObject, "gasMask"},
                          {&LoadoutManager::nvgObject, "nvg"},             {&LoadoutManager::combatObject, "combat"},
                          {&LoadoutManager::fatigueObject, "fatigue"},     {&LoadoutManager::HeavyVestObject, "heavy"},
                          {&LoadoutManager::lightVestObject, "light"}};
  // All models start switched on, so opening the screen has to hide the wrong ones as well as show
  // the right ones.
  for (const Model& m : models) s.*m.field = Object(m.name, true);
  Ref<Label> LoadoutManager::*const labels[] = {&LoadoutManager::totalSlotsText, &LoadoutManager::flashText,
                                                &LoadoutManager::gasText,        &LoadoutManager::pMagsText,
                                                &LoadoutManager::sMagsText,      &LoadoutManager::c2Text};
  for (auto field : labels) s.*field = Object("Label").AddComponent<Label>();

  // Each row expects three models of the seven: one for the head, one jacket and one vest. With
  // neither anti-flash nor gas mask the nvg model is shown, without the combat jacket the fatigue
  // model, and the vest also decides the slots: 9 with the heavy one, 12 with the light one.
  struct Case {
    bool antiFlash, gasMask, combat, heavy;
    std::vector<std::string> shown;
    const char* slots;
  };
  const Case cases[] = {
      {true, false, false, true, {"antiFlash", "fatigue", "heavy"}, "9"},
      {false, true, true, false, {"gasMask", "combat", "light"}, "12"},
      {false, false, false, false, {"nvg", "fatigue", "light"}, "12"},
      {true, true, true, true, {"antiFlash", "combat", "heavy"}, "9"},  // anti-flash goes first
  };
  // The five counts all differ, so a label wired to its neighbour's count would be caught.
  record.noOfFlah = 2;
  record.noOfGas = 0;
  record.noOfPMags = 5;
  record.noOfSMags = 1;
  record.noOfCharges = 6;
  for (const Case& c : cases) {
    record.antiFlash = c.antiFlash;
    record.gasMask = c.gasMask;
    record.combatJacket = c.combat;
    record.heavyArmor = c.heavy;
    // The screen is opened again without closing it in between, so every opening has to redraw
    // everything from the record and leave nothing over from the row before.
    s.OpenSwatCustomization();
    std::vector<std::string> shown;
    for (const Model& m : models)
      if ((s.*m.field)->activeSelf()) shown.push_back(m.name);
    // Both lists are sorted, so a row may name its models in any order.
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> want = c.shown;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(shown, want);
    EXPECT_EQ(s.totalSlotsText->text, c.slots);
  }
  EXPECT_EQ(s.flashText->text, "2");
  EXPECT_EQ(s.gasText->text, "0");
  EXPECT_EQ(s.pMagsText->text, "5");
  EXPECT_EQ(s.sMagsText->text, "1");
  EXPECT_EQ(s.c2Text->text, "6");
}

// Guns are wired by hand, one method with two objects each, and the table catches a method that
// switches on another gun's model or buttons.
TEST_F(Loadout, EachGunShowsItsOwnDisplayModelAndButtons) {
  using Slot = Ref<SceneObject> LoadoutManager::*;
  struct Pair {
    const char* method;
    Slot buttons, weapon;
    bool primary;
  };
  const Pair pairs[] = {
      {"AkActivate", &LoadoutManager::AkButtons, &LoadoutManager::AkWeapon, true},
      {"MK18Activate", &LoadoutManager::MK18Buttons, &LoadoutManager::MK18Weapon, true},
      {"M16Activate", &LoadoutManager::M16Buttons, &LoadoutManager::M16Weapon, true},
      {"Mp5Activate", &LoadoutManager::Mp5Buttons, &LoadoutManager::Mp5Weapon, true},
      {"M4Activate", &LoadoutManager::M4Buttons, &LoadoutManager::M4Weapon, true},
      {"FabActivate", &LoadoutManager::FabButtons, &LoadoutManager::FabWeapon, true},
      {"CX8Active", &LoadoutManager::cx8Buttons, &LoadoutManager::cx8Weapon, true},
      {"UMPActive", &LoadoutManager::umpButtons, &LoadoutManager::umpWeapon, true},
      {"P90Active", &LoadoutManager::p90Buttons, &LoadoutManager::p90Weapon, true},
      {"M1911Activate", &LoadoutManager::m1911Buttons, &LoadoutManager::m1911Weapon, false},
      {"Eder22Activate", &LoadoutManager::eder22Buttons, &LoadoutManager::eder22Weapon, false},
  };
  LoadoutManager& s = Screen();
  for (const Pair& p : pairs) {
    // Both objects of a gun carry its method's name, and both start active so that the two
    // Deactivate calls have something to switch off.
    s.*p.buttons = Object(p.method, true);
    s.*p.weapon = Object(p.method, true);
  }
  // Adds the method name once per active object, so a gun shown completely appears twice and one
  // with only its buttons or only its model appears once.
  auto shown = [&](bool primary) {
    std::vector<std::string> out;
    for (const Pair& p : pairs)
      if (p.primary == primary)
        for (Slot slot : {p.buttons, p.weapon})
          if ((s.*slot)->activeSelf()) out.push_back(p.method);
    return out;
  };

  ASSERT_TRUE(Press(s, "DeactivateAllPrimary"));
  EXPECT_THAT(shown(true), IsEmpty());
  // Two secondary guns with two objects each make 4.
  EXPECT_EQ(shown(false).size(), 4u);  // the secondary side is left alone
  ASSERT_TRUE(Press(s, "DeactivateAllSecondary"));
  EXPECT_THAT(shown(false), IsEmpty());

  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.method);
    ASSERT_TRUE(Press(s, p.method));
    // Exactly two entries of the same name: both objects of this gun and none of another gun on
    // the same side.
    EXPECT_THAT(shown(p.primary), ElementsAre(p.method, p.method));
    // Everything is hidden again before the next row, so this test does not say whether activating
    // one gun hides the one before it.
    s.DeactivateAllPrimary();
    s.DeactivateAllSecondary();
  }
}

TEST_F(Loadout, LinkButtonsOpenTheirPages) {
  LoadoutManager& s = Screen();
  s.videoPageUrl = "https://videos.example.org/";
  s.chatGroupUrl = "https://chat.example.org/";
  ASSERT_TRUE(Press(s, "OpenVideoPage"));
  ASSERT_TRUE(Press(s, "OpenChatGroup"));
  EXPECT_THAT(Input::Of(world).openedUrls(), ElementsAre("https://videos.example.org/", "https://chat.example.org/"));

  LogCapture log;
  // An empty address must not reach the platform: the number of opened pages stays at 2, and the
  // warning names the field to fill in.
  s.videoPageUrl.clear();
  s.OpenVideoPage();
  EXPECT_EQ(Input::Of(world).openedUrls().size(), 2u);
  EXPECT_THAT(log.Warnings(), Contains(HasSubstr("no \"videoPageUrl\" to open")));
}

TEST(LoadoutWithoutStore, ChoicesChangeTheRecordAndSayTheyWereNotStored) {
  World world;
  auto& record = world.CreateObject("Inventory").AddComponent<StartUpInventory>();
  // Set before the screen exists and different from the default AK47, so a waking screen that
  // overwrote the record without a store would be noticed.
  record.primaryItem = "M4";
  auto& screen = world.CreateObject("Menu").AddComponent<LoadoutManager>();
  EXPECT_EQ(record.primaryItem, "M4");  // nothing to fill from: the designer's values stay
  // Captured only after the screen has woken, so the exact match below counts just the two
  // choices.
  LogCapture log;
  screen.SetPrimaryFlashLight();
  screen.ChangeSecondaryGun("EDER22");
  EXPECT_TRUE(record.hasPrimaryFlashLight);
  EXPECT_EQ(record.secondaryItem, "EDER22");
  EXPECT_THAT(log.Warnings(), ElementsAre(HasSubstr("SetPrimaryFlashLight changed the loadout but the world has no "
                                                    "settings store"),
                                          HasSubstr("ChangeSecondaryGun changed the loadout")));
}

// Without a record a choice is dropped entirely. That differs from the case without a store, where
// the record still changes.
TEST(LoadoutWithoutRecord, ButtonsDoNothingButWarn) {
  World world;
  SettingsStore store;
  world.AddService<SettingsService>(store);
  auto& screen = world.CreateObject("Menu").AddComponent<LoadoutManager>();
  LogCapture log;
  screen.ChangePrimaryGun("M4");
  screen.SetSecondarySilencer();
  screen.ResetStartUpInventoryForPrimary();
  screen.OpenSwatCustomization();
  EXPECT_FALSE(store.HasKey("pGun"));
  EXPECT_FALSE(store.HasKey("hSS"));
  auto warnings = log.Warnings();
  // Four calls, one warning each, including the opening of the gear screen, which has no record to
  // show.
  EXPECT_EQ(warnings.size(), 4u);
  EXPECT_THAT(warnings, Contains(HasSubstr("\"Menu\" cannot change the primary gun: there is no loadout record")));
}

}  // namespace
}  // namespace bl::test
