#pragma once
// An advanced hostile built in code: its view, an animator with its parameters, a sight
// sensor for the players' layer, an agent, a muzzle, a gun object with its record, box
// collider and rigid body, the arrest interactable and a report on its ragdoll. A stand-in
// hostage records the damage calls it gets. The stand-in players and walls are HostileRig's.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ai/AIGun.h"
#include "ai/AIUltimate.h"
#include "ai/HostileRig.h"
#include "core/HeldHostage.h"
#include "core/RemoteCalls.h"
#include "core/ShotReceivers.h"

namespace bl::test {

inline std::shared_ptr<const AnimatorController> UltimateController() {
  static const auto controller = [] {
    std::string error;
    auto c = AnimatorController::Parse(R"({"parameters": [
        {"name": "patrol", "type": "float"}, {"name": "held", "type": "trigger"},
        {"name": "hold", "type": "bool"}, {"name": "jog", "type": "bool"},
        {"name": "alert", "type": "trigger"}, {"name": "shoot", "type": "trigger"},
        {"name": "reload", "type": "trigger"}, {"name": "surrender", "type": "trigger"},
        {"name": "arrested", "type": "trigger"}, {"name": "flashed", "type": "bool"}],
      "layers": [{"name": "Base", "defaultState": "idle",
                  "states": [{"name": "idle", "clip": {"name": "Idle", "length": 1.0, "loop": true}}]}]})",
                                       "RigUltimate.json", error);
    EXPECT_TRUE(c) << error;
    return c;
  }();
  return controller;
}

// A held hostage as far as the hostile sees it: dies at its first damage call, on every client.
class StandInHostage : public Component, public HeldHostage, public HostageShotReceiver {
  BL_COMPONENT(StandInHostage, Component)
 public:
  static void DeclareMethods(MethodRegistrar<StandInHostage>& m) { m.RemoteCall("TakeDamage", &StandInHostage::TakeDamage); }
  bool IsDead() const override { return dead; }
  void TakeDamageRPC(float damage) override {
    ++sent;
    rpc::Send<BL_CALL(HostageUltimate, TakeDamage)>(gameObject().GetComponent<net::NetworkView>(), damage);
  }
  void WarnCheck() override {}
  void TakeDamage(float damage) {
    ++received;
    if (damage >= 100.f) dead = true;
  }
  bool dead = false;
  int sent = 0;
  int received = 0;
};

template <class Configure>
AIUltimate& AddUltimate(World& w, int32_t viewId, glm::vec3 position, Configure&& configure) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Ultimate" + std::to_string(viewId));
  o.SetTag(std::string(tags::kEnemy));
  o.transform().SetPosition(position);
  auto& view = o.AddComponent<net::NetworkView>();
  view.SetViewId(viewId);
  auto& anim = o.AddComponent<Animator>();
  auto& sensor = o.AddComponent<SightSensor>();
  sensor.radius = 20.f;
  sensor.targetMask = static_cast<int32_t>(Layers::MaskOf(PlayerLayer(w)));
  sensor.requireLineOfSight = false;
  auto& agent = o.AddComponent<NavMeshAgent>();
  SceneObject& muzzle = w.CreateObject("Muzzle", &o);
  muzzle.transform().SetLocalPosition({0.f, 0.f, 0.5f});
  auto& gunSound = o.AddComponent<AudioSource>();
  SceneObject& gunObject = w.CreateObject("Gun", &o);
  gunObject.AddComponent<Rigidbody>().isKinematic = true;
  gunObject.AddComponent<BoxCollider>().SetEnabled(false);
  auto& gun = gunObject.AddComponent<AIGun>();
  gun.bulletPoint = &muzzle;
  gun.gunAudioClip = "AK47Shot";
  gun.timeBetweenNextShot = 0.1f;
  gun.magazineSize = gun.noOfBullets = 30;
  gun.minDamage = 10.f;
  gun.maxDamage = 40.f;
  gun.weaponRangeMin = 5.f;
  gun.weaponRangeMax = 25.f;
  auto& arrest = o.AddComponent<HostileInteraction>();
  arrest.canInteract = false;
  arrest.netView = &view;
  SceneObject& ragdoll = w.CreateObject("Ragdoll" + std::to_string(viewId));
  ragdoll.SetActive(false);
  auto& report = ragdoll.AddComponent<Report>();

  AIUltimate& ai = o.AddComponent<AIUltimate>();
  ai.anim = &anim;
  ai.sensor = &sensor;
  ai.agent = &agent;
  ai.bulletPoint = &muzzle;
  ai.gunAudioSource = &gunSound;
  ai.allGuns = {&gunObject};
  ai.hostileInteraction = &arrest;
  ai.report = &report;
  ai.ragdoll = &ragdoll;
  ai.patrol = false;
  arrest.ai = &ai;
  ai.shootableMask = static_cast<int32_t>(Layers::MaskOf(PlayerLayer(w)) | Layers::MaskOf(WallLayer(w)));
  configure(ai);
  anim.SetController(UltimateController());
  return ai;
}

inline StandInHostage& AddStandInHostage(World& w, int32_t viewId) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Hostage" + std::to_string(viewId));
  o.AddComponent<net::NetworkView>().SetViewId(viewId);
  return o.AddComponent<StandInHostage>();
}

// The gun record of a hostile not yet awake (the hostile takes it at Awake).
inline AIGun& GunOf(AIUltimate& ai) { return *ai.allGuns.front()->GetComponent<AIGun>(); }

// One offline world with one advanced hostile.
struct UltimateRig : HostileRig {
  template <class Configure>
  AIUltimate& Ultimate(Configure&& configure, glm::vec3 position = glm::vec3(0.f)) {
    return AddUltimate(*world, 700, position, configure);
  }
  AIUltimate& Ultimate() {
    return Ultimate([](AIUltimate&) {});
  }
  // A hostile that holds a stand-in hostage and has waitChance fixed (the draw happens at Start).
  AIUltimate& HostageTaker(int32_t chance) {
    hostage = &AddStandInHostage(*world, 710);
    AIUltimate& ai = Ultimate([&](AIUltimate& a) {
      a.aIUltimateState = a.currentAiUltimateState = AIUltimateState::holdingHostage;
      a.holdingHostage = true;
      a.hostageUltimate = hostage;
    });
    Step();
    ai.waitChance = chance;
    return ai;
  }
  StandInHostage* hostage = nullptr;
};

}  // namespace bl::test
