/*
 * Drives the settings screen through its own methods and checks three places after each choice:
 * the live world, the screen's widgets and the settings store. Each test builds a GameRun on a
 * store it owns, and a second GameRun on the same store stands for a restart, so whatever it shows
 * must have been read back while it was being built. Sliders are moved silently and the matching
 * method is called by hand, which keeps each step separate. Runs without a level or without a main
 * light cover the cases where there is nothing to apply a choice to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "menu/Settings.h"
#include "platform/render/Light.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Terrain.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "player/Player.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::HasSubstr;

// One run of the game on a profile: a world, optionally a level's mission manager with a main
// light, a post-processing volume and a terrain, a character, and the settings screen with
// its sliders. Worlds made on the same store are the runs before and after a restart.
struct GameRun {
  // Anything to be read at start must be in the store before this runs, because the screen applies
  // stored values as it wakes. Without level there is no mission manager, and manager, sun and
  // terrain stay null; without withLight only sun does.
  explicit GameRun(SettingsStore& store, bool level = true, bool withLight = true) {
    world.AddService<SettingsService>(store);
    // Lives until the constructor ends, so the screen wakes with its player, sliders and toggles
    // already assigned.
    World::AwakeGuard guard(world);
    if (level) {
      SceneObject& gm = world.CreateObject("GameManager");
      manager = &gm.AddComponent<GameManager>();
      SceneObject& volume = world.CreateObject("PostEffects");
      // Starts switched off, so finding it active later means that the screen or the manager
      // turned it on.
      volume.SetActive(false);
      manager->postEffects = volume;
      terrain = &world.CreateObject("Terrain").AddComponent<Terrain>();
      manager->terrain = terrain;
      if (withLight) {
        sun = &world.CreateObject("Sun").AddComponent<Light>();
        sun->lightType = LightType::Directional;
        sun->shadows = LightShadows::Soft;  // the level's design: shadows on
        manager->directionLight = sun;
      }
    }
    player = &world.CreateObject("Player").AddComponent<Player>();
    SceneObject& screen = world.CreateObject("Settings");
    settings = &screen.AddComponent<Settings>();
    settings->player = player;
    // Sets the fields directly, before the screen has woken, and returns a pointer to a component
    // that the world owns.
    auto slider = [&](const char* name, float min, float max, float value) {
      auto& s = world.CreateObject(name, &screen).AddComponent<Slider>();
      s.minValue = min;
      s.maxValue = max;
      s.value = value;
      return &s;
    };
    // The starting values of 1.5 here and 0.5 below match what the tests expect when the store
    // holds nothing usable.
    settings->sensSlider = slider("Sensitivity", settings::kMinSensitivity, settings::kMaxSensitivity, 1.5f);
    settings->aimSensSlider = slider("AimSensitivity", settings::kMinSensitivity, settings::kMaxSensitivity, 0.5f);
    settings->terrainPixelErrorSlider = slider("PixelError", 1.f, 200.f, 5.f);
    settings->terrainDetailDensity = slider("DetailDensity", 0.f, 1.f, 1.f);
    settings->terrainDetailDistance = slider("DetailDistance", 0.f, 250.f, 80.f);
    settings->postEffectsToggle = world.CreateObject("PP", &screen).AddComponent<Toggle>();
    settings->shadowsToggle = world.CreateObject("Shadows", &screen).AddComponent<Toggle>();
    settings->qualityText = world.CreateObject("Quality", &screen).AddComponent<Label>();
    settings->gameTab = world.CreateObject("GameTab", &screen);
    settings->controlsTab = world.CreateObject("ControlsTab", &screen);
  }
  int32_t quality() { return QualitySettings::Of(world).GetQualityLevel(); }

  // The pointers below refer to objects inside this world and are valid only as long as the run
  // itself.
  World world;
  GameManager* manager = nullptr;
  Light* sun = nullptr;
  Terrain* terrain = nullptr;
  Player* player = nullptr;
  Settings* settings = nullptr;
};

TEST(Settings, WithNothingStoredTheScreenUsesItsOwnDefaults) {
  SettingsStore store;
  GameRun run(store);
  EXPECT_EQ(run.quality(), 1);
  EXPECT_EQ(run.settings->qualityText->text, "Low");
  // The light was built with soft shadows, so None shows that the screen's default overrides the
  // level's design.
  EXPECT_EQ(run.sun->shadows, LightShadows::None);
  EXPECT_FALSE(run.manager->postEffects->activeSelf());
  EXPECT_FALSE(run.settings->shadowsToggle->isOn);
  EXPECT_FALSE(run.settings->postEffectsToggle->isOn);
  EXPECT_FLOAT_EQ(run.player->sensitivity, 1.5f);
  EXPECT_FLOAT_EQ(run.player->aimSensitivity, 0.5f);
  EXPECT_FALSE(store.HasKey("QualityValue"));  // creation applies; only choices are stored
}

TEST(Settings, EveryChoiceIsAppliedStoredAndReadBackAfterARestart) {
  SettingsStore store;
  {
    // The inner scope destroys the first world before the second is built, leaving the store as
    // the only link between them.
    GameRun run(store);
    Settings& s = *run.settings;
    s.ChangeQualityLevel(4);
    s.PostEffectsOn();
    s.ShadowsOn();
    // Moves the slider without calling its listeners, so the value takes effect only through the
    // call that follows, which reads it from the slider.
    s.sensSlider->SetValueWithoutNotify(3.25f);
    s.SetSensitivity();
    s.aimSensSlider->SetValueWithoutNotify(0.75f);
    s.SetAimSensitivity();
    s.terrainPixelErrorSlider->SetValueWithoutNotify(12.f);
    s.SetPixelErrorSliderValue();
    s.terrainDetailDensity->SetValueWithoutNotify(0.25f);
    s.SetDetailDensity();
    s.terrainDetailDistance->SetValueWithoutNotify(120.f);
    s.SetDetailDistance();

    EXPECT_EQ(run.quality(), 4);
    EXPECT_EQ(s.qualityIndex, 4);
    EXPECT_EQ(s.qualityText->text, "Very High");
    EXPECT_TRUE(run.manager->postEffects->activeSelf());
    EXPECT_EQ(run.sun->shadows, LightShadows::Soft);
    EXPECT_FLOAT_EQ(run.player->sensitivity, 3.25f);
    EXPECT_FLOAT_EQ(run.player->aimSensitivity, 0.75f);
    EXPECT_FLOAT_EQ(run.terrain->heightmapPixelError, 12.f);
    EXPECT_FLOAT_EQ(run.terrain->detailObjectDensity, 0.25f);
    EXPECT_FLOAT_EQ(run.terrain->detailObjectDistance, 120.f);
  }
  // The keys are checked by name because existing profiles depend on them. Switches are stored as
  // the integers 1 and 0.
  EXPECT_EQ(store.GetInt("QualityValue"), 4);
  EXPECT_EQ(store.GetInt("pp"), 1);
  EXPECT_EQ(store.GetInt("Shadows"), 1);
  EXPECT_FLOAT_EQ(store.GetFloat("Sensitivity"), 3.25f);
  EXPECT_FLOAT_EQ(store.GetFloat("AimSensitivity"), 0.75f);

  // No method is called on this run before the checks, so the world and the widgets must both have
  // been set from the store on waking.
  GameRun after(store);
  EXPECT_EQ(after.quality(), 4);
  EXPECT_EQ(after.sun->shadows, LightShadows::Soft);
  EXPECT_TRUE(after.manager->postEffects->activeSelf());
  EXPECT_TRUE(after.settings->shadowsToggle->isOn);
  EXPECT_TRUE(after.settings->postEffectsToggle->isOn);
  EXPECT_FLOAT_EQ(after.player->sensitivity, 3.25f);
  EXPECT_FLOAT_EQ(after.settings->sensSlider->value, 3.25f);
  EXPECT_FLOAT_EQ(after.player->aimSensitivity, 0.75f);
  // The terrain keys are not read directly in this test; the values coming back here are what
  // shows they were stored.
  EXPECT_FLOAT_EQ(after.terrain->heightmapPixelError, 12.f);
  EXPECT_FLOAT_EQ(after.settings->terrainPixelErrorSlider->value, 12.f);
  EXPECT_FLOAT_EQ(after.settings->terrainDetailDensity->value, 0.25f);
  EXPECT_FLOAT_EQ(after.settings->terrainDetailDistance->value, 120.f);

  after.settings->ShadowsOff();
  after.settings->PostEffectsOff();
  EXPECT_EQ(after.sun->shadows, LightShadows::None);
  EXPECT_FALSE(after.manager->postEffects->activeSelf());
  // With -1 as the fallback, 0 proves that switching off is stored as a choice and does not just
  // remove the key.
  EXPECT_EQ(store.GetInt("Shadows", -1), 0);
  EXPECT_EQ(store.GetInt("pp", -1), 0);
}

TEST(Settings, TheTerrainTakesWholePixelsAndMetres) {
  SettingsStore store;
  GameRun run(store);
  // Fractions are cut off, not rounded: 4.9 becomes 4 where rounding would give 5, and 99.99
  // becomes 99 instead of 100. The pixel error is stored already cut, so a restart gives the same
  // value.
  run.settings->terrainPixelErrorSlider->SetValueWithoutNotify(4.9f);
  run.settings->SetPixelErrorSliderValue();
  run.settings->terrainDetailDistance->SetValueWithoutNotify(99.99f);
  run.settings->SetDetailDistance();
  EXPECT_FLOAT_EQ(run.terrain->heightmapPixelError, 4.f);
  EXPECT_FLOAT_EQ(store.GetFloat("pError"), 4.f);
  EXPECT_FLOAT_EQ(run.terrain->detailObjectDistance, 99.f);
}

TEST(Settings, ShadowsInALevelWithoutAMainLightChangeAndStoreNothing) {
  SettingsStore store;
  // Here the mission manager exists but has no light. That differs from the menu, where there is
  // no manager at all and the choice is stored for later.
  GameRun run(store, true, false);
  run.settings->shadowsToggle->isOn = true;  // as a click leaves it before it calls
  run.settings->ShadowsOn();
  EXPECT_FALSE(store.HasKey("Shadows"));
  // The click had already turned the toggle on, so the screen has to turn it back to match what is
  // really in effect.
  EXPECT_FALSE(run.settings->shadowsToggle->isOn);
}

TEST(Settings, InTheMenuTheLevelChoicesAreStoredForTheNextLevel) {
  SettingsStore store;
  {
    GameRun menu(store, false);
    menu.settings->ShadowsOn();
    menu.settings->PostEffectsOn();
    // The fraction is dropped even with no terrain to apply it to: 7.5 is stored as 7, and the
    // level below starts with 7.
    menu.settings->terrainPixelErrorSlider->SetValueWithoutNotify(7.5f);
    menu.settings->SetPixelErrorSliderValue();
  }
  EXPECT_EQ(store.GetInt("Shadows"), 1);
  EXPECT_FLOAT_EQ(store.GetFloat("pError"), 7.f);
  GameRun level(store);
  EXPECT_EQ(level.sun->shadows, LightShadows::Soft);
  EXPECT_TRUE(level.manager->postEffects->activeSelf());
  EXPECT_FLOAT_EQ(level.terrain->heightmapPixelError, 7.f);
}

TEST(Settings, AQualityLevelTheWindowDoesNotOfferChangesNothing) {
  SettingsStore store;
  GameRun run(store);
  LogCapture log;
  // One index below zero and two that are too high. Each is refused with a warning of its own,
  // hence the three expected below, and the level stays at 1.
  for (int32_t bad : {-1, 6, 1000}) run.settings->ChangeQualityLevel(bad);
  EXPECT_EQ(run.quality(), 1);
  EXPECT_EQ(run.settings->qualityIndex, 1);
  EXPECT_FALSE(store.HasKey("QualityValue"));
  EXPECT_EQ(log.Warnings().size(), 3u);
}

TEST(Settings, BadStoredValuesGiveTheDefaultsForTheRunAndStayStored) {
  SettingsStore store;
  store.SetInt("QualityValue", 17);
  store.SetFloat("Sensitivity", 40.f);
  store.SetFloat("AimSensitivity", -2.f);
  // Must start before the run is built, since the stored values are checked while the screen
  // wakes.
  LogCapture log;
  GameRun run(store);
  EXPECT_EQ(run.quality(), 1);
  EXPECT_FLOAT_EQ(run.player->sensitivity, 1.5f);
  EXPECT_FLOAT_EQ(run.settings->sensSlider->value, 1.5f);
  EXPECT_FLOAT_EQ(run.player->aimSensitivity, 0.5f);
  std::vector<std::string> warnings;
  // Keeps only the messages about stored values, so other warnings raised while building the run
  // do not upset the count.
  for (const std::string& w : log.Warnings())
    if (w.starts_with("Stored setting")) warnings.push_back(w);
  // An ASSERT, because the lines below index the list. They also fix the order of checking:
  // quality, then sensitivity, then aim sensitivity.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_THAT(warnings[0], HasSubstr("\"QualityValue\" is 17"));
  EXPECT_THAT(warnings[1], HasSubstr("\"Sensitivity\" is 40"));
  EXPECT_THAT(warnings[2], HasSubstr("\"AimSensitivity\" is -2"));
  // The run falls back to its defaults without writing them, so the store still holds 17 and 40
  // until the player chooses again.
  EXPECT_EQ(store.GetInt("QualityValue"), 17);
  EXPECT_FLOAT_EQ(store.GetFloat("Sensitivity"), 40.f);
  // A new choice replaces the bad value.
  run.settings->ChangeQualityLevel(2);
  EXPECT_EQ(store.GetInt("QualityValue"), 2);
}

TEST(Settings, AtTopQualityThePostProcessingComesBackAfterAFlashEvenWhenSwitchedOff) {
  SettingsStore store;
  GameRun run(store);
  run.settings->PostEffectsOff();
  // At level 3 the end of a flash leaves the volume active, whatever the player's switch says. The
  // switch is turned off first so that the final state cannot come from it.
  run.settings->ChangeQualityLevel(3);
  run.manager->ActivateFlashPostEffects();
  run.manager->DisableFlashPostEffects();
  EXPECT_TRUE(run.manager->postEffects->activeSelf());
}

TEST(Settings, EachTabHidesTheOther) {
  SettingsStore store;
  GameRun run(store);
  // Both directions are checked because each method has to set both tabs: show its own and hide
  // the other.
  run.settings->OpenControlTab();
  EXPECT_FALSE(run.settings->gameTab->activeSelf());
  EXPECT_TRUE(run.settings->controlsTab->activeSelf());
  run.settings->OpenGameTab();
  EXPECT_TRUE(run.settings->gameTab->activeSelf());
  EXPECT_FALSE(run.settings->controlsTab->activeSelf());
}

}  // namespace
}  // namespace bl::test
