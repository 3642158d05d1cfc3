#pragma once
// A plain hostile built in code, as small as its behaviour needs: its view, an animator with
// the parameters and the firing layer, a sight sensor for the players' layer, a navigation
// agent, a muzzle, a gun sound, the gun, its pick-up, arrest and report interactables. The
// rig puts it in an offline world of the game's data with a mission manager, and makes
// stand-in players (boxes tagged "Player" with check points) and walls.
#include <cmath>
#include <memory>
#include <string>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "ai/AI.h"
#include "ai/CheckPoints.h"
#include "core/GameManager.h"
#include "core/Tags.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SightSensor.h"
#include "support/GameWorld.h"
#include "world/PickUpGun.h"

namespace bl::test {

// The hostile's controller as far as its code drives it: every parameter, a base layer and the
// upper-body firing layer, one looping state each.
inline std::shared_ptr<const AnimatorController> HostileController() {
  static const auto controller = [] {
    std::string error;
    auto c = AnimatorController::Parse(R"({"parameters": [
        {"name": "hInput", "type": "float"}, {"name": "vInput", "type": "float"},
        {"name": "sprint", "type": "bool"}, {"name": "shoot", "type": "bool"}, {"name": "aim", "type": "bool"},
        {"name": "cover", "type": "bool"}, {"name": "reload", "type": "bool"}, {"name": "idle", "type": "bool"},
        {"name": "flashed", "type": "bool"}, {"name": "surrender", "type": "bool"},
        {"name": "arrested", "type": "bool"}, {"name": "turn", "type": "bool"}, {"name": "dead", "type": "bool"}],
      "layers": [
        {"name": "Base", "defaultState": "idle",
         "states": [{"name": "idle", "clip": {"name": "Idle", "length": 1.0, "loop": true}}]},
        {"name": "Firing", "weight": 0.0, "defaultState": "fire",
         "states": [{"name": "fire", "clip": {"name": "Fire", "length": 1.0, "loop": true}}]}]})",
                                       "RigHostile.json", error);
    EXPECT_TRUE(c) << error;
    return c;
  }();
  return controller;
}

inline const char* const kBools[] = {"sprint", "shoot",     "aim",      "cover", "reload", "idle",
                                     "flashed", "surrender", "arrested", "turn",  "dead"};

inline int PlayerLayer(World& w) { return w.layers().NameToLayer("Player"); }
inline int WallLayer(World& w) { return w.layers().NameToLayer("Wall"); }

// Builds the hostile; `configure` runs before anything wakes, as a level's values would.
template <class Configure>
AI& AddHostile(World& w, int32_t viewId, glm::vec3 position, Configure&& configure) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Hostile" + std::to_string(viewId));
  o.SetTag(std::string(tags::kEnemy));
  o.transform().SetPosition(position);
  o.AddComponent<net::NetworkView>().SetViewId(viewId);
  auto& anim = o.AddComponent<Animator>();
  auto& sensor = o.AddComponent<SightSensor>();
  sensor.radius = 20.f;
  sensor.targetMask = static_cast<int32_t>(Layers::MaskOf(PlayerLayer(w)));
  sensor.requireLineOfSight = false;
  auto& agent = o.AddComponent<NavMeshAgent>();
  SceneObject& muzzle = w.CreateObject("Muzzle", &o);
  muzzle.transform().SetLocalPosition({0.f, 1.5f, 0.5f});
  auto& gunSound = o.AddComponent<AudioSource>();
  SceneObject& gun = w.CreateObject("Gun", &o);
  gun.AddComponent<Rigidbody>().isKinematic = true;
  auto& pickUp = gun.AddComponent<PickUpGun>();
  pickUp.canInteract = false;
  auto& arrest = o.AddComponent<HostileInteraction>();
  arrest.canInteract = false;
  SceneObject& reportObject = w.CreateObject("Report", &o);
  auto& box = reportObject.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.SetEnabled(false);
  auto& report = reportObject.AddComponent<Report>();

  AI& ai = o.AddComponent<AI>();
  ai.anim = &anim;
  ai.sensor = &sensor;
  ai.agent = &agent;
  ai.bulletPoint = &muzzle;
  ai.gunAudioSource = &gunSound;
  ai.gunAudioClip = "AK47Shot";
  ai.weapon = &gun;
  ai.pickUpGun = &pickUp;
  ai.hostileInteraction = &arrest;
  ai.report = &report;
  arrest.hostile = &ai;
  ai.swatLayer = static_cast<int32_t>(Layers::MaskOf(PlayerLayer(w)));
  ai.obstructionMask = static_cast<int32_t>(Layers::MaskOf(WallLayer(w)));
  ai.shootableMask = static_cast<int32_t>(Layers::MaskOf(PlayerLayer(w)) | Layers::MaskOf(WallLayer(w)));
  ai.noOfBullets = 30.f;
  ai.minDamage = 10.f;
  ai.maxDamage = 40.f;
  ai.weaponRangeMin = 5.f;
  ai.weaponRangeMax = 25.f;
  configure(ai);
  anim.SetController(HostileController());
  return ai;
}

