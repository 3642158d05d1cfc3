/*
 * Tests the menu's gear, weapon, page, character and money components on small worlds built in
 * memory. The helpers Menu and DisplayModel set up the scenes, then each test presses buttons by
 * calling the components' methods and compares counts, labels and visible parts. What has to
 * outlast a run goes through a SettingsStore: a second world made on the same store plays the part
 * of a restart. References between components are mostly filled in while a World::AwakeGuard is in
 * scope.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/SettingsService.h"
#include "core/StartUpInventory.h"
#include "menu/Currency.h"
#include "menu/LoadoutManager.h"
#include "menu/SwatCustomization.h"
#include "menu/SwatObjects.h"
#include "menu/UpdateCurrency.h"
#include "menu/UpdateLobbySwatTransform.h"
#include "menu/WeaponCustomizations.h"
#include "platform/ui/Label.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;

// The menu of one run on a profile: the run's record filled from the store, and the gear
// screen with its labels.
struct Menu {
  // The settings service and a record filled from the store come first, so the gear screen finds
  // both when it is created. The labels are attached while the guard is still in scope.
  explicit Menu(SettingsStore& store) {
    world.AddService<SettingsService>(store);
    record = &world.CreateObject("Inventory").AddComponent<StartUpInventory>();
    record->FillFromSettings(store);
    World::AwakeGuard guard(world);
    gear = &world.CreateObject("Gear").AddComponent<SwatObjects>();
    auto label = [&](const char* name) { return &world.CreateObject(name).AddComponent<Label>(); };
    gear->slotCountText = label("Slots");
    gear->flashCountText = label("Flash");
    gear->gasCountText = label("Gas");
    gear->pMagsCountText = label("PMags");
    gear->sMagsCountText = label("SMags");
    gear->c2CountText = label("C2");
  }
  // The ElementsAre lists below give their numbers in this order, with the charges last.
  std::vector<int32_t> counts() const {
    return {record->noOfFlah, record->noOfGas, record->noOfPMags, record->noOfSMags, record->noOfCharges};
  }

  // record and gear point at components inside this world and are good only as long as it is.
  World world;
  StartUpInventory* record = nullptr;
  SwatObjects* gear = nullptr;
};

TEST(GearScreen, TheBudgetFollowsTheVestAndChargesAreLeftOutAtFirst) {
  struct Case {
    int hv;
    int32_t total;
  };
  for (Case c : {Case{1, 9}, Case{0, 12}}) {
    SettingsStore store;
    store.SetInt("hv", c.hv);
    Menu menu(store);
    // The occupied slots stay at 9 whichever vest is worn: the sum has the four other items in it
    // and not these charges.
    menu.record->noOfCharges = 4;
    EXPECT_EQ(menu.gear->totalSlotCount, c.total) << c.hv;
    EXPECT_EQ(menu.gear->occupiedSlots, 2 + 1 + 3 + 3) << c.hv;
  }
}

TEST(GearScreen, AFullLightVestRefusesEveryIncreaseUntilSomethingIsTakenOut) {
  SettingsStore store;
  store.SetInt("hv", 0);
  // 2 + 2 + 4 + 4 fills the twelve slots exactly. The magazines are still below their own limit of
  // 5, so it is the lack of room that refuses them.
  store.SetInt("noF", 2);
  store.SetInt("noG", 2);
  store.SetInt("pM", 4);
  store.SetInt("sM", 4);
  Menu menu(store);
  SwatObjects& g = *menu.gear;
  ASSERT_EQ(g.occupiedSlots, 12);
  ASSERT_EQ(g.totalSlotCount, 12);
  const std::vector<int32_t> full = menu.counts();
  for (auto increase : {&SwatObjects::IncreaseFlash, &SwatObjects::IncreaseGas, &SwatObjects::IncreasePMags,
                        &SwatObjects::IncreaseSMags, &SwatObjects::IncreaseC2})
    (g.*increase)();
  EXPECT_EQ(menu.counts(), full);
  EXPECT_EQ(g.occupiedSlots, 12);

  g.DecreaseFlash();
  EXPECT_EQ(store.GetInt("noF"), 1);
  EXPECT_EQ(g.flashCountText->text, "1");
  g.IncreaseC2();  // the freed slot takes a charge, which is not stored
  // The record held one charge from the start, so one press makes two. The occupied slots went
  // from 12 to 11 and back to 12, one for each press; the first charge is still not counted, or
  // the sum 1 + 2 + 4 + 4 + 2 would be 13.
  EXPECT_EQ(menu.record->noOfCharges, 2);
  EXPECT_EQ(g.c2CountText->text, "2");
  EXPECT_EQ(g.occupiedSlots, 12);
  // The charge took the only free slot, so this press is refused and the gas stays at 2.
  g.IncreaseGas();
  EXPECT_EQ(menu.record->noOfGas, 2);
  EXPECT_FALSE(store.HasKey("noOfCharges"));
}

TEST(GearScreen, EachCountStopsAtTheEndsOfItsRange) {
  struct Case {
    void (SwatObjects::*increase)();
    void (SwatObjects::*decrease)();
    int32_t StartUpInventory::*count;
    // A max of -1 means that no upper limit is checked for the item; a null key marks the charges,
    // which are not stored.
    int32_t min, max;
    const char* key;
  };
  const Case cases[] = {
      {&SwatObjects::IncreasePMags, &SwatObjects::DecreasePMags, &StartUpInventory::noOfPMags, 1, 5, "pM"},
      {&SwatObjects::IncreaseSMags, &SwatObjects::DecreaseSMags, &StartUpInventory::noOfSMags, 1, 5, "sM"},
      {&SwatObjects::IncreaseC2, &SwatObjects::DecreaseC2, &StartUpInventory::noOfCharges, 0, 6, nullptr},
      {&SwatObjects::IncreaseFlash, &SwatObjects::DecreaseFlash, &StartUpInventory::noOfFlah, 0, -1, "noF"},
      {&SwatObjects::IncreaseGas, &SwatObjects::DecreaseGas, &StartUpInventory::noOfGas, 0, -1, "noG"},
  };
  for (const Case& c : cases) {
    SettingsStore store;
    Menu menu(store);
    SwatObjects& g = *menu.gear;
    // Twenty presses cannot use up this budget, so only an item's own limit can stop them.
    g.totalSlotCount = 100;  // room enough to reach the item's own limit
    for (int i = 0; i < 20; ++i) (g.*c.increase)();
    if (c.max >= 0) {
      EXPECT_EQ(menu.record->*c.count, c.max) << c.key;
    }
    // Forty presses are more than enough to undo the twenty increases and the starting count:
    // flash can be at 22 at most.
    for (int i = 0; i < 40; ++i) (g.*c.decrease)();
    EXPECT_EQ(menu.record->*c.count, c.min) << (c.key ? c.key : "charges");
    if (c.key) {
      // The fallback of -1 is below every minimum, so a key that was never written fails here and
      // does not pass for a stored 0.
      EXPECT_EQ(store.GetInt(c.key, -1), c.min) << c.key;
    }
  }
}

TEST(GearScreen, AVestChangeGivesItsStandardLoadStoredAndCounted) {
  SettingsStore store;
  store.SetInt("hv", 0);
  Menu menu(store);
  SwatObjects& g = *menu.gear;
  menu.record->noOfCharges = 3;
  g.LightVest();
  // The slot count picks the standard load, which fills it exactly: 2 + 2 + 4 + 4 = 12 here and 2
  // + 1 + 3 + 3 = 9 for the heavy vest below. The three charges are kept through both changes but
  // not counted in the occupied slots.
  g.ChangeSlotCount(12);
  EXPECT_THAT(menu.counts(), ElementsAre(2, 2, 4, 4, 3));
  EXPECT_EQ(g.totalSlotCount, 12);
  EXPECT_EQ(g.slotCountText->text, "12");
  EXPECT_EQ(g.occupiedSlots, 12);
  g.HeavyVest();
  g.ChangeSlotCount(9);
  EXPECT_THAT(menu.counts(), ElementsAre(2, 1, 3, 3, 3));
  EXPECT_EQ(g.totalSlotCount, 9);
  EXPECT_EQ(g.occupiedSlots, 9);
  EXPECT_EQ(g.gasCountText->text, "1");
  EXPECT_EQ(g.c2CountText->text, "3");
  EXPECT_EQ(store.GetInt("hv"), 1);
  EXPECT_EQ(store.GetInt("noG"), 1);
  EXPECT_EQ(store.GetInt("pM"), 3);

  LogCapture log;
  // 5 is the budget of neither vest: the call logs one warning and leaves the total at 9.
  g.ChangeSlotCount(5);
  EXPECT_EQ(g.totalSlotCount, 9);
  EXPECT_EQ(log.Warnings().size(), 1u);
}

TEST(GearScreen, VestAndHeadGearChoicesSurviveARestart) {
  SettingsStore store;
  struct Case {
    void (SwatObjects::*choose)();
    bool gasMask, antiFlash;
  };
  // All three choices go through the same store, so each must also overwrite what the one before
  // it saved: after the gas mask, NVGActive has to store both flags as false.
  for (Case c : {Case{&SwatObjects::GasMaskActive, true, false}, Case{&SwatObjects::NVGActive, false, false},
                 Case{&SwatObjects::AntiFlashActive, false, true}}) {
    {
      // This menu is gone before the next one is made, so only the store can carry the choice
      // over.
      Menu menu(store);
      (menu.gear->*c.choose)();
      menu.gear->LightVest();
      EXPECT_EQ(menu.record->gasMask, c.gasMask);
      EXPECT_EQ(menu.record->antiFlash, c.antiFlash);
    }
    Menu after(store);
    EXPECT_EQ(after.record->gasMask, c.gasMask);
    EXPECT_EQ(after.record->antiFlash, c.antiFlash);
    EXPECT_FALSE(after.record->heavyArmor);
  }
}

// A gun display model with its attachments, as the menu's design builds one.
struct DisplayModel {
  // Builds the parts as children of the model and ends with every attachment hidden, so whatever a
  // test sees shown was switched on by its own calls.
  DisplayModel(World& world, const char* name) {
    SceneObject& model = world.CreateObject(name);
    World::AwakeGuard guard(world);
    attachments = &model.AddComponent<WeaponCustomizations>();
    auto part = [&](const char* part) { return Ref<SceneObject>(world.CreateObject(part, &model)); };
    attachments->flashLight = part("FlashLight");
    attachments->silencer = part("Silencer");
    attachments->sights = {part("Iron"), part("RedDot"), part("Scope")};
    attachments->defaultSight = attachments->sights[0];
    attachments->DeactivateAllCustomization();
  }
  // Flashlight, silencer, then the three sights in the order of their indices: Iron, RedDot,
  // Scope.
  std::vector<bool> shown() const {
    return {attachments->flashLight->activeSelf(), attachments->silencer->activeSelf(),
            attachments->sights[0]->activeSelf(), attachments->sights[1]->activeSelf(),
            attachments->sights[2]->activeSelf()};
  }
  WeaponCustomizations* attachments = nullptr;
};

TEST(WeaponDisplay, AttachmentButtonsShowAndHideOnlyTheModel) {
  World world;
  DisplayModel gun(world, "AK47");
  WeaponCustomizations& w = *gun.attachments;
  w.FlashLightActivation();
  // Pressed twice, the silencer ends up hidden again, while the flashlight, pressed once, stays
  // on.
  w.SilencerActivation();
  w.SilencerActivation();
  w.SetSightActive(2);
  EXPECT_THAT(gun.shown(), ElementsAre(true, false, false, false, true));
  EXPECT_TRUE(w.isFlashLightActive);
  LogCapture log;
  // With three sights the good indices are 0 to 2. One past the end and one before the start each
  // log a warning.
  w.SetSightActive(3);
  w.SetSightActive(-1);
  EXPECT_EQ(log.Warnings().size(), 2u);
  w.SetAllSightsDeactive();
  w.ActivateDefaultSight();
  EXPECT_THAT(gun.shown(), ElementsAre(true, false, true, false, false));
  // Shown again, the model forgets its flags but keeps what it shows.
  w.gameObject().SetActive(false);
  w.gameObject().SetActive(true);
  EXPECT_FALSE(w.isFlashLightActive);
  EXPECT_TRUE(w.flashLight->activeSelf());
}

TEST(WeaponDisplay, AttachmentTogglesAreKeptAcrossRuns) {
  SettingsStore store;
  {
    // No gun models are hooked up in this first run, so the toggles have only the record and the
    // store to act on.
    World world;
    world.AddService<SettingsService>(store);
    world.CreateObject("Inventory").AddComponent<StartUpInventory>();
    auto& screen = world.CreateObject("Menu").AddComponent<LoadoutManager>();
    screen.SetPrimaryFlashLight();
    screen.SetPrimarySight(1);
    screen.SetSecondarySilencer();
  }
  World world;
  world.AddService<SettingsService>(store);
  // The test does not fill this record itself; by the time the menu screen is up, it holds the
  // choices of the first run again.
  StartUpInventory& record = world.CreateObject("Inventory").AddComponent<StartUpInventory>();
  DisplayModel primary(world, "AK47"), secondary(world, "M1911");
  LoadoutManager* screen = nullptr;
  {
    World::AwakeGuard guard(world);
    screen = &world.CreateObject("Menu").AddComponent<LoadoutManager>();
    screen->AkWeapon = primary.attachments->gameObject();
    screen->m1911Weapon = secondary.attachments->gameObject();
  }
  EXPECT_TRUE(record.hasPrimaryFlashLight);
  EXPECT_EQ(record.primarySight, 1);
  EXPECT_TRUE(record.hasSecondarySilencer);
  screen->OpenLoadout();
  EXPECT_THAT(primary.shown(), ElementsAre(true, false, false, true, false));
  // No sight was ever chosen for the secondary, so its default, the iron sight, shows beside the
  // stored silencer.
  EXPECT_THAT(secondary.shown(), ElementsAre(false, true, true, false, false));
  // The model's flag agrees with the record, so the next press turns both off.
  screen->SetPrimaryFlashLight();
  // The record and the model are toggled by separate calls. Had OpenLoadout shown the light
  // without setting the model's own flag, this call would have left it on.
  primary.attachments->FlashLightActivation();
  EXPECT_FALSE(record.hasPrimaryFlashLight);
  EXPECT_FALSE(primary.attachments->flashLight->activeSelf());
}

TEST(PageSwitcher, HidesEveryGroupThenShowsTheCurrentOnes) {
  World world;
  auto& pages = world.CreateObject("Pages").AddComponent<SwatCustomization>();
  for (const char* name : {"A", "B", "C"}) pages.allButtons.emplace_back(world.CreateObject(name));
  // B is in both lists, so the order inside ActivateButtons matters: were the hiding done last, B
  // would end up hidden as well.
  pages.currentButtons = {pages.allButtons[1]};
  pages.ActivateButtons();
  EXPECT_FALSE(pages.allButtons[0]->activeSelf());
  EXPECT_TRUE(pages.allButtons[1]->activeSelf());
  EXPECT_FALSE(pages.allButtons[2]->activeSelf());
}

TEST(MenuCharacter, AMoveStopsAtTheLastFrameWithinItsDuration) {
  World world;
  SceneObject& swat = world.CreateObject("Swat");
  UpdateLobbySwatTransform* mover = nullptr;
  {
    World::AwakeGuard guard(world);
    mover = &world.CreateObject("Mover").AddComponent<UpdateLobbySwatTransform>();
    mover->swat = swat;
    mover->swatStartPos = {0.f, 0.f, 0.f};
    mover->swatEndPos = {1.f, 0.f, -2.f};
    mover->swatStartRot = {0.f, 10.f, 0.f};
    mover->swatEndRot = {0.f, 110.f, 0.f};
  }
  // A pose unlike either end of the move: it would be lost if the mover wrote to the character
  // before being told to go.
  swat.transform().SetPosition({5.f, 5.f, 5.f});
  world.Step(0.03f);
  EXPECT_EQ(swat.transform().position(), glm::vec3(5.f));  // only the creation pose is set
  mover->GoToEndPos();
  // Taken before any step, this first value shows that GoToEndPos puts the character at the start
  // pose at once: x goes from 5 to 0.
  std::vector<float> xs{swat.transform().position().x};
  for (int i = 0; i < 6; ++i) {
    world.Step(0.03f);
    xs.push_back(swat.transform().position().x);
  }
  ASSERT_EQ(xs.size(), 7u);
  // A step of 0.03 s moves x by 0.3, so the whole move lasts 0.1 s. Three steps reach 0.09 s and x
  // = 0.9; a fourth would make 0.12 s, past the end, and is not applied. The turn stops at nine
  // tenths too: 10 + 0.9 * 100 = 100 degrees.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(xs[i], 0.3f * static_cast<float>(i), 1e-4f) << i;
  for (size_t i = 4; i < xs.size(); ++i) EXPECT_NEAR(xs[i], 0.9f, 1e-4f) << i;  // no final snap
  EXPECT_NEAR(swat.transform().position().z, -1.8f, 1e-4f);
  EXPECT_NEAR(swat.transform().eulerAngles().y, 100.f, 1e-3f);

  mover->GoToStartPos();
  // The way back begins at the full end pose, x = 1, and not at the 0.9 where the first move
  // stopped; three steps then bring it to 0.1.
  EXPECT_NEAR(swat.transform().position().x, 1.f, 1e-4f);
  for (int i = 0; i < 6; ++i) world.Step(0.03f);
  EXPECT_NEAR(swat.transform().position().x, 0.1f, 1e-4f);
}

TEST(MenuCharacter, AMoveOfNoLengthGoesStraightToItsEnd) {
  World world;
  SceneObject& swat = world.CreateObject("Swat");
  auto& mover = world.CreateObject("Mover").AddComponent<UpdateLobbySwatTransform>();
  mover.swat = swat;
  // Unlike the timed move, which stops short at 0.9, a move of zero seconds must land on its end,
  // so the position is compared exactly.
  mover.duration = 0.f;
  mover.swatEndPos = {2.f, 0.f, 0.f};
  mover.GoToEndPos();
  world.Step(0.03f);
  EXPECT_EQ(swat.transform().position(), glm::vec3(2.f, 0.f, 0.f));
}

TEST(Money, TheBalanceIsStoredAndReadBackWithoutChangingTheRecord) {
  SettingsStore store;
  World world;
  world.AddService<SettingsService>(store);
  auto& money = world.CreateObject("Currency").AddComponent<Currency>();
  EXPECT_EQ(money.LoadCurreny(), 0);
  money.dollars = 1250;
  money.SaveCurrency();
  // Set after the save, so that the stored balance and the live one differ: LoadCurreny returns
  // the stored 1250 and leaves the 7 alone. A caller who wants it in dollars has to assign it.
  money.dollars = 7;
  EXPECT_EQ(money.LoadCurreny(), 1250);
  EXPECT_EQ(money.dollars, 7);
  EXPECT_EQ(store.GetInt("Dollars"), 1250);
}

TEST(Money, TheLabelKeepsItsTextUntilTheBalanceChanges) {
  World world;
  auto& money = world.CreateObject("Currency").AddComponent<Currency>();
  money.dollars = 300;
  auto& label = world.CreateObject("Balance").AddComponent<Label>();
  // A text the mirror would not write itself, so any early update of the label shows.
  label.text = "$ ---";
  UpdateCurrency* mirror = nullptr;
  {
    World::AwakeGuard guard(world);
    mirror = &world.CreateObject("Mirror").AddComponent<UpdateCurrency>();
    mirror->currency = money;
    mirror->currencyText = label;
  }
  // The 300 was there before the mirror was made, so this step sees no change and leaves the label
  // alone.
  world.Step();
  EXPECT_EQ(label.text, "$ ---");
  money.dollars = 450;
  world.Step();
  // The new text is the bare number, without the dollar sign that the old one had.
  EXPECT_EQ(label.text, "450");
  EXPECT_EQ(mirror->currentAmount, 450);
}

}  // namespace
}  // namespace bl::test
