#pragma once
// The two civilians built in code, as small as their behaviour needs: the person's view, an
// animator with the parameters the class drives, a voice, the arrest interaction and the radio
// report on children with views of their own, and for the advanced one a body of two bones, a
// ragdoll double and its holder. The same builder makes the same person on every client of a
// hub. A stand-in hostage taker answers what the advanced hostage asks of its holder.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/HeldHostage.h"
#include "core/Tags.h"
#include "hostages/Hostage.h"
#include "hostages/HostageInteraction.h"
#include "hostages/HostageUltimate.h"
#include "hostages/Report.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "support/GameWorld.h"

namespace bl::test {

inline std::shared_ptr<const AnimatorController> RigController(std::string_view parameters, const char* file) {
  std::string error;
  auto c = AnimatorController::Parse(std::string(R"({"parameters": [)") + std::string(parameters) +
                                         R"(], "layers": [{"name": "Base", "defaultState": "idle", "states": [
                                           {"name": "idle", "clip": {"name": "Idle", "length": 1.0, "loop": true}}]}]})",
                                     file, error);
  EXPECT_TRUE(c) << error;
  return c;
}

// No transitions: a trigger stays set until the test reads it.
inline std::shared_ptr<const AnimatorController> PlainHostageController() {
  static const auto c = RigController(R"({"name": "idle", "type": "bool"}, {"name": "surrender", "type": "bool"},
      {"name": "arrested", "type": "bool"}, {"name": "flashed", "type": "bool"}, {"name": "dead", "type": "bool"})",
                                   "RigHostage.json");
  return c;
}
inline std::shared_ptr<const AnimatorController> AdvancedHostageController() {
  static const auto c = RigController(R"({"name": "held", "type": "trigger"}, {"name": "idle", "type": "trigger"},
      {"name": "surrender", "type": "trigger"}, {"name": "arrested", "type": "trigger"},
      {"name": "flashed", "type": "bool"})",
                                   "RigHostageUltimate.json");
  return c;
}

// Clips of the game's table.
inline constexpr const char* kPlea = "Warn0";
inline constexpr const char* kCuffedLine = "Warn1";
inline constexpr const char* kArrestReportLine = "Warn2";
inline constexpr const char* kRadioReply = "DoorKick";

class StandInTaker : public Component, public HostageTaker {
  BL_COMPONENT(StandInTaker, Component)
 public:
  bool IsDead() const override { return dead; }
  AIUltimateState CurrentUltimateState() const override { return state; }
  void AlertAI() override { ++alerts; }
  bool dead = false;
  AIUltimateState state = AIUltimateState::holdingHostage;
  int alerts = 0;
};

// The arrest interaction and the report below `person`, with views `viewId` + 1 and + 2.
inline void AddPersonInteractables(World& w, SceneObject& person, int32_t viewId, HostageInteraction*& cuffs,
                                   Report*& report) {
  SceneObject& c = w.CreateObject("Cuffs", &person);
  auto& cuffsView = c.AddComponent<net::NetworkView>();
  cuffsView.SetViewId(viewId + 1);
  auto& cuffsVoice = c.AddComponent<AudioSource>();
  cuffsVoice.playOnAwake = false;
  c.AddComponent<BoxCollider>();
  cuffs = &c.AddComponent<HostageInteraction>();
  cuffs->netView = &cuffsView;
  cuffs->audioSource = &cuffsVoice;
  cuffs->radioClips = {kRadioReply};
  cuffs->hostageArrestedClips = {kArrestReportLine};

  SceneObject& r = w.CreateObject("Report", &person);
  auto& reportView = r.AddComponent<net::NetworkView>();
  reportView.SetViewId(viewId + 2);
  auto& box = r.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.SetEnabled(false);
  report = &r.AddComponent<Report>();
  report->netView = &reportView;
  report->hostage = true;
  report->radioClips = {kRadioReply};
}

