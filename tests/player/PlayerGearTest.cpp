// Grenades, chem lights and night vision on the game's own character in an offline mission.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "core/GameManager.h"
#include "core/GrenadeTargets.h"
#include "core/SettingsKeys.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/kits/CameraShaker.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Button.h"
#include "player/Gun.h"
#include "player/OfflineMission.h"
#include "player/Player.h"
#include "support/TempDir.h"
#include "world/MyExplosion.h"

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

TEST_F(OfflineMission, AThrowCreatesTheGrenadeWhichFliesAlongTheViewAndGoesOff) {
  Entry(3).grenadeCount = 1;
  Tap(KeyCode::Alpha4);
  Seconds(1.2f);
  const glm::vec3 start = player->gameObject().transform().position();
  const glm::vec3 forward = player->worldCamera->gameObject().transform().forward();
  Tap(KeyCode::Mouse0);
  Seconds(0.8f);  // the throw clip releases it
  SceneObject* thrown = world().Find("ThrownFlashGrenade");
  ASSERT_NE(thrown, nullptr);
  auto* grenade = thrown->GetComponent<MyExplosion>();
  ASSERT_NE(grenade, nullptr);
  const glm::vec3 flown = thrown->transform().position() - start;
  EXPECT_GT(glm::dot(flown, glm::normalize(glm::vec3(forward.x, 0.f, forward.z))), 2.f);
  Seconds(grenade->timeAfterExplode);
  EXPECT_FALSE(grenade->doOnce);
}

// What a grenade at the character's feet does to it, by the head gear it wears.
TEST_F(OfflineMission, TheHeadGearDecidesWhatAGrenadeDoesToTheCharacter) {
  struct Case {
    const char* grenade;
    bool antiFlash, gasMask;
    size_t shakes;
    bool flashScreen, gasScreen;
  };
  const Case cases[] = {
      {"ThrownFlashGrenade", false, false, 2, true, false},
      {"ThrownFlashGrenade", true, false, 1, false, false},   // the goggles keep the screen clear
      {"ThrownFlashGrenade", false, true, 2, true, false},    // a mask is no help against a flash
      {"ThrownGasGrenade", false, false, 1, false, true},
      {"ThrownGasGrenade", false, true, 0, false, false},
      {"ThrownGasGrenade", true, false, 1, false, true},
  };
  GameManager* gm = GameManager::instance(world());
  ASSERT_TRUE(gm && gm->postEffectsFlash && gm->postEffectsGas);
  ASSERT_TRUE(player->cameraShaker);
  auto* service = net::NetworkService::Of(world());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.grenade) + (c.antiFlash ? " anti-flash" : "") + (c.gasMask ? " gas mask" : ""));
    player->antiFlash = c.antiFlash;
    player->gasMask = c.gasMask;
    const glm::vec3 feet = player->gameObject().transform().position() + glm::vec3(0.5f, 0.2f, 0.5f);
    SceneObject* o = service->Instantiate(c.grenade, feet, glm::quat(1.f, 0.f, 0.f, 0.f));
    ASSERT_NE(o, nullptr);
    const MyExplosion& grenade = *o->GetComponent<MyExplosion>();
    Seconds(grenade.timeAfterExplode + 0.12f);
    EXPECT_EQ(player->cameraShaker->activeShakes(), c.shakes);
    EXPECT_EQ(gm->postEffectsFlash->activeSelf(), c.flashScreen);
    EXPECT_EQ(gm->postEffectsGas->activeSelf(), c.gasScreen);
    EXPECT_TRUE(grenade.grenadeType == GrenadeType::flash || grenade.impactByGas) << "the cloud caught someone";
    world().Destroy(*o);
    gm->DisableFlashPostEffects();
    gm->DisableGasPostEffects();
    player->cameraShaker->StopAll();
    session->Step();
  }
}

// An advanced hostile as the grenade sees it.
class FakeStunnable : public Component, public StunnableHostile {
  BL_COMPONENT(FakeStunnable, Component)
 public:
  AIUltimateState CurrentUltimateState() const override { return AIUltimateState::idle; }
  void FlashedUltimateStateRPC() override { ++stuns; }
  int stuns = 0;
};

// A masked player stops the cloud at once; a hostile who comes in after is not stunned by it.
TEST_F(OfflineMission, AGasCloudThatReachesAMaskStopsTesting) {
  const glm::vec3 feet = player->gameObject().transform().position() + glm::vec3(0.5f, 0.2f, 0.5f);
  SceneObject& late = world().CreateObject("Latecomer");
  late.SetLayer(world().layers().NameToLayer("Hostile"));
  late.transform().SetPosition(feet + glm::vec3(0.f, 0.f, 30.f));
  late.AddComponent<SphereCollider>().radius = 0.3f;
  auto& hostile = late.AddComponent<FakeStunnable>();
  for (bool mask : {false, true}) {
    SCOPED_TRACE(mask ? "masked" : "no player in the cloud");
    player->gasMask = mask;
    // Without the mask the player stands clear of the cloud, which then keeps testing.
    const glm::vec3 at = mask ? feet : feet + glm::vec3(0.f, 0.f, 15.f);
    SceneObject* o = net::NetworkService::Of(world())->Instantiate("ThrownGasGrenade", at, glm::quat(1.f, 0.f, 0.f, 0.f));
    ASSERT_NE(o, nullptr);
    const MyExplosion& grenade = *o->GetComponent<MyExplosion>();
    Seconds(grenade.timeAfterExplode + 0.5f);
    EXPECT_EQ(grenade.impactByGas, mask);
    hostile.stuns = 0;
    late.transform().SetPosition(at + glm::vec3(1.f, 0.8f, 0.f));
    Seconds(0.3f);
    EXPECT_EQ(hostile.stuns > 0, !mask);
    late.transform().SetPosition(feet + glm::vec3(0.f, 0.f, 30.f));
    world().Destroy(*o);
    session->Step();
  }
  EXPECT_EQ(player->cameraShaker->activeShakes(), 0u);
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
