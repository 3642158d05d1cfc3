#pragma once
// An offline world of the game's data with a mission manager, bare player characters (a
// capsule on the Player layer, owned here) and the props built by hand, so each test shows
// the one rule it is about.
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Layers.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsWorld.h"
#include "player/Player.h"
#include "support/GameWorld.h"

namespace bl::test {

class PropRig {
 public:
  static constexpr int kPlayerLayer = 8;
  static constexpr int32_t kPlayerMask = 1 << kPlayerLayer;

  PropRig() : world(MakeGameWorld()) {
    auto& service = *net::NetworkService::Of(*world);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
    World::AwakeGuard guard(*world);
    SceneObject& gm = world->CreateObject("GameManager");
    gm.AddComponent<net::NetworkView>().SetViewId(1);
    manager = &gm.AddComponent<GameManager>();
  }

  // A character of this client's member standing at `feet`.
  Player& AddPlayer(glm::vec3 feet) {
    World::AwakeGuard guard(*world);
    SceneObject& o = world->CreateObject("Player" + std::to_string(++players_));
    o.SetTag("Player");
    o.SetLayer(kPlayerLayer);
    o.transform().SetPosition(feet);
    auto& view = o.AddComponent<net::NetworkView>();
    view.SetViewId(900 + players_);
    view.SetOwnerActor(net::NetworkService::Of(*world)->localActor());
    auto& body = o.AddComponent<CharacterController>();
    body.height = 1.8f;
    body.radius = 0.35f;
    body.center = {0.f, 0.9f, 0.f};
    return o.AddComponent<Player>();
  }
  // An object with its own view (the props' calls go through it).
  SceneObject& Networked(std::string name, int32_t viewId, glm::vec3 position = {}) {
    World::AwakeGuard guard(*world);
    SceneObject& o = world->CreateObject(std::move(name));
    o.transform().SetPosition(position);
    o.AddComponent<net::NetworkView>().SetViewId(viewId);
    return o;
  }
  void MoveTo(SceneObject& o, glm::vec3 p) {
    o.transform().SetPosition(p);
    PhysicsWorld::Of(*world).SyncTransforms();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step();
  }
  int Sounds(std::string_view clip) const {
    int n = 0;
    for (const AudioLogEntry& e : AudioLog::Of(*world).entries()) n += e.clip == clip;
    return n;
  }

  std::unique_ptr<World> world;
  GameManager* manager = nullptr;

 private:
  int players_ = 0;
};

}  // namespace bl::test
