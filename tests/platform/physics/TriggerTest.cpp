#include "PhysicsTestSupport.h"

namespace bl::test {
namespace {

using Log = std::vector<std::string>;

class Destroyer : public Component {
  BL_COMPONENT(Destroyer, Component)
 public:
  void OnTriggerExit(Collider& other) override { world().Destroy(other.gameObject()); }
};

struct TriggerScene : PhysicsScene {
  Log log;
  BoxCollider& zone;
  TriggerScene() : zone(Box("Zone", {0, 0, 0}, {2, 2, 2})) {
    zone.isTrigger = true;
    zone.gameObject().AddComponent<TriggerLog>(log);
    physics.SyncTransforms();
  }
  // A ball flying along x without gravity, starting at x.
  Rigidbody& Ball(float x, float speed) {
    auto& sphere = Sphere("Ball", {x, 0, 0}, 0.25f);
    sphere.gameObject().AddComponent<TriggerLog>(log);
    auto& body = sphere.gameObject().AddComponent<Rigidbody>();
    body.useGravity = false;
    body.SetVelocity({speed, 0, 0});
    return body;
  }
  Log Take() { return std::exchange(log, {}); }
};

TEST(PhysicsTriggers, BodyPassingThroughEntersOnceAndExitsOnce) {
  TriggerScene s;
  s.Ball(-3.f, 6.f);
  s.Frames(20);  // x = -1: entering
  EXPECT_EQ(s.Take(), (Log{"Zone enter Ball", "Ball enter Ball" == std::string() ? "" : "Ball enter Zone"}));
  s.Frames(20);  // inside
  EXPECT_TRUE(s.Take().empty());
  s.Frames(30);  // out the far side
  EXPECT_EQ(s.Take(), (Log{"Zone exit Ball", "Ball exit Zone"}));
  s.Frames(30);
  EXPECT_TRUE(s.Take().empty());
}

TEST(PhysicsTriggers, LeavingTheWorldInsideExitsOnce) {
  enum class Leave { DestroyObject, Deactivate, DisableCollider, DestroyCollider };
  struct Case {
    Leave how;
    Log expected;  // a departing object hears nothing; one that stays hears the exit
  };
  const Case cases[] = {
      {Leave::DestroyObject, {"Zone exit Ball"}},
      {Leave::Deactivate, {"Zone exit Ball"}},
      {Leave::DisableCollider, {"Zone exit Ball", "Ball exit Zone"}},
      {Leave::DestroyCollider, {"Zone exit Ball", "Ball exit Zone"}},
  };
  for (const Case& c : cases) {
    TriggerScene s;
    Rigidbody& ball = s.Ball(0.f, 0.f);
    s.world.Step();
    ASSERT_EQ(s.Take().size(), 2u);
    SceneObject& o = ball.gameObject();
    Collider& collider = *o.GetComponent<SphereCollider>();
    switch (c.how) {
      case Leave::DestroyObject: s.world.Destroy(o); break;
      case Leave::Deactivate: o.SetActive(false); break;
      case Leave::DisableCollider: collider.SetEnabled(false); break;
      case Leave::DestroyCollider: s.world.Destroy(collider); break;
    }
    s.Frames(3);
    EXPECT_EQ(s.Take(), c.expected) << static_cast<int>(c.how);
    if (c.how == Leave::Deactivate) {
      o.SetActive(true);
      s.world.Step();
      EXPECT_EQ(s.Take(), (Log{"Zone enter Ball", "Ball enter Zone"}));
    }
  }
}

TEST(PhysicsTriggers, TheTriggerItselfGoing) {
  TriggerScene s;
  s.Ball(0.f, 0.f);
  s.world.Step();
  s.Take();
  s.zone.SetEnabled(false);
  EXPECT_EQ(s.Take(), (Log{"Zone exit Ball", "Ball exit Zone"}));
  s.zone.SetEnabled(true);
  s.world.Step();
  EXPECT_EQ(s.Take(), (Log{"Zone enter Ball", "Ball enter Zone"}));
  // Turning the trigger solid ends the contact as well.
  s.zone.isTrigger = false;
  s.world.Step();
  EXPECT_EQ(s.Take(), (Log{"Zone exit Ball", "Ball exit Zone"}));
}

TEST(PhysicsTriggers, PairsNeedAMovingSide) {
  TriggerScene s;
  auto& wall = s.Box("Wall", {0.8f, 0, 0}, {1, 1, 1});  // static, overlapping the zone
  wall.gameObject().AddComponent<TriggerLog>(s.log);
  auto& other = s.Box("OtherZone", {-0.5f, 0, 0}, {1, 1, 1});
  other.isTrigger = true;
  s.Frames(3);
  EXPECT_TRUE(s.Take().empty());
  // A kinematic body counts, and trigger against trigger counts.
  other.gameObject().AddComponent<Rigidbody>().isKinematic = true;
  s.world.Step();
  EXPECT_EQ(s.Take(), (Log{"Zone enter OtherZone"}));
  // Not touching (AABBs overlap, shapes do not) is no contact.
  s.Sphere("Near", {1.9f, 1.9f, 0}, 0.5f).gameObject().AddComponent<Rigidbody>().useGravity = false;
  s.world.Step();
  EXPECT_TRUE(s.Take().empty());
}

TEST(PhysicsTriggers, CharacterControllerAndDestroyInsideCallback) {
  TriggerScene s;
  SceneObject& player = s.Object("Player", {-3, -1, 0});
  auto& controller = player.AddComponent<CharacterController>();
  controller.center = {0, 1, 0};
  player.AddComponent<TriggerLog>(s.log);
  s.world.Step();
  controller.Move({2.5f, 0, 0});
  s.world.Step();
  EXPECT_EQ(s.Take(), (Log{"Zone enter Player", "Player enter Zone"}));
  // A receiver destroying the other object mid-delivery: no crash, no second exit later, and
  // the destroyed player hears no more.
  s.zone.gameObject().AddComponent<Destroyer>();
  controller.Move({5, 0, 0});
  s.Frames(3);
  EXPECT_EQ(s.Take(), (Log{"Zone exit Player"}));
  EXPECT_EQ(s.world.Find("Player"), nullptr);
}

TEST(PhysicsTriggers, ACharactersOwnPartsNeverTriggerEachOther) {
  TriggerScene s;
  SceneObject& player = s.Object("Player", {-6, -1, 0});
  auto& controller = player.AddComponent<CharacterController>();
  controller.center = {0, 1, 0};
  player.AddComponent<TriggerLog>(s.log);
  auto& voice = s.Box("Voice", {-6, 0, 0}, {3, 2, 3});  // a sound volume round the capsule
  voice.isTrigger = true;
  voice.gameObject().transform().SetParent(&player.transform());
  voice.gameObject().AddComponent<TriggerLog>(s.log);
  s.Frames(2);
  controller.Move({0.5f, 0, 0});
  s.Frames(2);
  EXPECT_TRUE(s.Take().empty());
  // Others still hear it.
  s.Ball(-9.f, 0.f).gameObject().transform().SetPosition({-5.5f, 0, 0});
  s.world.Step();
  EXPECT_EQ(s.Take(), (Log{"Voice enter Ball", "Ball enter Voice"}));
}

TEST(PhysicsTriggers, WhatABodyCarriesNeverTriggersTheBodysOwnTrigger) {
  TriggerScene s;
  auto& sense = s.Box("Guard", {6, 0, 0}, {1, 2, 1});  // a moving trigger round a figure
  sense.isTrigger = true;
  auto& body = sense.gameObject().AddComponent<Rigidbody>();
  body.isKinematic = true;
  sense.gameObject().AddComponent<TriggerLog>(s.log);
  auto& zone = s.Box("HitZone", {6, 0.5f, 0}, {0.4f, 0.4f, 0.4f});  // its own parts, inside it
  zone.gameObject().transform().SetParent(&sense.transform());
  auto& gun = s.Box("Gun", {6, 0, 0.3f}, {0.1f, 0.1f, 0.6f});
  gun.gameObject().transform().SetParent(&zone.transform());
  gun.gameObject().AddComponent<Rigidbody>().isKinematic = true;  // a body of its own, carried
  gun.gameObject().AddComponent<TriggerLog>(s.log);
  s.Frames(3);
  EXPECT_TRUE(s.Take().empty());
  // Carried into another trigger, its parts are felt there.
  sense.transform().SetPosition({0, 0, 0});
  s.world.Step();
  const Log heard = s.Take();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "Zone enter Guard"), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "Gun enter Zone"), heard.end());
}

