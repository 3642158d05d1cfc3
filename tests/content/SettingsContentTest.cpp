// The shipped settings screen as a player uses it: opened from the main menu and from the
// pause panel, every choice made by clicks, and read back by the next run on the same profile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ClientWorld.h"
#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/NetworkService.h"
#include "platform/render/Light.h"
#include "platform/render/QualitySettings.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiQuery.h"
#include "player/Player.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::IsEmpty;

// The trailing slash lets the path of a control be appended directly. The bare prefix is also
// passed to Shown to ask about the panel itself.
constexpr const char* kScreen = "SettingsScreen/Panel/";

// One run of the game on a profile, in the menu.
struct GameRun {
  // A constructor cannot use the ASSERT macros, so a failed start is recorded by EXPECT and leaves
  // `world` null. The tests therefore assert `run.world` before anything else. The store is handed
  // over by address and must outlive the run.
  explicit GameRun(SettingsStore& store) {
    ClientOptions options;
    options.dataDir = GameDataDir();
    options.store = &store;
    std::string error;
    world = MakeClientWorld(options, nullptr, error);
    EXPECT_TRUE(world) << error;
    if (!world) return;
    auto failure = SceneManager::Of(*world)->LoadScene(0);
    // The message is evaluated only when the check fails, so `*failure` is not read on an empty
    // result.
    EXPECT_FALSE(failure) << *failure;
  }
  // A path that names nothing reads as not shown, the same as an object that is inactive or sits
  // under an inactive parent.
  bool Shown(const std::string& path) const {
    SceneObject* o = world->FindAny(path);
    return o && o->activeInHierarchy();
  }
  // ASSERT leaves this helper alone, not the calling test: after a failed click the test goes on
  // to its next line.
  void Click(const std::string& path) {
    auto r = UiQuery(*world).ClickButton(path);
    ASSERT_TRUE(r) << r.error;
  }
  // Within this struct the method's name hides the component class Toggle, which the tests spell
  // bl::Toggle.
  void Toggle(const std::string& path) {
    auto r = UiQuery(*world).ClickToggle(path);
    ASSERT_TRUE(r) << r.error;
  }
  // The slider may adjust the value it is given: the 12.6 sent to PixelError ends up in the store
  // as 13.
  void Slide(const std::string& path, float value) {
    auto r = UiQuery(*world).SetSlider(path, value);
    ASSERT_TRUE(r) << r.error;
  }
  // Works on hidden objects too, so a control can be read while its screen is closed. The object
  // must exist and carry a T, because the result is a reference.
  template <class T>
  T& Get(const std::string& path) {
    SceneObject* o = world->FindAny(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->GetComponent<T>();
  }
  int32_t quality() { return QualitySettings::Of(*world).GetQualityLevel(); }

  std::unique_ptr<World> world;
};

TEST(SettingsScreenContent, EveryChoiceIsMadeByClicksAndSurvivesARestart) {
  // Declared before the runs so that it is destroyed after them. It is what carries the choices
  // from the first run to the second.
  SettingsStore store;
  LogCapture log;
  {
    // The inner scope ends this run before the store is read and the next run is built, which is
    // what makes it a restart.
    GameRun run(store);
    ASSERT_TRUE(run.world);
    EXPECT_EQ(run.quality(), 1);  // nothing stored yet
    EXPECT_FALSE(run.Shown(kScreen));
    run.Click("Canvas/Settings");
    ASSERT_TRUE(run.Shown(kScreen));
    run.world->Step();
    EXPECT_EQ(run.Get<Label>(std::string(kScreen) + "FrameRate").text, "60 FPS");  // the fixed frame of a test
    EXPECT_TRUE(run.Shown(std::string(kScreen) + "GameTab"));
    run.Click(std::string(kScreen) + "GameTab/Quality/Level3");
    // With an empty store both switches start off, so one click each turns them on and a 1 is
    // stored for both.
    run.Toggle(std::string(kScreen) + "GameTab/PostProcessing/Toggle");
    run.Toggle(std::string(kScreen) + "GameTab/Shadows/Toggle");
    // A value between two whole numbers shows the rounding: 12.6 must become 13, while cutting off
    // the fraction would give 12.
    run.Slide(std::string(kScreen) + "GameTab/PixelError/Slider", 12.6f);
    run.Slide(std::string(kScreen) + "GameTab/DetailDistance/Slider", 140.f);
    run.Click(std::string(kScreen) + "Tabs/Controls");
    EXPECT_FALSE(run.Shown(std::string(kScreen) + "GameTab"));
    EXPECT_TRUE(run.Shown(std::string(kScreen) + "ControlsTab"));
    EXPECT_TRUE(run.Shown(std::string(kScreen) + "Tabs/Controls/Mark"));
    EXPECT_FALSE(run.Shown(std::string(kScreen) + "Tabs/Game/Mark"));
    // The two sensitivities differ from each other and from the default of 1, so swapped keys or
    // an unread value would show up below.
    run.Slide(std::string(kScreen) + "ControlsTab/Sensitivity/Slider", 2.5f);
    run.Slide(std::string(kScreen) + "ControlsTab/AimSensitivity/Slider", 0.4f);
    run.Click(std::string(kScreen) + "Back");
    EXPECT_FALSE(run.Shown(kScreen));
    EXPECT_EQ(run.quality(), 3);
  }
  // The keys are written out here so that a renamed one fails. Two runs of the same build would
  // still agree with each other, but choices already stored under the old key would be lost.
  EXPECT_EQ(store.GetInt("QualityValue"), 3);
  EXPECT_EQ(store.GetInt("pp"), 1);
  EXPECT_EQ(store.GetInt("Shadows"), 1);
  EXPECT_FLOAT_EQ(store.GetFloat("pError"), 13.f);  // a whole-number slider
  EXPECT_FLOAT_EQ(store.GetFloat("dDistance"), 140.f);
  EXPECT_FLOAT_EQ(store.GetFloat("Sensitivity"), 2.5f);
  EXPECT_FLOAT_EQ(store.GetFloat("AimSensitivity"), 0.4f);

  GameRun after(store);
  ASSERT_TRUE(after.world);
  EXPECT_EQ(after.quality(), 3);
  EXPECT_EQ(after.Get<Label>(std::string(kScreen) + "GameTab/Quality/Current").text, "High");
  // The settings screen has not been opened in this run, so its controls must already hold the
  // stored values once the menu has loaded.
  EXPECT_TRUE(after.Get<bl::Toggle>(std::string(kScreen) + "GameTab/PostProcessing/Toggle").isOn);
  EXPECT_TRUE(after.Get<bl::Toggle>(std::string(kScreen) + "GameTab/Shadows/Toggle").isOn);
  EXPECT_FLOAT_EQ(after.Get<Slider>(std::string(kScreen) + "GameTab/PixelError/Slider").value, 13.f);
  EXPECT_FLOAT_EQ(after.Get<Slider>(std::string(kScreen) + "ControlsTab/Sensitivity/Slider").value, 2.5f);
  // The capture began before the first run, so this covers both starts and all the clicks. The
  // level below is loaded after the check and does not count.
  EXPECT_THAT(log.Warnings(), IsEmpty());

  // The level takes the same choices, through the settings screen of the character's pause panel.
  auto& network = *net::NetworkService::Of(*after.world);
  network.SetOfflineMode(true);
  network.CreateRoom("OfflineRoom", {});
  ASSERT_FALSE(SceneManager::Of(*after.world)->LoadScene("SUBURBAN HOUSE"));
  // The frames give the level time to start and the player character time to appear, which the
  // search below depends on.
  for (int i = 0; i < 10; ++i) after.world->Step();
  EXPECT_EQ(after.Get<Light>("Sun").shadows, LightShadows::Soft);
  EXPECT_TRUE(after.Shown("PostEffects"));
  // Destroyed objects can still be in the world's list, so they are skipped.
  Player* player = nullptr;
  for (const auto& o : after.world->objects())
    if (auto* p = o->GetComponent<Player>(); p && !o->destroyed()) player = p;
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(player->sensitivity, 2.5f);
  EXPECT_FLOAT_EQ(player->aimSensitivity, 0.4f);
  const std::string pause = player->gameObject().path() + "/PlayerUI/Pause";
  ASSERT_EQ(after.world->FindAny(pause)->SendMethod("Pause", {}, static_cast<MethodKinds>(MethodKind::Button)), 1);
  after.Click(pause + "/Panel/Settings");
  // The character has a settings screen of its own under the pause object, so kScreen, which leads
  // to the menu's, does not fit here.
  const std::string screen = pause + "/SettingsScreen/Panel/";
  after.Click(screen + "Tabs/Controls");
  after.Slide(screen + "ControlsTab/Sensitivity/Slider", 4.f);
  // No frame runs between the slide and this check: the change must reach the living player at
  // once, without a respawn or a reload.
  EXPECT_FLOAT_EQ(player->sensitivity, 4.f);
  after.Click(screen + "Tabs/Game");
  // The stored 1 had this switch on, so the click turns it off, and the sun loses its shadows
  // within the same call.
  after.Toggle(screen + "GameTab/Shadows/Toggle");
  EXPECT_EQ(after.Get<Light>("Sun").shadows, LightShadows::None);
  // The fallback of -1 tells a stored 0 from a key that is missing.
  EXPECT_EQ(store.GetInt("Shadows", -1), 0);
  after.Click(screen + "Back");
  EXPECT_FALSE(after.Shown(screen));
  EXPECT_TRUE(after.Shown(pause + "/Panel"));
}

// A slider reaching beyond these limits would let a player pick a value that the next start
// replaces with the default, as it does with the -7 in the test below.
TEST(SettingsScreenContent, TheSensitivitySlidersSpanTheRangeTheStoreAccepts) {
  SettingsStore store;
  GameRun run(store);
  ASSERT_TRUE(run.world);
  for (const char* slider : {"ControlsTab/Sensitivity/Slider", "ControlsTab/AimSensitivity/Slider"}) {
    const Slider& s = run.Get<Slider>(std::string(kScreen) + slider);
    EXPECT_FLOAT_EQ(s.minValue, settings::kMinSensitivity) << slider;
    EXPECT_FLOAT_EQ(s.maxValue, settings::kMaxSensitivity) << slider;
  }
}

// Both values lie outside what the settings accept. The run must use its defaults, warn once for
// each value, and leave the profile as it found it.
TEST(SettingsScreenContent, BadStoredValuesGiveDefaultsAndStayStored) {
  SettingsStore store;
  store.SetInt("QualityValue", 42);
  store.SetFloat("Sensitivity", -7.f);
  // Set up before the run, because the warnings come while the world is built and the menu loads.
  LogCapture log;
  GameRun run(store);
  ASSERT_TRUE(run.world);
  EXPECT_EQ(run.quality(), 1);
  EXPECT_FLOAT_EQ(run.Get<Slider>(std::string(kScreen) + "ControlsTab/Sensitivity/Slider").value, 1.f);
  EXPECT_EQ(log.Warnings().size(), 2u);
  EXPECT_EQ(store.GetInt("QualityValue"), 42);
  EXPECT_FLOAT_EQ(store.GetFloat("Sensitivity"), -7.f);
}

}  // namespace
}  // namespace bl::test
