// The under-door camera: placed by a hold from either side of a closed door, viewed by its
// placer alone, taken back by the same hold; the door offers nothing else meanwhile; two
// players placing it in the same moment leave every client agreeing, and a viewer whose door
// stops being closed gets control back.
#include <gtest/gtest.h>

#include <optional>

#include "core/SettingsKeys.h"
#include "platform/net/NetFixtures.h"
#include "world/CameraDoor.h"

namespace bl::test {
namespace {

// One client playing offline, as the house is played alone.
struct Offline {
  Offline() {
    auto& s = world.AddService<net::NetworkService>(world);
    s.SetOfflineMode(true);
    s.CreateRoom("OfflineRoom", {});
  }
  SettingsStore store;
  World world;
};

struct OfflineDoor : ::testing::Test {
  Offline client;
  CameraDoor d{client.world, client.store};
  Player& me = d.AddPlayer(1001, 0, -1.f);
  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f) client.world.Step();
  }
};

TEST_F(OfflineDoor, ThePlacersSideOfTheDoorPicksTheCameraPoint) {
  const std::vector<std::pair<float, SceneObject*>> cases = {
      {1.f, d.point}, {-1.f, d.point2}, {0.f, d.point2}};  // on the plane counts as the negative side
  Step();
  for (const auto& [z, expected] : cases) {
    me.transform().SetPosition({0.3f, 0.f, z});
    d.udc->BaseHoldInteract(1001);
    EXPECT_TRUE(d.RigAt(*expected)) << z;
    d.udc->BaseHoldInteract(1001);  // and back out
    ASSERT_FALSE(d.udc->udcPlaced) << z;
  }
}

TEST_F(OfflineDoor, TheViewIsThePlacersAndTheSameHoldEndsIt) {
  // After the view the level's own effects come back at the highest quality level only.
  for (const auto& [quality, effectsBack] : std::vector<std::pair<int, bool>>{{3, true}, {1, false}}) {
    WriteInt(d.store, settings::kQualityValue, quality);
    d.postEffects->SetActive(true);
    Step();
    d.udc->BaseHoldInteract(1001);
    EXPECT_TRUE(d.udc->udcEnabled && d.udc->udcPlaced && d.udc->udcPlacedLocal);
    EXPECT_TRUE(me.usingUDC);
    EXPECT_TRUE(d.lens->activeInHierarchy());
    EXPECT_EQ(Camera::Main(client.world), d.lens->GetComponent<Camera>());
    EXPECT_EQ(d.manager->udcCameraObject.get(), d.lens);
    EXPECT_TRUE(d.postEffectsUDC->activeSelf());
    EXPECT_FALSE(d.postEffects->activeSelf());
    Step(30);
    EXPECT_TRUE(d.udc->canInteract) << "the viewer can always take it back";

    d.udc->BaseHoldInteract(1001);
    EXPECT_FALSE(d.udc->udcEnabled || d.udc->udcPlaced || d.udc->udcPlacedLocal);
    EXPECT_FALSE(me.usingUDC);
    EXPECT_FALSE(d.rig->activeSelf());
    EXPECT_FALSE(d.postEffectsUDC->activeSelf());
    EXPECT_EQ(d.postEffects->activeSelf(), effectsBack) << quality;
  }
}

TEST_F(OfflineDoor, APlacedChargeOrADoorNotClosedOffersNoCamera) {
  Step();
  EXPECT_TRUE(d.udc->canInteract);
  d.door->closed = false;
  d.door->halfOpened = true;
  Step();
  EXPECT_FALSE(d.udc->canInteract);
  d.door->closed = true;
  d.door->halfOpened = false;
  d.charge->C2InteractNetwork(1001);
  Step();
  EXPECT_FALSE(d.udc->canInteract);
}

// What may end a view from outside, and what the door is left as.
struct Interruption {
  const char* what;
  std::function<void(CameraDoor&, SceneObject& other)> act;
};

TEST_F(OfflineDoor, AViewerWhoseDoorStopsBeingClosedGetsControlBack) {
  const std::vector<Interruption> cases = {
      {"a breaching shotgun", [](CameraDoor& d, SceneObject& other) { d.door->ShotgunOpenDoorRPC(other); }},
      {"a hostile walking through", [](CameraDoor& d, SceneObject& other) { d.door->OpenDoor(other.transform()); }},
      {"a charge placed at the same moment", [](CameraDoor& d, SceneObject&) { d.charge->C2InteractNetwork(2001); }},
  };
  Player& other = d.AddPlayer(2001, 0, 1.f);
  for (const Interruption& c : cases) {
    SCOPED_TRACE(c.what);
    d.door->closed = true;
    d.door->halfOpened = d.door->opened = false;
    d.door->door->transform().SetLocalEulerAngles(glm::vec3(0.f));
    d.charge->c2Placed = false;
    Step();
    d.udc->BaseHoldInteract(1001);
    ASSERT_TRUE(me.usingUDC);
    c.act(d, other.gameObject());
    Step(120);
    EXPECT_FALSE(me.usingUDC);
    EXPECT_FALSE(d.udc->udcEnabled);
    EXPECT_FALSE(d.udc->udcPlaced);  // released for everyone
    EXPECT_FALSE(d.rig->activeSelf());
    EXPECT_FALSE(d.postEffectsUDC->activeSelf());
  }
}

