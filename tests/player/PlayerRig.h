#pragma once
// One offline mission made in code for the player character's tests: input, physics with a
// floor, the run's loadout, a mission manager, the effect pools and one character with its
// full rig, five weapons and its screen. Every field is set before anything wakes, and a test
// can change any of them first through the rig's `configure` hook.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/vec3.hpp>

#include "core/GameManager.h"
#include "core/SettingsService.h"
#include "core/ShotReceivers.h"
#include "core/StartUpInventory.h"
#include "effects/ObjectPooling.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/kits/CameraShaker.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "player/BodyCollider.h"
#include "player/Gun.h"
#include "player/Player.h"
#include "player/ReloadFalseScript.h"

namespace bl::test {

// Stand-ins for the people a shot reaches; each keeps the damage it was sent.
class FakeHostile : public Component, public HostileShotReceiver {
  BL_COMPONENT(FakeHostile, Component)
 public:
  void TakeDamageRPC(float damage) override { hits.push_back(damage); }
  std::vector<float> hits;
};

class FakeAdvancedHostile : public Component, public AdvancedHostileShotReceiver {
  BL_COMPONENT(FakeAdvancedHostile, Component)
 public:
  void TakeDamageRPC(float damage, SceneObject& damager) override {
    hits.push_back(damage);
    shooters.push_back(&damager);
  }
  void ShootHeard(SceneObject&) override {}
  void WarnCheck(SceneObject&) override {}
  std::vector<float> hits;
  std::vector<SceneObject*> shooters;
};

class FakeHostage : public Component, public HostageShotReceiver {
  BL_COMPONENT(FakeHostage, Component)
 public:
  void TakeDamageRPC(float damage) override { hits.push_back(damage); }
  void WarnCheck() override {}
  std::vector<float> hits;
};

// One player character and what hangs below it.
struct Character {
  SceneObject* body = nullptr;
  Player* player = nullptr;
  CharacterController* capsule = nullptr;
  Camera* camera = nullptr;  // mainCam
  CameraShaker* shaker = nullptr;
  Gun* ak = nullptr;       // entry 0: magazines of 30
  Gun* pistol = nullptr;   // entry 1: magazines of 7, with a slide
  Gun* shotgun = nullptr;  // entry 2: a tube of 8, pellets
  Gun* flash = nullptr;    // entry 3
  Gun* syringe = nullptr;  // entry 4
  SceneObject* slide = nullptr;
  // The arms of the rifle and of the shotgun, which raise the reload events.
  SceneObject* rifleArms = nullptr;
  SceneObject* shotgunArms = nullptr;
  std::vector<Image*> magPictures;
  std::vector<SceneObject*> magBackgrounds;
  Label* healthText = nullptr;
  Label* hold = nullptr;     // ammoText1
  Label* reserve = nullptr;  // ammoText2
  Image* blood = nullptr;
  SceneObject* endMissionPanel = nullptr;
  SceneObject* resultPanel = nullptr;
  SceneObject* deathPanel = nullptr;
  Label* spectateText = nullptr;  // on the death panel's spectate button
  Label* missionText = nullptr;
  Label* rating = nullptr;
  Label* forceCount = nullptr;
};

struct RigOptions {
  // The loadout record.
  bool heavyArmor = false;
  int32_t primaryMags = 3;
  int32_t secondaryMags = 2;
  int32_t flashGrenades = 1;
  // The mission: with a hostile left the mission does not end by itself.
  int32_t noOfEnemies = 1;
  // The damage model every gun starts with (a flat curve unless a test sets one).
  float weaponRangeMin = 10.f;
  float weaponRangeMax = 50.f;
  float maxDamage = 100.f;
  float minDamage = 20.f;
  // Seconds of the timed steps that the tests wait for.
  float reloadDuration = 0.5f;
  float equipDuration = 0.1f;
  float timeBetweenNextShot = 0.1f;
};

class PlayerRig {
 public:
  static constexpr int kPlayerLayer = 8;  // left out of the shot's masks, as a level does
  static constexpr int kGroundLayer = 15;  // "Ground", where the levels put their floors
  static constexpr const char* kRatingKey = "houseRating";

  // `configure` runs after every field is set and before anything wakes.
  explicit PlayerRig(RigOptions options = {}, const std::function<void(PlayerRig&)>& configure = {});
  PlayerRig(const PlayerRig&) = delete;
  PlayerRig& operator=(const PlayerRig&) = delete;

  Player& player() const { return *me.player; }
  Transform& body() const { return me.body->transform(); }

  // ---- time and input ----
  void Step(int frames = 1);
  // Whole fixed frames covering at least that much time.
  void StepFor(float seconds);
  // Pressed and released between two frames: one frame sees it down, held and up.
  void Tap(std::string_view key);
  void Axes(float horizontal, float vertical);
  // Changes to inventory entry `index` with its key and waits for the draw to end.
  void Equip(int index);

  // ---- things to shoot ----
  // A box whose near face lies `distance` metres straight ahead of the camera's centre ray.
  SceneObject& BoxAhead(std::string name, float distance, glm::vec3 size, std::string_view tag = {});
  // A hit zone on a person: a tagged box ahead whose BodyCollider names the owner.
  template <class Owner>
  Owner& ZoneAhead(std::string_view zoneTag, float distance, glm::vec3 size = {2.f, 2.f, 0.3f}) {
    SceneObject& person = world.CreateObject("Person");
    Owner& owner = person.AddComponent<Owner>();
    SceneObject& zone = BoxAhead("Zone", distance, size, zoneTag);
    zone.transform().SetParent(&person.transform(), true);
    auto& body = zone.AddComponent<BodyCollider>();
    body.hostile = std::is_same_v<Owner, FakeHostile> || std::is_same_v<Owner, FakeAdvancedHostile>;
    body.hostile2 = std::is_same_v<Owner, FakeAdvancedHostile>;
    body.hostage = std::is_same_v<Owner, FakeHostage>;
    if constexpr (std::is_same_v<Owner, FakeHostile>) body.ai = &owner;
    if constexpr (std::is_same_v<Owner, FakeAdvancedHostile>) body.aIUltimate = &owner;
    if constexpr (std::is_same_v<Owner, FakeHostage>) body.hAi = &owner;
    return owner;
  }

  // ---- what can be read back ----
  // Sounds of this clip started so far.
  int SoundsOf(std::string_view clip);
  size_t EffectsOut(std::string_view poolTag) const { return pooler->ActiveCount(poolTag); }
  // A second character: another member's copy on this client (not driven from here).
  Character AddRemoteCharacter(std::string name, glm::vec3 position);

  World world{WorldOptions{.seed = 7}};
  SettingsStore store;
  Input& input;
  net::NetworkService& service;
  PhysicsWorld& physics;
  TemplateLibrary& templates;
  AudioLibrary& clips;
  StartUpInventory* loadout = nullptr;
  GameManager* manager = nullptr;
  MyPooler::ObjectPooling* pooler = nullptr;
  Character me;

 private:
  Character BuildCharacter(std::string name, int32_t owner, int32_t viewId, glm::vec3 position, int layer);
  RigOptions options_;
  int32_t nextView_ = 1001;
};

}  // namespace bl::test