inline AI& AddHostile(World& w, int32_t viewId, glm::vec3 position) {
  return AddHostile(w, viewId, position, [](AI&) {});
}

// A stand-in player: a box on the players' layer, tagged "Player", with check points at the
// given local offsets (one at its centre when none are given).
inline SceneObject& AddTarget(World& w, glm::vec3 position, std::vector<glm::vec3> points = {glm::vec3(0.f)}) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Target");
  o.SetTag(std::string(tags::kPlayer));
  o.SetLayer(PlayerLayer(w));
  o.transform().SetPosition(position);
  o.AddComponent<BoxCollider>().size = {0.6f, 1.8f, 0.6f};
  auto& checks = o.AddComponent<CheckPoints>();
  for (size_t i = 0; i < points.size(); ++i) {
    SceneObject& p = w.CreateObject("Point" + std::to_string(i), &o);
    p.transform().SetLocalPosition(points[i]);
    checks.points.emplace_back(&p);
  }
  return o;
}

inline SceneObject& AddWall(World& w, glm::vec3 position, glm::vec3 size) {
  SceneObject& o = w.CreateObject("Wall");
  o.SetLayer(WallLayer(w));
  o.transform().SetPosition(position);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

// A 40 m floor and its navigation mesh.
inline void AddFloor(World& w) {
  SceneObject& floor = w.CreateObject("Floor");
  floor.SetLayer(w.layers().NameToLayer("Ground"));
  floor.transform().SetPosition({0.f, -0.5f, 0.f});
  floor.AddComponent<BoxCollider>().size = {40.f, 1.f, 40.f};
  const NavBakeResult baked = NavMesh::BakeFromWorld(w);
  EXPECT_TRUE(baked.ok) << baked.error;
}

// One offline world: the client is its own master.
struct HostileRig {
  HostileRig() : world(MakeGameWorld()) {
    auto& service = *net::NetworkService::Of(*world);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
    World::AwakeGuard guard(*world);
    SceneObject& gm = world->CreateObject("GameManager");
    gm.AddComponent<net::NetworkView>().SetViewId(1);
    manager = &gm.AddComponent<GameManager>();
    manager->weaponHolder = &world->CreateObject("WeaponHolder");
    manager->noOfEnemies = 3;
  }
  template <class Configure>
  AI& Hostile(Configure&& configure, glm::vec3 position = glm::vec3(0.f)) {
    return AddHostile(*world, 600, position, configure);
  }
  AI& Hostile() {
    return Hostile([](AI&) {});
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step();
  }
  // Whole frames covering at least that much game time.
  void StepFor(float seconds) { Step(static_cast<int>(std::ceil(seconds / world->time().fixedDeltaTime - 1e-3f))); }
  int Sounds(std::string_view clip) const {
    int n = 0;
    for (const AudioLogEntry& e : AudioLog::Of(*world).entries()) n += e.clip == clip;
    return n;
  }

  std::unique_ptr<World> world;
  GameManager* manager = nullptr;
};

}  // namespace bl::test
