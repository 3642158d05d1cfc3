#pragma once
// One door of the game's own template in an offline world of the game's data, with a mission
// manager and stand-ins for the people who act on it: each a networked object on one side of
// the door (the door faces +z, so "Back" at z > 0 is on its positive side).
#include <cmath>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/PlainHostile.h"
#include "platform/audio/AudioLog.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "support/GameWorld.h"
#include "world/Charge.h"
#include "world/DoorKick.h"
#include "world/DoorMain.h"
#include "world/DoorOpen.h"
#include "world/DoorPeek.h"
#include "world/UnderDoorCamera.h"

namespace bl::test {

// A plain hostile as the door and the charge see it.
class FakePlainHostile : public Component, public PlainHostile {
  BL_COMPONENT(FakePlainHostile, Component)
 public:
  bool Positive() const override { return positive; }
  AiState CurrentState() const override { return state; }
  bool Alive() const override { return true; }
  void FlashedStateRPC(int32_t duration) override { flashes.push_back(duration); }
  void ArrestStateRPC() override { state = AiState::arrested; }
  bool positive = false;
  AiState state = AiState::idle;
  std::vector<int32_t> flashes;
};

// An under-door camera as the door's parts see it.
class FakeUnderDoorCamera : public Interactable, public UnderDoorCamera {
  BL_COMPONENT(FakeUnderDoorCamera, Interactable)
 public:
  bool CameraPlaced() const override { return placed; }
  bool placed = false;
};

class DoorRig {
 public:
  static constexpr int32_t kDoorView = 500, kChargeView = 501;
  static constexpr int32_t kFrontView = 900, kBackView = 901;

  DoorRig() : world(MakeGameWorld()) {
    auto& service = *net::NetworkService::Of(*world);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
    World::AwakeGuard guard(*world);
    SceneObject& gm = world->CreateObject("GameManager");
    gm.AddComponent<net::NetworkView>().SetViewId(1);
    manager = &gm.AddComponent<GameManager>();
    SceneObject* root = world->GetService<TemplateLibrary>()->Create("Door");
    EXPECT_TRUE(root);
    door = root->GetComponent<DoorMain>();
    root->GetComponent<net::NetworkView>()->SetViewId(kDoorView);
    Find("Leaf/ChargePart").GetComponent<net::NetworkView>()->SetViewId(kChargeView);
    front = &Actor("Front", kFrontView, {0.f, 0.f, -1.f});
    back = &Actor("Back", kBackView, {0.f, 0.f, 1.f});
  }

  SceneObject& Actor(std::string name, int32_t viewId, glm::vec3 position) {
    World::AwakeGuard guard(*world);  // the view takes its id before it registers
    SceneObject& o = world->CreateObject(std::move(name));
    o.transform().SetPosition(position);
    o.AddComponent<net::NetworkView>().SetViewId(viewId);
    return o;
  }
  SceneObject& Find(std::string_view path) const {
    Transform* t = door ? door->gameObject().transform().Find(path) : nullptr;
    EXPECT_TRUE(t) << path;
    return t->gameObject();
  }
  template <class T>
  T& Part(std::string_view path) const {
    return *Find(path).GetComponent<T>();
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step();
  }
  // Whole frames covering at least that much game time.
  void StepFor(float seconds) {
    Step(static_cast<int>(std::ceil(seconds / world->time().fixedDeltaTime - 1e-3f)));
  }
  float Yaw() const {
    float y = door->door->transform().localEulerAngles().y;
    return y > 180.f ? y - 360.f : y;  // signed, for reading
  }
  int Sounds(std::string_view clip) const {
    int n = 0;
    for (const AudioLogEntry& e : AudioLog::Of(*world).entries()) n += e.clip == clip;
    return n;
  }
  std::string RestState() const {
    return std::string(door->closed ? "closed" : "") + (door->halfOpened ? "half" : "") + (door->opened ? "open" : "");
  }

  std::unique_ptr<World> world;
  GameManager* manager = nullptr;
  DoorMain* door = nullptr;
  SceneObject* front = nullptr;  // on the door's negative side
  SceneObject* back = nullptr;   // on its positive side
};

}  // namespace bl::test
