// The plain hostiles of "SUBURBAN HOUSE" as a client loads them: every reference of every
// hostile resolves to what the hostile needs, the hit zones and interaction targets are where
// the players' rays find them, every hostile gets its cover spot, and the mission manager's
// counts agree with the spawn list.
#include <gtest/gtest.h>

#include <set>

#include <glm/geometric.hpp>

#include "app/ClientSession.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/CheckPoints.h"
#include "ai/Cover.h"
#include "ai/GiveCoverPosition.h"
#include "core/GameManager.h"
#include "core/Tags.h"
#include "hostages/HostileInteraction.h"
#include "hostages/Report.h"
#include "platform/anim/AnimationLibrary.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SightSensor.h"
#include "player/BodyCollider.h"
#include "player/HandleInteraction.h"
#include "player/Player.h"
#include "world/DoorMain.h"
#include "world/Laptop.h"
#include "world/PickUpGun.h"

namespace bl::test {
namespace {

const SceneObject& ObjectOf(const SceneObject& o) { return o; }
const SceneObject& ObjectOf(const Component& c) { return c.gameObject(); }

struct HouseHostiles : ::testing::Test {
  std::unique_ptr<ClientSession> session;
  World* world = nullptr;
  std::vector<AI*> hostiles;  // active or taken out by the mission manager

