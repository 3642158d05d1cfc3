#pragma once
// The house as the game starts it, with one to four clients (several on the in-process hub),
// and the moves a test makes a player do at a door: stand somewhere, look at a point, press F.
#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/ClientSession.h"
#include "platform/audio/AudioLog.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "player/Player.h"
#include "world/DoorMain.h"

namespace bl::test {

class HouseRoom : public ::testing::Test {
 protected:
  // The house unless another level of build.json is named.
  void Start(int clients, std::string scene = "SUBURBAN HOUSE") {
    SessionOptions options;
    options.clients = clients;
    options.scene = std::move(scene);
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    auto everyoneHere = [&] {
      for (int c = 1; c <= clients; ++c)
        if (static_cast<int>(session->world(c).FindAllWithTag("Player").size()) != clients) return false;
      return true;
    };
    for (int f = 0; f < 240 && !everyoneHere(); ++f) session->Step();
    ASSERT_TRUE(everyoneHere());
    Seconds(0.5f);
  }
  World& world(int client) const { return session->world(client); }
  void Seconds(float s) {
    for (int f = 0; f < static_cast<int>(std::ceil(s * 60.f - 1e-3f)); ++f) session->Step();
  }
  // On this client, the character member `owner` drives.
  Player& CharacterOf(int client, int owner) const {
    for (SceneObject* o : world(client).FindAllWithTag("Player"))
      if (o->GetComponent<net::NetworkView>()->ownerActor() == owner) return *o->GetComponent<Player>();
    ADD_FAILURE() << "client " << client << " has no character of member " << owner;
    return *world(client).FindWithTag("Player")->GetComponent<Player>();
  }
  Player& Me(int client = 1) const { return CharacterOf(client, client); }
  DoorMain& DoorAt(int client, std::string_view doorway) const {
    SceneObject* o = world(client).Find(std::string("Doorways/") + std::string(doorway) + "/Door");
    EXPECT_TRUE(o) << doorway;
    return *o->GetComponent<DoorMain>();
  }
  // A point given in the door leaf's own frame, in the world.
  static glm::vec3 OnLeaf(DoorMain& door, glm::vec3 local) { return door.door->transform().TransformPoint(local); }
  // Puts the player at `feet` looking at `target`, and lets the world settle.
  void StandAndLook(Player& p, glm::vec3 feet, glm::vec3 target) {
    Transform& body = p.gameObject().transform();
    body.SetPosition(feet);
    for (int pass = 0; pass < 3; ++pass) {
      const glm::vec3 d = target - p.mainCam->transform().position();
      body.SetEulerAngles({0.f, glm::degrees(std::atan2(d.x, d.z)), 0.f});
      p.xRotation = glm::degrees(std::atan2(-d.y, glm::length(glm::vec2(d.x, d.z))));
      p.viewRoot->transform().SetLocalEulerAngles({p.xRotation, 0.f, 0.f});
    }
    PhysicsWorld::Of(p.world()).SyncTransforms();
  }
  void Press(int client, KeyCode key) {
    Input::Of(world(client)).PressKey(key);
    session->Step();
    Input::Of(world(client)).ReleaseKey(key);
  }
  // The clip's plays on that client, or only those from one object when it is named: the
  // house's suspects open doors of their own, and a wired one they open goes off too.
  int Sounds(int client, std::string_view clip, std::string_view object = {}) const {
    int n = 0;
    for (const AudioLogEntry& e : AudioLog::Of(world(client)).entries())
      n += e.clip == clip && (object.empty() || e.object == object);
    return n;
  }
  static float Yaw(const DoorMain& door) {
    const float y = door.door->transform().localEulerAngles().y;
    return y > 180.f ? y - 360.f : y;
  }

  // The front door: the street is on its negative side.
  static constexpr const char* kFront = "Doorway_Front";
  static constexpr glm::vec3 kOnThePorch{-0.75f, 0.15f, -8.1f};
  // Where the door's parts are, in the leaf's frame (its hinge at the origin).
  static constexpr glm::vec3 kKickSpot{-0.5f, 0.5f, 0.f};
  static constexpr glm::vec3 kChargeSpot{-0.34f, 1.5f, 0.f};
  static constexpr glm::vec3 kPeekSpot{-0.82f, 1.6f, 0.f};
  static constexpr glm::vec3 kHandleSpot{-0.82f, 1.f, 0.f};
  static constexpr glm::vec3 kBareLeaf{-0.5f, 0.92f, 0.f};  // between the kick and the charge

  std::unique_ptr<ClientSession> session;
};

}  // namespace bl::test
