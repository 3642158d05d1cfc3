// Grenades, chem lights and night vision on the game's own character in an offline mission.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/SettingsKeys.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkService.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Button.h"
#include "player/Gun.h"
#include "player/OfflineMission.h"
#include "player/Player.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

TEST(DirectStart, ALevelStartedDirectlyCarriesTheStoredLoadout) {
  TempDir profiles;
  {
    SettingsStore store = SettingsStore::ForProfile(profiles.Path(), kDefaultProfile);
    store.SetString(settings::kPGun.key, "M4");
    store.SetInt(settings::kNoF.key, 0);
    // "hv" is left to its stored default, the heavy vest, which the template's record does not carry.
  }
  SessionOptions options;
  options.scene = "SUBURBAN HOUSE";
  options.profileDir = profiles.Path();
  std::string error;
  auto session = ClientSession::Start(options, nullptr, error);
  ASSERT_TRUE(session) << error;
  for (int f = 0; f < 30; ++f) session->Step();
  SceneObject* o = session->world(1).FindWithTag("Player");
  ASSERT_NE(o, nullptr);
  Player& player = *o->GetComponent<Player>();
  EXPECT_TRUE(player.heavyVest);
  EXPECT_EQ(player.gunsInInventory.at(0)->GetComponent<Gun>()->gunName, "M4");
  EXPECT_EQ(player.gunsInInventory.at(3)->GetComponent<Gun>()->grenadeCount, 0);
}

TEST_F(OfflineMission, EachThrowTakesAGrenadeAndTheLastGoesBackToTheWeaponBefore) {
  Gun& flash = Entry(3);
  ASSERT_EQ(flash.gunName, "FLASH");
  flash.grenadeCount = 2;
  Tap(KeyCode::Alpha2);  // the pistol, so that "before" is not entry 0
  Seconds(1.2f);
  Tap(KeyCode::Alpha4);
  Seconds(1.2f);
  ASSERT_EQ(player->currentIndex, 3);
  ASSERT_EQ(player->lastIndex, 1);

  Tap(KeyCode::Mouse0);
  Seconds(1.5f);  // the throw clip: in the hand, release, the next one, the count check
  EXPECT_EQ(flash.grenadeCount, 1);
  EXPECT_EQ(player->currentIndex, 3);  // one left: the grenade stays in hand
  EXPECT_TRUE(flash.currentGrenade->activeSelf());

  Tap(KeyCode::Mouse0);
  Seconds(2.f);
  EXPECT_EQ(flash.grenadeCount, 0);
  EXPECT_EQ(player->currentIndex, 1);  // back to the pistol
  Tap(KeyCode::Alpha4);                // and none left to select
  Seconds(1.f);
  EXPECT_EQ(player->currentIndex, 1);
}

TEST_F(OfflineMission, ATouchThrowBlocksTheNextForItsTime) {
  Entry(3).grenadeCount = 3;
  Tap(KeyCode::Alpha4);
  Seconds(1.2f);
  player->ShootMobile();
  player->ShootMobile();  // still throwing
  EXPECT_TRUE(player->throwing);
  EXPECT_EQ(Entry(3).grenadeCount, 2);
  Seconds(1.4f);
  EXPECT_FALSE(player->throwing);
  player->ShootMobile();
  EXPECT_EQ(Entry(3).grenadeCount, 1);
}

TEST_F(OfflineMission, ChemLightsDropOnePerHalfSecondAndStay) {
  auto lights = [&] {
    size_t n = 0;
    for (const auto& o : world().objects()) n += !o->destroyed() && o->name() == "ChemLight";
    return n;
  };
  Tap(KeyCode::G);
  Tap(KeyCode::G);  // within the cooldown
  EXPECT_EQ(lights(), 1u);
  Seconds(0.6f);
  Tap(KeyCode::G);
  Seconds(5.f);
  EXPECT_EQ(lights(), 2u);
}

TEST_F(OfflineMission, NightVisionRunsItsBatteryFlatAndThenStaysOff) {
  GameManager* gm = GameManager::instance(world());
  ASSERT_NE(gm, nullptr);
  player->nvBattery = 100.f;
  player->nvDepletion = 2.f;
  player->NightVision();
  ASSERT_TRUE(player->isNvActive);
  EXPECT_TRUE(gm->postEffectsNVG && gm->postEffectsNVG->activeSelf());
  Seconds(49.f);
  EXPECT_TRUE(player->isNvActive);
  Seconds(1.5f);
  EXPECT_FALSE(player->isNvActive);
  EXPECT_FALSE(player->canActivateNV);
  ASSERT_TRUE(gm->postEffectsNVG);
  player->NightVision();  // a press flips the flag, but the goggles stay dark
  EXPECT_FALSE(gm->postEffectsNVG->activeSelf());
}

TEST_F(OfflineMission, AGasCloudsTheScreenUntilItEndsOrIsEndedEarly) {
  GameManager* gm = GameManager::instance(world());
  ASSERT_TRUE(gm && gm->postEffectsGas);
  player->PlayGasEffects();
  EXPECT_TRUE(gm->postEffectsGas->activeSelf());
  player->DeActivateGasPostEffects();
  EXPECT_FALSE(gm->postEffectsGas->activeSelf());
  player->PlayGasEffects();
  Seconds(10.1f);
  EXPECT_FALSE(gm->postEffectsGas->activeSelf());
}

TEST_F(OfflineMission, AWoundBleedsUntilTheSyringeStopsItAndTheGunComesBack) {
  ASSERT_TRUE(player->postProcessVolume);
  const PostProcessVolume& volume = *player->postProcessVolume;
  player->TakeDamage(-40);  // refused: health never rises
  EXPECT_EQ(player->health, 100);
  EXPECT_FALSE(player->bleeding);

  player->TakeDamage(10);
  EXPECT_TRUE(player->bleeding);
  const int32_t wounded = player->health;
  Seconds(5.f);
  EXPECT_NEAR(volume.vignetteIntensity, 0.5f, 0.01f);  // halfway from 0.3 to 0.7

  const auto syringe = std::find(player->gunsInInventory.begin(), player->gunsInInventory.end(), player->syringe);
  ASSERT_NE(syringe, player->gunsInInventory.end());
  player->ChangeWeapon(static_cast<int32_t>(syringe - player->gunsInInventory.begin()));
  Seconds(2.f);  // the holster, the draw and most of the injection
  EXPECT_FALSE(player->bleeding);
  Seconds(2.f);
  EXPECT_EQ(volume.vignetteIntensity, 0.f);
  EXPECT_EQ(player->currentIndex, 0);  // back to the gun it came from
  EXPECT_EQ(player->health, wounded);  // bleeding takes no health, and the syringe gives none
}

TEST_F(OfflineMission, TheResultPanelsMenuButtonLeavesTheRoomAndAnotherMissionCanStart) {
  player->SetMissionPanelActive();
  session->Step();
  SceneObject* menu = world().Find("Player/PlayerUI/MissionFailPanel/Menu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->activeInHierarchy());
  menu->GetComponent<Button>()->Click();
  Seconds(0.2f);
  EXPECT_EQ(SceneManager::Of(world())->activeIndex(), 0);
  EXPECT_FALSE(net::NetworkService::Of(world())->InRoom());
  EXPECT_EQ(world().time().timeScale, 1.f);

  world().Find("Canvas/PlayOffline")->GetComponent<Button>()->Click();
  Seconds(1.f);
  EXPECT_EQ(SceneManager::Of(world())->activeScene(), "SUBURBAN HOUSE");
  EXPECT_NE(world().FindWithTag("Player"), nullptr);
}

}  // namespace
}  // namespace bl::test