  void SetUp() override {
    SessionOptions options;
    options.scene = "SUBURBAN HOUSE";
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    world = &session->world(1);
    // A few frames of the offline mission: the cover triggers hand out their spots at the
    // first physics step.
    for (int f = 0; f < 3; ++f) session->Step();
    for (const auto& o : world->objects())
      if (auto* ai = o->GetComponent<AI>(); ai && !o->destroyed()) hostiles.push_back(ai);
  }
  bool Clip(const std::string& name) const { return world->GetService<AudioLibrary>()->Find(name) != nullptr; }
  // The player's character as its template builds it (not woken: the mission has no room).
  Player& PlayerTemplate() {
    World::AwakeGuard guard(*world);
    SceneObject* p = world->GetService<TemplateLibrary>()->Create("Player");
    EXPECT_TRUE(p);
    p->transform().SetPosition({0.f, -50.f, 0.f});  // out of every ray's way
    return *p->GetComponent<Player>();
  }
};

TEST_F(HouseHostiles, EveryHostileIsWiredToItsOwnPartsAndSounds) {
  ASSERT_EQ(hostiles.size(), 7u);
  for (AI* ai : hostiles) {
    SceneObject& self = ai->gameObject();
    SCOPED_TRACE(self.path());
    auto mine = [&](const auto& ref) { return ref && ObjectOf(*ref).transform().IsChildOf(self.transform()); };
    EXPECT_TRUE(self.GetComponent<net::NetworkView>());
    EXPECT_TRUE(mine(ai->anim));
    EXPECT_TRUE(mine(ai->agent));
    ASSERT_TRUE(mine(ai->sensor));
    EXPECT_EQ(ai->sensor->targetMask, ai->swatLayer) << "it sees the players it tests for exposure";
    EXPECT_NE(ai->obstructionMask, 0);
    EXPECT_TRUE(mine(ai->weapon));
    EXPECT_TRUE(ai->weapon->GetComponent<Rigidbody>()) << "the gun falls when he does";
    ASSERT_TRUE(mine(ai->pickUpGun));
    EXPECT_TRUE(ai->pickUpGun->pv) << "the pick-up sends through its own view";
    EXPECT_FALSE(ai->pickUpGun->canInteract) << "the gun is in his hands";
    EXPECT_TRUE(mine(ai->bulletPoint));
    EXPECT_TRUE(mine(ai->muzzleFlash));
    EXPECT_FALSE(ai->muzzleFlash->activeSelf());
    EXPECT_TRUE(mine(ai->gunAudioSource));
    EXPECT_TRUE(mine(ai->audioSource));
    EXPECT_TRUE(mine(ai->footStepAudioSource));
    EXPECT_TRUE(ai->woodDecal);
    EXPECT_TRUE(Clip(ai->gunAudioClip)) << ai->gunAudioClip;
    ASSERT_FALSE(ai->deadClips.empty());
    for (const auto& c : ai->deadClips) EXPECT_TRUE(Clip(c)) << c;
    ASSERT_FALSE(ai->footStepClips.empty());
    for (const auto& c : ai->footStepClips) EXPECT_TRUE(Clip(c)) << c;
    EXPECT_GT(ai->noOfBullets, 5.f) << "a full magazine outlasts the cover state's reload rule";
    EXPECT_LE(ai->maxDamage, 20.f) << "a burst must not kill a player outright";
    EXPECT_GE(ai->maxDamage, ai->minDamage);
    EXPECT_LT(ai->weaponRangeMin, ai->weaponRangeMax);

    // The arrest and the report reach this hostile and send through their own views.
    ASSERT_TRUE(mine(ai->hostileInteraction));
    EXPECT_EQ(ai->hostileInteraction->hostile.get(), ai);
    EXPECT_TRUE(ai->hostileInteraction->netView);
    EXPECT_FALSE(ai->hostileInteraction->radioClips.empty());
    for (const auto& c : ai->hostileInteraction->radioClips) EXPECT_TRUE(Clip(c)) << c;
    ASSERT_TRUE(mine(ai->report));
    EXPECT_TRUE(ai->report->hostile);
    EXPECT_FALSE(ai->report->hostage);
    EXPECT_TRUE(ai->report->netView);
    for (const auto& c : ai->report->hostileKilledClips) EXPECT_TRUE(Clip(c)) << c;
    for (const auto& c : ai->report->radioClips) EXPECT_TRUE(Clip(c)) << c;
    auto* reportBox = ai->report->gameObject().GetComponent<Collider>();
    ASSERT_TRUE(reportBox);
    EXPECT_FALSE(reportBox->enabled()) << "the report waits until he is arrested or dead";

    // Shouts, shots and cover spots reach him through a moving trigger tagged "enemy".
    EXPECT_TRUE(self.CompareTag(tags::kEnemy));
    auto* trigger = self.GetComponent<Collider>();
    ASSERT_TRUE(trigger);
    EXPECT_TRUE(trigger->isTrigger);
    ASSERT_TRUE(self.GetComponent<Rigidbody>());
    EXPECT_TRUE(self.GetComponent<Rigidbody>()->isKinematic);

    // Three kinds of hit zone, each handing the damage to this hostile.
    std::set<std::string> zones;
    for (BodyCollider* body : self.GetComponentsInChildren<BodyCollider>(true)) {
      EXPECT_TRUE(body->hostile && !body->hostile2);
      EXPECT_EQ(body->ai.get(), ai) << body->gameObject().path();
      zones.insert(body->gameObject().tag());
    }
    EXPECT_EQ(zones, (std::set<std::string>{"hDamage", "lDamage", "mDamage"}));
  }
}

TEST_F(HouseHostiles, ShotsFindTheHitZonesAndTheHandsFindTheCuffs) {
  Player& player = PlayerTemplate();
  auto* hands = player.gameObject().GetComponent<HandleInteraction>();
  ASSERT_TRUE(hands);
  PhysicsWorld& physics = PhysicsWorld::Of(*world);
  physics.SyncTransforms();
  for (AI* ai : hostiles) {
    if (!ai->gameObject().activeInHierarchy()) continue;
    const Transform& t = ai->transform();
    SCOPED_TRACE(ai->gameObject().path());
    struct Case {
      float height;
      const char* zone;
    };
    for (const Case c : {Case{1.62f, "hDamage"}, Case{1.2f, "mDamage"}, Case{0.5f, "lDamage"}}) {
      const glm::vec3 from = t.position() + t.forward() * 2.f + glm::vec3(0.f, c.height, 0.f);
      auto shot = physics.Raycast(from, -t.forward(), 3.f, static_cast<LayerMask>(player.shootableMask));
      ASSERT_TRUE(shot) << c.zone;
      EXPECT_EQ(shot->gameObject().tag(), c.zone);
    }
    // From the side, where the gun does not stand in the way, the interaction ray stops on
    // the arrest target first.
    const glm::vec3 from = t.position() + t.right() * 0.6f + glm::vec3(0.f, 1.2f, 0.f);
    auto look = physics.Raycast(from, -t.right(), hands->interactionDistance, static_cast<LayerMask>(hands->mask));
    ASSERT_TRUE(look);
    EXPECT_EQ(&look->gameObject(), &ai->hostileInteraction->gameObject());
  }
}

TEST_F(HouseHostiles, EveryHostileWithCoverGetsItsSpotAtTheStartAndStandsThereOnTheNavigationMesh) {
  int withCover = 0;
  for (AI* ai : hostiles) {
    SCOPED_TRACE(ai->gameObject().path());
    if (!ai->gameObject().activeInHierarchy()) continue;  // the one the mission manager took out
    EXPECT_TRUE(NavMesh::Of(*world).SamplePosition(ai->transform().position(), 0.3f)) << "he stands off the mesh";
    if (!ai->hasCoverPosition) continue;
    ++withCover;
    ASSERT_TRUE(ai->coverPosition) << "no cover trigger around him: he would sprint on the spot";
    const Cover* spot = ai->coverPosition->GetComponent<Cover>();
    ASSERT_TRUE(spot);
    EXPECT_TRUE(ai->anim->runtimeController());
    EXPECT_EQ(ai->anim->runtimeController()->name(), spot->animatorController);
    // The poses are local to his spot, which is where the cover entry places him: the start
    // pose stands on the cover spot, and both poses are within a step of it.
    const Transform* parent = ai->transform().parent();
    ASSERT_TRUE(parent);
    const glm::vec3 start = parent->TransformPoint(spot->startPos);
    EXPECT_LT(glm::distance(start, ai->coverPosition->transform().position()), 0.05f);
    EXPECT_LT(glm::distance(parent->TransformPoint(spot->pos), start), 1.f);
    // Euler angles are eased number by number: a pose at 350 and one at 10 would spin round.
    EXPECT_LE(std::abs(spot->rot.y - spot->startRot.y), 190.f) << "the eased turn goes the long way round";
    const NavPath path =
        NavMesh::Of(*world).FindPath(ai->transform().position(), ai->coverPosition->transform().position());
    EXPECT_EQ(path.status, NavPathStatus::Complete) << "he cannot run to his spot";
  }
  EXPECT_GE(withCover, 4);
}

TEST_F(HouseHostiles, TheSpawnListTheCountsAndTheHostileManagerAgree) {
  auto* manager = GameManager::instance(*world);
  ASSERT_TRUE(manager);
  // Every hostile stands on a spot of the spawn list; the count the mission starts with is
  // what stays after the master's removals.
  size_t placed = 0, left = 0;
  for (const auto& spot : manager->enemies) {
    ASSERT_TRUE(spot);
    placed += spot->GetComponentsInChildren<AI>(true).size();
    left += spot->activeSelf() ? 1 : 0;
  }
  EXPECT_EQ(placed, manager->enemies.size());
  EXPECT_EQ(hostiles.size(), manager->enemies.size()) << "every hostile of the house may be removed";
  EXPECT_LT(left, placed) << "the offline master took one out";
  // The laptop to take is an objective as well.
  size_t laptops = 0;
  for (const auto& o : world->objects()) laptops += o->GetComponent<Laptop>() != nullptr;
  EXPECT_EQ(laptops, 1u);
  EXPECT_EQ(manager->noOfEnemies, static_cast<int32_t>(left + laptops));

  AIManager* hostileManager = AIManager::instance(*world);
  ASSERT_TRUE(hostileManager);
  EXPECT_TRUE(hostileManager->netView);
  std::set<const SceneObject*> doors;
  for (DoorMain* door : world->Find("Doorways")->GetComponentsInChildren<DoorMain>()) doors.insert(&door->gameObject());
  EXPECT_GE(hostileManager->doors.size(), doors.size() - 2) << "every inside door may be locked";
  for (const auto& door : hostileManager->doors) {
    ASSERT_TRUE(door);
    EXPECT_TRUE(doors.count(door.get())) << door->path();
  }
}

TEST_F(HouseHostiles, EveryPlayerColliderCarriesCheckPointsTheHostilesCanSee) {
  SceneObject& body = PlayerTemplate().gameObject();
  const int32_t swat = hostiles.front()->swatLayer;
  int colliders = 0;
  for (Collider* c : body.GetComponentsInChildren<Collider>()) {
    if (c->isTrigger || (swat & (1 << c->gameObject().layer())) == 0) continue;
    ++colliders;
    auto* points = c->gameObject().GetComponent<CheckPoints>();
    ASSERT_TRUE(points) << c->gameObject().path();
    ASSERT_GE(points->points.size(), 2u);
    for (const auto& p : points->points) EXPECT_TRUE(p && p->transform().IsChildOf(body.transform()));
  }
  EXPECT_GE(colliders, 1);
}

}  // namespace
}  // namespace bl::test