template <class Configure>
Hostage& AddPlainHostage(World& w, int32_t viewId, glm::vec3 position, Configure&& configure) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Civilian" + std::to_string(viewId));
  o.transform().SetPosition(position);
  o.AddComponent<net::NetworkView>().SetViewId(viewId);
  auto& anim = o.AddComponent<Animator>();
  auto& voice = o.AddComponent<AudioSource>();
  voice.playOnAwake = false;
  HostageInteraction* cuffs = nullptr;
  Report* report = nullptr;
  AddPersonInteractables(w, o, viewId, cuffs, report);
  Hostage& h = o.AddComponent<Hostage>();
  h.anim = &anim;
  h.audioSource = &voice;
  h.hostageInteraction = cuffs;
  h.report = report;
  h.hostagePleaseClips = {kPlea};
  h.hostageSurrenderClips = {kCuffedLine};
  h.checkRadius = 8.f;
  h.swatLayer = static_cast<int32_t>(Layers::MaskOf(w.layers().NameToLayer("Player")));
  h.obstructionMask = static_cast<int32_t>(Layers::MaskOf(w.layers().NameToLayer("Wall")));
  cuffs->plainHostage = &h;
  configure(h);
  anim.SetController(PlainHostageController());
  return h;
}

inline Hostage& AddPlainHostage(World& w, int32_t viewId, glm::vec3 position = glm::vec3(0.f)) {
  return AddPlainHostage(w, viewId, position, [](Hostage&) {});
}

template <class Configure>
HostageUltimate& AddAdvancedHostage(World& w, int32_t viewId, glm::vec3 position, Configure&& configure) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Shield" + std::to_string(viewId));
  o.transform().SetPosition(position);
  o.AddComponent<net::NetworkView>().SetViewId(viewId);
  auto& anim = o.AddComponent<Animator>();
  HostageInteraction* cuffs = nullptr;
  Report* report = nullptr;
  AddPersonInteractables(w, o, viewId, cuffs, report);
  HostageUltimate& h = o.AddComponent<HostageUltimate>();
  h.anim = &anim;
  h.hostageInteraction = cuffs;
  h.timeAfterConsious = 5.f;
  cuffs->hostage = &h;
  // Two bones posed apart from the ragdoll's, and the ragdoll waiting inside the person.
  SceneObject& hips = w.CreateObject("Hips", &o);
  hips.transform().SetLocalPosition({0.f, 1.f, 0.f});
  SceneObject& head = w.CreateObject("Head", &hips);
  head.transform().SetLocalPosition({0.1f, 0.6f, 0.05f});
  head.transform().SetLocalEulerAngles({0.f, 30.f, 0.f});
  SceneObject& ragdoll = w.CreateObject("Ragdoll", &o);
  SceneObject& ragHips = w.CreateObject("Hips", &ragdoll);
  SceneObject& ragHead = w.CreateObject("Head", &ragHips);
  ragdoll.SetActive(false);
  h.bones = {&hips, &head};
  h.ragdollBones = {&ragHips, &ragHead};
  h.ragdoll = &ragdoll;
  h.holder = &w.CreateObject("Bodies");
  configure(h);
  anim.SetController(AdvancedHostageController());
  return h;
}

inline HostageUltimate& AddAdvancedHostage(World& w, int32_t viewId, glm::vec3 position = glm::vec3(0.f)) {
  return AddAdvancedHostage(w, viewId, position, [](HostageUltimate&) {});
}

// A box on the players' layer, tagged "Player".
inline SceneObject& AddSwat(World& w, glm::vec3 position) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Swat");
  o.SetTag(std::string(tags::kPlayer));
  o.SetLayer(w.layers().NameToLayer("Player"));
  o.transform().SetPosition(position);
  o.AddComponent<BoxCollider>().size = {0.6f, 1.8f, 0.6f};
  return o;
}

inline SceneObject& AddObstacle(World& w, glm::vec3 position, glm::vec3 size) {
  World::AwakeGuard guard(w);
  SceneObject& o = w.CreateObject("Wall");
  o.SetLayer(w.layers().NameToLayer("Wall"));
  o.transform().SetPosition(position);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

// One offline world of the game's data with a mission manager: the client is its own master.
struct HostageWorld {
  HostageWorld() : world(MakeGameWorld()) {
    auto& service = *net::NetworkService::Of(*world);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
    World::AwakeGuard guard(*world);
    SceneObject& gm = world->CreateObject("GameManager");
    gm.AddComponent<net::NetworkView>().SetViewId(1);
    manager = &gm.AddComponent<GameManager>();
    SceneObject& shout = world->CreateObject("Shout");
    shout.SetTag(std::string(tags::kWarnAudioCollider));
    warnVolume = &shout.AddComponent<BoxCollider>();
    warnVolume->isTrigger = true;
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
  // A player's shout volume reaching the hostage.
  void Shout(Hostage& h) { h.OnTriggerEnter(*warnVolume); }

  std::unique_ptr<World> world;
  GameManager* manager = nullptr;
  BoxCollider* warnVolume = nullptr;
};

}  // namespace bl::test