TEST_F(OfflineDoor, ACameraThatGoesWithItsDoorLeavesTheViewerInControl) {
  Step();
  d.udc->BaseHoldInteract(1001);
  ASSERT_TRUE(me.usingUDC);
  client.world.Destroy(*d.door->door);  // the blast takes the leaf and what it carries
  Step();
  EXPECT_FALSE(me.usingUDC);
  EXPECT_FALSE(d.rig->activeSelf());
  EXPECT_FALSE(d.postEffectsUDC->activeSelf());
}

TEST(UnderDoorCamera, WithoutAViewTheViewStillStartsAndEndsButNothingIsPlaced) {
  Offline client;
  CameraDoor d(client.world, client.store, /*withCameraView=*/false);
  Player& me = d.AddPlayer(1001, 0, 1.f);
  client.world.Step();
  const glm::vec3 rigAt = d.rig->transform().position();
  d.udc->BaseHoldInteract(1001);
  EXPECT_TRUE(d.udc->udcEnabled);
  EXPECT_TRUE(me.usingUDC);
  EXPECT_FALSE(d.udc->udcPlaced);
  EXPECT_EQ(d.rig->transform().position(), rigAt);
  client.world.Step();
  EXPECT_EQ(d.DoorOffers(), (std::vector<bool>{true, true, true, true}));
  d.udc->BaseHoldInteract(1001);
  EXPECT_FALSE(d.udc->udcEnabled);
  EXPECT_FALSE(me.usingUDC);
}

// ---- in a room ----

// Every client's copy of the same door and the same characters. Member K's character has view
// id ids[K - 1] and stands at zs[K - 1] from the door plane.
struct RoomDoor {
  RoomDoor(int clients, std::vector<int32_t> ids, std::vector<float> zs) : room(clients), ids(ids) {
    for (int c = 0; c < clients; ++c) {
      doors.push_back(std::make_unique<CameraDoor>(room.world(c), stores[static_cast<size_t>(c)]));
      players.emplace_back();
      for (size_t m = 0; m < ids.size(); ++m)
        players.back().push_back(&doors.back()->AddPlayer(ids[m], static_cast<int32_t>(m + 1), zs[m]));
    }
    room.hub.Step(2);
  }
  CameraDoor& on(int client) { return *doors[static_cast<size_t>(client - 1)]; }
  Player& character(int client, int member) {
    return *players[static_cast<size_t>(client - 1)][static_cast<size_t>(member - 1)];
  }

  SettingsStore stores[3];  // outlive the room's worlds
  Room room;
  std::vector<int32_t> ids;
  std::vector<std::unique_ptr<CameraDoor>> doors;
  std::vector<std::vector<Player*>> players;
};

