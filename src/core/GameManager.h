#pragma once
// The mission manager of a level: its counters, the variations drawn at its start (traps,
// bomb spot, removed hostiles), the loading check, the room closing, the votes, the
// screen-wide post-processing, the terrain detail settings and leaving the mission.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"

namespace bl {

class Label;
class Light;
class SettingsStore;
class StartUpInventory;
class Terrain;

class GameManager : public Component, public net::NetworkCallbacks {
  BL_COMPONENT(GameManager, Component)
 public:
  static GameManager* instance(const World& world) { return world.GetInstance<GameManager>(); }
  static void DeclareMethods(MethodRegistrar<GameManager>& m);
  void Visit(FieldVisitor& v) override;

  // ---- the result of a mission ----
  // "A" to "E" by unauthorised force for an accomplished mission, "F" for a failed one.
  static std::string Rating(bool accomplished, int32_t unAuthorizedForce);
  // Stores the letter as the level's best unless an earlier (better) letter is stored.
  static void StoreBestRating(SettingsStore& store, std::string_view ratingKey, const std::string& letter);

  // ---- operations ----
  void DeActivateHostile();
  void DeActivateHostileHostage();
  void DeActivateHostileRPC(int32_t j);
  void DeActivateHostileHostageRPC(int32_t j);
  // The master's draw of the bomb spot (an index of `bombTransforms`) and of each armed trap
  // (an index of `traps`), for every client.
  void PlaceBombRPC(int32_t spot);
  void PlaceBombNetwork(int32_t spot);
  void ArmTrapRPC(int32_t trap);
  void ArmTrapNetwork(int32_t trap);
  void VoteIncreaseRPC();
  void VoteIncreaseNetwork();
  void SpectatePlayer();
  void ActivateFlashPostEffects();
  void DisableFlashPostEffects();
  void ActivateGasPostEffects();
  void DisableGasPostEffects();
  void ActivateNVGPostEffects();
  void DisableNVGPostEffects();
  void ActivateUDCPostEffects();
  void DisableUDCPostEffects();
  void ChangePixelError(int32_t value);
  void ChangeDetailDensity(float value);
  void ChangeDetailDistance(int32_t value);
  void ChangeScene(int32_t value);
  void ResumeGame();
  void Disconnect();
  void ExitButton_OnClick();
  void MigrateMaster();

  // Sets `noOfPlayers` to the living characters on this client. Every client counts the same
  // way from the same facts (which characters are there, which of them their owners reported
  // dead), so no client's count can overwrite another's.
  void CountLivingPlayers();

  void OnDisconnected(const std::string& cause) override;
  void OnLeftRoom() override {}
  // A member's character goes with the member, alive or not.
  void OnPlayerLeftRoom(const net::MemberInfo& member) override;

  // ---- counters and level objects (the designer's and the mission's) ----
  int32_t hostilesKilled = 0;
  int32_t hostilesArrested = 0;
  int32_t unAuthorizedForce = 0;
  int32_t weaponsSecured = 0;
  Ref<SceneObject> udcCameraObject;
  Ref<SceneObject> weaponHolder;
  Ref<SceneObject> postEffectsFlash, postEffectsGas, postEffectsNVG, postEffectsUDC;
  Ref<StartUpInventory> startUpInventory;
  bool bombMode = false;
  Ref<SceneObject> c4;
  std::vector<Ref<SceneObject>> bombTransforms;
  std::string ratingKey;
  Ref<Label> reportText, reportScore;
  glm::vec4 reportGreenColor{0.38f, 0.65f, 0.39f, 1.f};
  glm::vec4 reportRedColor{0.48f, 0.18f, 0.15f, 1.f};
  bool hasTraps = false;
  std::vector<Ref<SceneObject>> traps;
  int32_t noOfTraps = 0;
  int32_t noOfEnemiesToDisable = 0;
  std::vector<Ref<SceneObject>> enemies;
  int32_t noOfEnemiesHostageToDisable = 0;
  std::vector<Ref<SceneObject>> hostileHostage;
  int32_t noOfEnemies = 0;
  int32_t noOfPlayers = 0;
  float checkTimer = 1.f;
  float timer = 0.f;
  bool isLoaded = false;
  int32_t votes = 0;
  Ref<SceneObject> postEffects;
  Ref<Light> directionLight;
  int32_t noOfCharges = 0;
  Ref<Terrain> terrain;
  // The teammate this client's dead player follows, if any.
  Ref<SceneObject> spectatedPlayer;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  net::NetworkService* service() const { return net::NetworkService::Of(world()); }
  SettingsStore* store() const;
  // Draws entries of the list to remove until `count` is used up; each removal runs through
  // the remote call so that every client removes the same ones.
  void Remove(std::vector<Ref<SceneObject>>& list, int32_t& count, bool hostage);
  void DrawBombAndTraps();
  void EndPostEffect(Ref<SceneObject>& volume);

  net::Subscription subscription_;
};

}  // namespace bl
