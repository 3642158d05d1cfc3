// The under-door camera of the house's front door in a room of three clients on the hub,
// driven through the players' own interaction input.
#include <gtest/gtest.h>

#include <stdexcept>

#include <glm/gtc/quaternion.hpp>

#include "app/ClientSession.h"
#include "platform/net/Hub.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "player/HandleInteraction.h"
#include "player/Player.h"
#include "world/UDC.h"

namespace bl::test {
namespace {

class HouseOfThree : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionOptions options;
    options.clients = 3;
    options.scene = "SUBURBAN HOUSE";
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    auto everyoneHere = [&] {
      for (int c = 1; c <= 3; ++c)
        if (session->world(c).FindAllWithTag("Player").size() != 3) return false;
      return true;
    };
    for (int f = 0; f < 180 && !everyoneHere(); ++f) session->Step();
    ASSERT_TRUE(everyoneHere());
  }
  Player& CharacterOf(int client, int owner) const {
    for (SceneObject* o : session->world(client).FindAllWithTag("Player"))
      if (o->GetComponent<net::NetworkView>()->ownerActor() == owner) return *o->GetComponent<Player>();
    throw std::runtime_error("no such character");
  }
  int32_t ViewOf(int owner) const { return CharacterOf(owner, owner).gameObject().GetComponent<net::NetworkView>()->viewId(); }
  UDC& FrontCamera(int client) const {
    return *session->world(client).Find("Doorways/Doorway_Front/Door/Leaf/Camera")->GetComponent<UDC>();
  }
  // A member's character stands there facing that way, looking down at the foot of the door.
  void Stand(int owner, glm::vec3 at, float yaw) {
    Player& p = CharacterOf(owner, owner);
    p.gameObject().transform().SetPosition(at);
    p.gameObject().transform().SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0.f, 1.f, 0.f)));
    p.xRotation = 54.f;
  }
  void Seconds(float s) {
    for (int f = 0; f < static_cast<int>(s * 60.f); ++f) session->Step();
  }
  // F on these clients in the same frame.
  void PressF(std::initializer_list<int> clients) {
    for (int c : clients) Input::Of(session->world(c)).PressKey(KeyCode::F);
    session->Step();
    for (int c : clients) Input::Of(session->world(c)).ReleaseKey(KeyCode::F);
  }

  std::unique_ptr<ClientSession> session;
};

TEST_F(HouseOfThree, TwoPlayersHoldingForTheSameCameraInTheSameMomentLeaveEveryClientAgreeing) {
  // Member 1 on the porch, member 2 in the living room behind the door.
  Stand(1, {-0.75f, 0.2f, -8.2f}, 0.f);
  Stand(2, {-0.75f, 0.25f, -5.8f}, 180.f);
  Seconds(1.f);  // the copies catch up with where the two stand
  // A few frames on the way, as over a real network, so that neither hears of the other's
  // camera before its own hold is done.
  for (int c = 1; c <= 3; ++c) session->hub()->SetDelay(session->world(c), 4);
  for (int member : {1, 2})
    ASSERT_EQ(CharacterOf(member, member).gameObject().GetComponentInChildren<HandleInteraction>()->interactable1.get(),
              &FrontCamera(member))
        << member;
  PressF({1, 2});
  Seconds(2.f);  // both holds complete in the same frame

  const int32_t winner = std::min(ViewOf(1), ViewOf(2));
  ASSERT_EQ(winner, ViewOf(1));
  for (int client = 1; client <= 3; ++client) {
    SCOPED_TRACE(::testing::Message() << "client " << client);
    UDC& udc = FrontCamera(client);
    EXPECT_TRUE(udc.udcPlaced);
    EXPECT_EQ(udc.placerViewId, winner);
    EXPECT_EQ(udc.udcEnabled, client == 1);
    EXPECT_EQ(udc.udcCamera->activeSelf(), client == 1);
    // Member 1 stands on the door's negative side: the camera looks in from the porch.
    const Transform& point = session->world(client).Find("Doorways/Doorway_Front/Door/CameraPoint2")->transform();
    EXPECT_LT(glm::distance(udc.udcCamera->transform().position(), point.position()), 1e-4f);
    EXPECT_FALSE(session->world(client).Find("Doorways/Doorway_Front/Door/Leaf/Kick")->GetComponent<Interactable>()->canInteract);
  }
  EXPECT_TRUE(CharacterOf(1, 1).usingUDC);
  EXPECT_FALSE(CharacterOf(2, 2).usingUDC);  // member 2 is back in control and can walk away
  const glm::vec3 before = CharacterOf(2, 2).gameObject().transform().position();
  Input::Of(session->world(2)).SetAxis("Vertical", 1.f);
  Seconds(0.5f);
  Input::Of(session->world(2)).SetAxis("Vertical", 0.f);
  EXPECT_GT(glm::distance(CharacterOf(2, 2).gameObject().transform().position(), before), 0.2f);

  // Member 1 holds again: the camera is free on every client.
  PressF({1});
  Seconds(2.f);
  for (int client = 1; client <= 3; ++client) EXPECT_FALSE(FrontCamera(client).udcPlaced) << client;
  EXPECT_FALSE(CharacterOf(1, 1).usingUDC);
}

}  // namespace
}  // namespace bl::test