TEST(UnderDoorCameraInARoom, WhileOnePlayerViewsTheDoorOffersNothingToAnyone) {
  RoomDoor r(2, {1001, 2001}, {-1.f, -1.5f});
  r.on(1).udc->BaseHoldInteract(1001);
  r.room.hub.Step(2);
  for (int client : {1, 2}) {
    SCOPED_TRACE(client);
    EXPECT_TRUE(r.on(client).udc->udcPlaced);
    EXPECT_EQ(r.on(client).DoorOffers(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(r.on(client).rig->activeSelf(), client == 1);  // the view is the placer's alone
  }
  EXPECT_TRUE(r.on(1).udc->canInteract);   // the placer's way back
  EXPECT_FALSE(r.on(2).udc->canInteract);  // nobody else places one there
  EXPECT_FALSE(r.character(2, 1).usingUDC);  // a copy of the viewer is not using it here

  r.on(1).udc->BaseHoldInteract(1001);
  r.room.hub.Step(2);
  for (int client : {1, 2}) {
    EXPECT_FALSE(r.on(client).udc->udcPlaced) << client;
    EXPECT_EQ(r.on(client).DoorOffers(), (std::vector<bool>{true, true, true, true})) << client;
    EXPECT_TRUE(r.on(client).udc->canInteract) << client;
  }
}

// Members 1 and 2 complete the hold in the same frame, on opposite sides of the door; each
// client hears the two claims in its own order. The lower view id keeps the camera everywhere.
TEST(UnderDoorCameraInARoom, TwoPlayersPlacingInTheSameMomentLeaveEveryClientAgreeing) {
  for (const auto& ids : std::vector<std::vector<int32_t>>{{1001, 2001}, {2002, 1002}}) {
    SCOPED_TRACE(::testing::Message() << "view ids " << ids[0] << ", " << ids[1]);
    RoomDoor r(3, ids, {-1.f, 1.f});
    const int winner = ids[0] < ids[1] ? 1 : 2, loser = 3 - winner;
    r.on(1).udc->BaseHoldInteract(ids[0]);
    r.on(2).udc->BaseHoldInteract(ids[1]);
    r.room.hub.Step(3);
    for (int client = 1; client <= 3; ++client) {
      SCOPED_TRACE(::testing::Message() << "client " << client);
      CameraDoor& d = r.on(client);
      EXPECT_TRUE(d.udc->udcPlaced);
      EXPECT_EQ(d.udc->placerViewId, ids[static_cast<size_t>(winner - 1)]);
      EXPECT_TRUE(d.RigAt(winner == 1 ? *d.point2 : *d.point));
      EXPECT_EQ(d.udc->udcEnabled, client == winner);
      EXPECT_EQ(d.udc->udcPlacedLocal, client == winner);
      EXPECT_EQ(d.rig->activeSelf(), client == winner);
      EXPECT_EQ(d.postEffectsUDC->activeSelf(), client == winner);
      EXPECT_EQ(d.udc->canInteract, client == winner);
    }
    EXPECT_TRUE(r.character(winner, winner).usingUDC);
    EXPECT_FALSE(r.character(loser, loser).usingUDC);  // the loser is back in control

    // Once the winner takes it back, the camera is free on every client again.
    r.on(winner).udc->BaseHoldInteract(ids[static_cast<size_t>(winner - 1)]);
    r.room.hub.Step(3);
    for (int client = 1; client <= 3; ++client) {
      EXPECT_FALSE(r.on(client).udc->udcPlaced) << client;
      EXPECT_TRUE(r.on(client).udc->canInteract) << client;
    }
  }
}

TEST(UnderDoorCameraInARoom, AViewerWhoseDoorIsShotOpenIsLetOutOnEveryClient) {
  RoomDoor r(2, {1001, 2001}, {-1.f, 1.f});
  r.on(1).udc->BaseHoldInteract(1001);
  r.room.hub.Step(2);
  // Member 2 breaches from the other side.
  r.on(2).door->ShotgunOpenDoorRPC(r.character(2, 2).gameObject());
  r.room.hub.Step(60);
  for (int client : {1, 2}) {
    EXPECT_TRUE(r.on(client).door->halfOpened) << client;
    EXPECT_FALSE(r.on(client).udc->udcPlaced) << client;
  }
  EXPECT_FALSE(r.character(1, 1).usingUDC);
  EXPECT_FALSE(r.on(1).udc->udcEnabled);
}

TEST(UnderDoorCameraInARoom, AViewerWhoLeavesFreesTheCameraForTheOthers) {
  RoomDoor r(2, {1001, 2001}, {-1.f, 1.f});
  r.on(2).udc->BaseHoldInteract(2001);
  r.room.hub.Step(2);
  ASSERT_TRUE(r.on(1).udc->udcPlaced);
  // Member 2's character goes from client 1, as it does when its owner leaves the room.
  r.room.world(0).Destroy(r.character(1, 2).gameObject());
  r.room.hub.Step(3);
  EXPECT_FALSE(r.on(1).udc->udcPlaced);
  EXPECT_EQ(r.on(1).DoorOffers(), (std::vector<bool>{true, true, true, true}));
}

// ---- the camera's look ----

TEST_F(OfflineDoor, TheFadeVolumeComesWithEachViewAndGoesOnceTheFadeTimeIsPast) {
  auto* fadeIn = d.lens->GetComponent<UDCamera>();
  fadeIn->fadeInTimer = 0.5f;
  for (int view = 0; view < 2; ++view) {
    d.udc->BaseHoldInteract(1001);
    Step(25);
    EXPECT_TRUE(d.fade->activeSelf()) << view;
    Step(10);
    EXPECT_FALSE(d.fade->activeSelf()) << view;
    d.udc->BaseHoldInteract(1001);
    Step();
  }
}

TEST_F(OfflineDoor, TheCameraLookIsOnWhileTheCameraIsInUse) {
  Step();
  EXPECT_FALSE(d.look->colorGrading || d.look->grain);
  d.udc->BaseHoldInteract(1001);
  EXPECT_TRUE(d.look->colorGrading && d.look->grain);
  d.udc->BaseHoldInteract(1001);
  EXPECT_FALSE(d.look->colorGrading || d.look->grain);
}

}  // namespace
}  // namespace bl::test