// A volume carried in front of a character on a kinematic body of its own, as a player's
// weapon feels the wall ahead: the wall is felt, the character's capsule and sound volume not.
TEST(PhysicsTriggers, AKinematicVolumeACharacterCarriesFeelsWallsButNotTheCharacter) {
  TriggerScene s;
  SceneObject& player = s.Object("Player", {-6, -1, 0});
  player.AddComponent<CharacterController>().center = {0, 1, 0};
  player.AddComponent<TriggerLog>(s.log);
  auto& voice = s.Box("Voice", {-6, 0, 0}, {3, 2, 3});
  voice.isTrigger = true;
  voice.gameObject().transform().SetParent(&player.transform());
  auto& feeler = s.Box("Feeler", {-6, 0, 0.5f}, {0.2f, 0.2f, 1.2f});  // reaches into the capsule
  feeler.isTrigger = true;
  feeler.gameObject().AddComponent<Rigidbody>().isKinematic = true;
  feeler.gameObject().transform().SetParent(&player.transform());
  feeler.gameObject().AddComponent<TriggerLog>(s.log);
  s.Frames(3);
  EXPECT_TRUE(s.Take().empty());
  s.Box("Wall", {-6, 0, 1.f}, {2, 2, 0.2f});
  s.world.Step();
  EXPECT_EQ(s.Take(), (Log{"Feeler enter Wall"}));
}

}  // namespace
}  // namespace bl::test
