#pragma once
// An offline world of the game's data with a mission manager and its two banner labels, and
// the arrest and report interactables made in code on objects of their own, each with its
// view and audio source. A plain hostile stand-in answers what the report and the arrest ask.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/PlainHostile.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/ui/Label.h"
#include "support/GameWorld.h"

namespace bl::test {

class StandInHostile : public Component, public PlainHostile {
  BL_COMPONENT(StandInHostile, Component)
 public:
  bool Positive() const override { return false; }
  AiState CurrentState() const override { return state; }
  bool Alive() const override { return alive; }
  void FlashedStateRPC(int32_t) override {}
  void ArrestStateRPC() override {
    ++arrestCalls;
    state = AiState::arrested;
  }
  AiState state = AiState::surrender;
  bool alive = true;
  int arrestCalls = 0;
};

// Clips of the game's table: a voice line and two radio replies.
inline constexpr const char* kVoice = "Warn0";
inline const std::vector<std::string> kRadio = {"Warn1", "Warn2"};

// The banner labels, the manager and the interactables of one client world.
inline void AddBanner(World& world, GameManager*& manager, Label*& text, Label*& score) {
  World::AwakeGuard guard(world);
  SceneObject& gm = world.CreateObject("GameManager");
  gm.AddComponent<net::NetworkView>().SetViewId(1);
  manager = &gm.AddComponent<GameManager>();
  for (auto [name, label] : {std::pair{"ReportText", &text}, std::pair{"ReportScore", &score}}) {
    SceneObject& o = world.CreateObject(name);
    *label = &o.AddComponent<Label>();
    o.SetActive(false);  // hidden when idle
  }
  manager->reportText = text;
  manager->reportScore = score;
}

template <class T>
T& AddInteractable(World& world, std::string name, int32_t viewId, SceneObject* parent = nullptr) {
  World::AwakeGuard guard(world);
  SceneObject& o = world.CreateObject(std::move(name), parent);
  auto& view = o.AddComponent<net::NetworkView>();
  view.SetViewId(viewId);
  auto& source = o.AddComponent<AudioSource>();
  source.playOnAwake = false;
  o.AddComponent<BoxCollider>();
  T& t = o.AddComponent<T>();
  t.netView = &view;
  t.audioSource = &source;
  t.radioClips = kRadio;
  if constexpr (std::is_same_v<T, Report>) {
    t.hostileKilledClips = {kVoice};
    t.hostageKilledClips = {kVoice};
  }
  return t;
}

class ReportRig {
 public:
  ReportRig() : world(MakeGameWorld()) {
    auto& service = *net::NetworkService::Of(*world);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
    AddBanner(*world, manager, text, score);
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step();
  }
  bool Shown() const { return text->gameObject().activeSelf() && score->gameObject().activeSelf(); }
  bool Hidden() const { return !text->gameObject().activeSelf() && !score->gameObject().activeSelf(); }
  // The sounds of that clip, in order.
  std::vector<AudioLogEntry> Sounds(std::string_view clip) const {
    std::vector<AudioLogEntry> out;
    for (const AudioLogEntry& e : AudioLog::Of(*world).entries())
      if (e.clip == clip) out.push_back(e);
    return out;
  }
  std::vector<AudioLogEntry> RadioReplies() const {
    std::vector<AudioLogEntry> out;
    for (const AudioLogEntry& e : AudioLog::Of(*world).entries())
      if (e.clip == kRadio[0] || e.clip == kRadio[1]) out.push_back(e);
    return out;
  }

  std::unique_ptr<World> world;
  GameManager* manager = nullptr;
  Label* text = nullptr;
  Label* score = nullptr;
};

}  // namespace bl::test
