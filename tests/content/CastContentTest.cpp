// The advanced suspects and the civilians of "SUBURBAN HOUSE" as a client loads them: every
// reference resolves to the person's own parts, the hit zones are where a player's rounds find
// them, the patrols walk the house through its doors, and the mission's lists and counts agree
// with who is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>

#include "ai/AI.h"
#include "ai/AIGun.h"
#include "ai/AIUltimate.h"
#include "app/ClientSession.h"
#include "core/GameManager.h"
#include "hostages/Hostage.h"
#include "hostages/HostageInteraction.h"
#include "hostages/HostileInteraction.h"
#include "hostages/HostageUltimate.h"
#include "hostages/Report.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkTransform.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SightSensor.h"
#include "player/BodyCollider.h"
#include "player/HandleInteraction.h"
#include "player/Player.h"
#include "world/Laptop.h"

namespace bl::test {
namespace {

// Starts a session in the house and steps it three frames before a test looks at anyone. The world
// pointer is borrowed from the session and is good only while the session lives. A failed start
// ends SetUp before the pointer is set.
struct HouseCast : ::testing::Test {
  std::unique_ptr<ClientSession> session;
  World* world = nullptr;

  void SetUp() override {
    SessionOptions options;
    options.scene = "SUBURBAN HOUSE";
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    world = &session->world(1);
    for (int f = 0; f < 3; ++f) session->Step();
  }
  // Collects at most one T from each object and passes over destroyed ones. With activeOnly, an
  // object also has to be active through its parents, so people under a switched-off spot drop
  // out. Without it they are included, which is how the wiring of removed people gets checked too.
  template <class T>
  std::vector<T*> All(bool activeOnly) const {
    std::vector<T*> found;
    for (const auto& o : world->objects())
      if (T* c = o->GetComponent<T>(); c && !o->destroyed() && (!activeOnly || o->activeInHierarchy()))
        found.push_back(c);
    return found;
  }
  bool Clip(const std::string& name) const { return world->GetService<AudioLibrary>()->Find(name) != nullptr; }
  // Makes a player for the sake of its shootableMask and puts it 50 m below the house, out of the
  // way of the rays cast at people. The guard is held until the function returns, so the position
  // is set while it is still in force.
  Player& PlayerTemplate() {
    World::AwakeGuard guard(*world);
    SceneObject* p = world->GetService<TemplateLibrary>()->Create("Player");
    EXPECT_TRUE(p);
    p->transform().SetPosition({0.f, -50.f, 0.f});
    return *p->GetComponent<Player>();
  }
};

// Every person is streamed from the master, and its parts are its own.
void ExpectNetworkedPerson(const SceneObject& self) {
  EXPECT_TRUE(self.GetComponent<net::NetworkView>());
  EXPECT_TRUE(self.GetComponent<net::NetworkTransform>()) << "every client shows the person in the same place";
}

// False for a null part, so one check covers both a reference left empty and one that points into
// another person.
bool Mine(const SceneObject& self, const SceneObject* part) { return part && part->transform().IsChildOf(self.transform()); }

TEST_F(HouseCast, EveryAdvancedSuspectIsWiredToItsOwnGunPartsAndSounds) {
  // Inactive suspects are included, so a taker that the mission's variation removed must be wired
  // as well as the others.
  const auto suspects = All<AIUltimate>(false);
  ASSERT_EQ(suspects.size(), 4u) << "two patrols and two hostage takers";
  for (AIUltimate* ai : suspects) {
    const SceneObject& self = ai->gameObject();
    SCOPED_TRACE(self.path());
    ExpectNetworkedPerson(self);
    EXPECT_TRUE(Mine(self, &ai->anim->gameObject()));
    ASSERT_TRUE(ai->anim->runtimeController());
    EXPECT_EQ(ai->anim->runtimeController()->name(), "AdvancedHostile");
    EXPECT_TRUE(Mine(self, &ai->agent->gameObject()));
    EXPECT_TRUE(Mine(self, &ai->sensor->gameObject()));
    EXPECT_TRUE(Mine(self, ai->bulletPoint.get()));
    EXPECT_TRUE(Mine(self, &ai->gunAudioSource->gameObject()));
    EXPECT_TRUE(ai->holder) << "the dropped gun needs a place";

    // The first gun's record is the one in use (once he is awake: a removed taker never
    // wakes), and it measures from the muzzle.
    ASSERT_FALSE(ai->allGuns.empty());
    ASSERT_TRUE(ai->allGuns[0]);
    const AIGun* first = ai->allGuns[0]->GetComponent<AIGun>();
    ASSERT_TRUE(first);
    // An inactive suspect has not chosen a gun, so the record in the list is compared only for
    // those in play. The checks below use the list's record and hold for both.
    if (self.activeInHierarchy()) EXPECT_EQ(ai->currentGun.get(), first);
    const AIGun& gun = *first;
    EXPECT_EQ(gun.bulletPoint.get(), ai->bulletPoint.get());
    EXPECT_TRUE(Mine(self, gun.muzzleFlash.get()));
    EXPECT_FALSE(gun.muzzleFlash->activeSelf());
    EXPECT_TRUE(Clip(gun.gunAudioClip)) << gun.gunAudioClip;
    EXPECT_GE(gun.maxDamage, gun.minDamage);
    EXPECT_LT(gun.weaponRangeMin, gun.weaponRangeMax);
    EXPECT_GT(gun.magazineSize, 0);
    // He starts with a full magazine.
    EXPECT_EQ(gun.noOfBullets, gun.magazineSize);
    EXPECT_GT(gun.timeBetweenNextShot, 0.f);
    EXPECT_LE(gun.maxDamage, 20.f) << "a burst must not kill a player outright";

    ASSERT_TRUE(ai->hostileInteraction && Mine(self, &ai->hostileInteraction->gameObject()));
    // The interaction must point back at this very suspect, or an arrest would act on someone
    // else.
    EXPECT_EQ(ai->hostileInteraction->ai.get(), ai);
    EXPECT_TRUE(ai->hostileInteraction->netView);
    for (const auto& c : ai->hostileInteraction->radioClips) EXPECT_TRUE(Clip(c)) << c;
    ASSERT_TRUE(ai->report && Mine(self, &ai->report->gameObject()));
    EXPECT_TRUE(ai->report->hostile);
    for (const auto& c : ai->report->hostileKilledClips) EXPECT_TRUE(Clip(c)) << c;

    std::set<std::string> zones;
    for (BodyCollider* body : self.GetComponentsInChildren<BodyCollider>(true)) {
      // The three flags say what kind of person the hit zone belongs to. Just one may be set, and
      // the owner reference that goes with it must name this suspect.
      EXPECT_TRUE(body->hostile2 && !body->hostile && !body->hostage) << body->gameObject().path();
      EXPECT_EQ(body->aIUltimate.get(), ai) << body->gameObject().path();
      zones.insert(body->gameObject().tag());
    }
    // A set drops repeats, so several colliders may share a tag. A zone that is absent or a tag
    // outside these three fails the comparison.
    EXPECT_EQ(zones, (std::set<std::string>{"hDamage", "lDamage", "mDamage"}));
  }
}

TEST_F(HouseCast, EveryCivilianIsWiredToItsOwnArrestVoiceAndHitZones) {
  const auto plain = All<Hostage>(false);
  const auto advanced = All<HostageUltimate>(false);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(advanced.size(), 3u) << "one free, two held";
  // Shared by both kinds of civilian. The owner is compared as a plain Component, since hAi may
  // name a Hostage or a HostageUltimate. It checks each collider as it goes and returns the tags
  // it found, for the caller to compare with the full set.
  auto zonesOf = [](const SceneObject& self, const Component* owner) {
    std::set<std::string> zones;
    for (BodyCollider* body : self.GetComponentsInChildren<BodyCollider>(true)) {
      EXPECT_TRUE(body->hostage && !body->hostile && !body->hostile2) << body->gameObject().path();
      EXPECT_EQ(body->hAi.get(), owner) << body->gameObject().path();
      zones.insert(body->gameObject().tag());
    }
    return zones;
  };
  const std::set<std::string> all{"hDamage", "lDamage", "mDamage"};
  for (Hostage* h : plain) {
    const SceneObject& self = h->gameObject();
    SCOPED_TRACE(self.path());
    ExpectNetworkedPerson(self);
    ASSERT_TRUE(h->anim && h->anim->runtimeController());
    EXPECT_EQ(h->anim->runtimeController()->name(), "Hostage");
    EXPECT_TRUE(Mine(self, &h->audioSource->gameObject()));
    // Asserted first because the loop over the clips would pass without checking anything if the
    // list were empty.
    ASSERT_FALSE(h->hostagePleaseClips.empty());
    for (const auto& c : h->hostagePleaseClips) EXPECT_TRUE(Clip(c)) << c;
    ASSERT_FALSE(h->hostageSurrenderClips.empty());
    for (const auto& c : h->hostageSurrenderClips) EXPECT_TRUE(Clip(c)) << c;
    EXPECT_GT(h->health, 0.f);
    EXPECT_GT(h->checkRadius, 0.f);
    // A mask of 0 matches no layer, so a check made with it would find nobody.
    EXPECT_NE(h->swatLayer, 0) << "a warning needs a player it can see";
    ASSERT_TRUE(h->hostageInteraction && Mine(self, &h->hostageInteraction->gameObject()));
    // The interaction has a separate reference for each kind of civilian: plainHostage here,
    // hostage for the advanced ones below.
    EXPECT_EQ(h->hostageInteraction->plainHostage.get(), h);
    for (const auto& c : h->hostageInteraction->radioClips) EXPECT_TRUE(Clip(c)) << c;
    for (const auto& c : h->hostageInteraction->hostageArrestedClips) EXPECT_TRUE(Clip(c)) << c;
    ASSERT_TRUE(h->report && Mine(self, &h->report->gameObject()));
    EXPECT_TRUE(h->report->hostage);
    for (const auto& c : h->report->hostageKilledClips) EXPECT_TRUE(Clip(c)) << c;
    EXPECT_FALSE(h->report->gameObject().GetComponent<Collider>()->enabled()) << "the report waits for the arrest";
    EXPECT_EQ(zonesOf(self, h), all);
  }
  for (HostageUltimate* h : advanced) {
    const SceneObject& self = h->gameObject();
    SCOPED_TRACE(self.path());
    ExpectNetworkedPerson(self);
    ASSERT_TRUE(h->anim && h->anim->runtimeController());
    EXPECT_EQ(h->anim->runtimeController()->name(), "HostageUltimate");
    ASSERT_TRUE(h->hostageInteraction && Mine(self, &h->hostageInteraction->gameObject()));
    EXPECT_EQ(h->hostageInteraction->hostage.get(), h);
    for (const auto& c : h->hostageInteraction->hostageArrestedClips) EXPECT_TRUE(Clip(c)) << c;
    EXPECT_GT(h->timeAfterConsious, 0.f);
    EXPECT_GT(h->morale, 0.3f) << "she starts able to resist";
    EXPECT_TRUE(h->holder);
    EXPECT_EQ(zonesOf(self, h), all);
  }
}

TEST_F(HouseCast, EachHostageTakerAndItsHostageNameEachOtherAndStandTogether) {
  int takers = 0;
  for (AIUltimate* ai : All<AIUltimate>(false)) {
    if (!ai->holdingHostage) continue;
    ++takers;
    SCOPED_TRACE(ai->gameObject().path());
    EXPECT_EQ(ai->aIUltimateState, AIUltimateState::holdingHostage) << "he waits for a player, holding her";
    EXPECT_FALSE(ai->patrol);
    // The cast gives null both for an empty reference and for a held component of another type, so
    // the assert after it covers the two cases.
    auto* held = dynamic_cast<HostageUltimate*>(ai->hostageUltimate.get());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->beingHeld);
    EXPECT_EQ(held->aI.get(), ai);
    // She stands in front of him, under the same spot, so a removal takes both.
    EXPECT_EQ(held->transform().parent(), ai->transform().parent());
    // The dot product is how far she stands along his facing, and the length is how far away she
    // is at all. In the mission demo he is at (-3.3, -6.2) and she at (-2.8757, -5.7757): 0.4243
    // on each axis, a distance of 0.6. If he faces her squarely the dot is 0.6 too and both limits
    // hold. Beside him it would be 0 and fail.
    const glm::vec3 ahead = held->transform().position() - ai->transform().position();
    EXPECT_GT(glm::dot(ahead, ai->transform().forward()), 0.4f);
    EXPECT_LT(glm::length(ahead), 1.f);
  }
  // Without this count the test would pass with no takers at all, since the loop skips everyone
  // else.
  EXPECT_EQ(takers, 2);
}

TEST_F(HouseCast, ThePatrolsWalkTheirRoutesThroughTheHousesDoors) {
  const NavMesh& nav = NavMesh::Of(*world);
  int patrols = 0;
  for (AIUltimate* ai : All<AIUltimate>(false)) {
    if (!ai->patrol) continue;
    ++patrols;
    SCOPED_TRACE(ai->gameObject().path());
    ASSERT_GE(ai->wayPoints.size(), 2u);
    EXPECT_TRUE(nav.SamplePosition(ai->transform().position(), 0.3f)) << "he starts off the mesh";
    int links = 0;
    for (size_t i = 0; i < ai->wayPoints.size(); ++i) {
      ASSERT_TRUE(ai->wayPoints[i]);
      const glm::vec3 from = ai->wayPoints[i]->transform().position();
      // The modulo closes the route: with three way points, the last one (i = 2) leads to index 0.
      // The leg back to the start is therefore checked like the others.
      const glm::vec3 to = ai->wayPoints[(i + 1) % ai->wayPoints.size()]->transform().position();
      EXPECT_TRUE(nav.SamplePosition(from, 0.1f)) << "way point " << i << " is off the mesh";
      // Reached within 2 m: a way point any nearer to the next would be skipped at once.
      EXPECT_GT(glm::distance(from, to), 2.f) << "way points " << i << " and the next";
      const NavPath path = nav.FindPath(from, to);
      // Only a complete path will do, as a partial one would stop short of the next way point and
      // the corners counted below would not describe the whole leg.
      ASSERT_EQ(path.status, NavPathStatus::Complete) << "from way point " << i;
      // Counts the doors on this leg. A pair of neighbouring corners is a crossing when the first
      // lies within 5 cm of a link's start and the second within 5 cm of the same link's end. A
      // link walked from end to start does not match, so the way back counts only through a link
      // baked in that direction.
      for (const NavOffMeshLink& link : nav.bakedOffMeshLinks())
        for (size_t k = 1; k < path.corners.size(); ++k)
          links += glm::distance(path.corners[k - 1], link.start) < 0.05f &&
                   glm::distance(path.corners[k], link.end) < 0.05f;
    }
    // The route is closed, so a patrol that leaves a room by a door has to come back through one,
    // which makes two crossings the least for a route that uses doors.
    EXPECT_GE(links, 2) << "a patrol goes through doors, which he opens on the way";
  }
  EXPECT_EQ(patrols, 2);
}

TEST_F(HouseCast, ShotsFindTheCiviliansAndTheSuspectsHitZones) {
  Player& player = PlayerTemplate();
  PhysicsWorld& physics = PhysicsWorld::Of(*world);
  // Brings the physics bodies to where the transforms are now, so that the rays meet people where
  // they stand and not at older positions.
  physics.SyncTransforms();
  std::vector<Component*> people;
  // Only active people are gathered, since a removed one has no part in the mission for a round to
  // find.
  for (auto* c : All<AIUltimate>(true)) people.push_back(c);
  for (auto* c : All<Hostage>(true)) people.push_back(c);
  for (auto* c : All<HostageUltimate>(true)) people.push_back(c);
  // Two patrols, two plain civilians and the free advanced one make five, and at least one taker
  // with his hostage makes seven. With both pairs left in there are nine.
  ASSERT_GE(people.size(), 7u);
  for (Component* person : people) {
    const Transform& t = person->transform();
    SCOPED_TRACE(person->gameObject().path());
    struct Case {
      float height;
      const char* zone;
    };
    // Heights above the person's origin in metres, one for each tag: head height first, then the
    // trunk, then the legs.
    for (const Case c : {Case{1.62f, "hDamage"}, Case{1.2f, "mDamage"}, Case{0.5f, "lDamage"}}) {
      // From just behind: the held civilian stands in front of her taker, and a taker's back
      // is near a wall.
      const glm::vec3 from = t.position() - t.forward() * 0.6f + glm::vec3(0.f, c.height, 0.f);
      // The ray is 1 m long and starts 0.6 m behind the person, so it ends 0.4 m in front. That is
      // short of the spot where a held civilian stands, about 0.6 m ahead of her taker. The mask
      // is the player's own, so a zone on a layer the player cannot shoot fails here.
      auto shot = physics.Raycast(from, t.forward(), 1.f, static_cast<LayerMask>(player.shootableMask));
      ASSERT_TRUE(shot) << c.zone;
      EXPECT_EQ(shot->gameObject().tag(), c.zone);
      // Everyone carries the same three tags, so the right tag alone could belong to a neighbour.
      // This ties the hit to the person aimed at.
      EXPECT_TRUE(shot->transform().IsChildOf(t)) << "the round hit " << shot->gameObject().path();
    }
  }
}

TEST_F(HouseCast, TheVariationsKeepTheMissionsCountTrue) {
  auto* manager = GameManager::instance(*world);
  ASSERT_TRUE(manager);
  // The count is the plain suspects left and the objectives: the advanced suspects change no
  // counter, so none of them stands on a spot of the counted list.
  int plainLeft = 0;
  // A removed suspect's spot stays in the list but is switched off, so the active spots give the
  // number left.
  for (const auto& spot : manager->enemies) {
    ASSERT_TRUE(spot);
    EXPECT_TRUE(spot->GetComponentsInChildren<AIUltimate>(true).empty()) << spot->path();
    plainLeft += spot->activeSelf() ? 1 : 0;
  }
  int laptops = 0;  // an objective that counts as well
  // Adds one for each object that has a Laptop, as true converts to 1.
  for (const auto& o : world->objects()) laptops += o->GetComponent<Laptop>() != nullptr;
  // With three spots still active and one laptop, for instance, the counter must read 4.
  EXPECT_EQ(manager->noOfEnemies, plainLeft + laptops);
  // Counts the same suspects a second way, from the components in play, so an active spot without
  // its suspect, or a plain suspect outside the list, shows up.
  EXPECT_EQ(static_cast<int>(All<AI>(true).size()), plainLeft);
  // Each hostage taker's spot holds him and his hostage; the master took out as many as asked.
  int takersLeft = 0;
  for (const auto& spot : manager->hostileHostage) {
    ASSERT_TRUE(spot);
    const auto takers = spot->GetComponentsInChildren<AIUltimate>(true);
    ASSERT_EQ(takers.size(), 1u) << spot->path();
    EXPECT_TRUE(takers[0]->holdingHostage);
    EXPECT_EQ(spot->GetComponentsInChildren<HostageUltimate>(true).size(), 1u);
    takersLeft += spot->activeSelf() ? 1 : 0;
  }
  // The removals count the designer's number down to nothing.
  EXPECT_EQ(manager->noOfEnemiesHostageToDisable, 0);
  // The live field has been counted down to 0 by now, so the number first asked for has to come
  // from the scene file.
  std::ifstream file(std::filesystem::path(bl::GameDataDir()) / "scenes" / "suburban_house.json");
  const nlohmann::json scene = nlohmann::json::parse(file);
  // If the file had no such field, -1 would make the expected count one more than there are spots,
  // which takersLeft cannot reach, so the test fails instead of passing by chance.
  int asked = -1;
  for (const auto& o : scene["objects"])
    if (o["name"] == "GameManager")
      for (const auto& c : o["components"])
        if (c["type"] == "GameManager") asked = c["fields"]["noOfEnemiesHostageToDisable"].get<int>();
  // With two spots and one removal asked for, one spot must still be active.
  EXPECT_EQ(takersLeft, static_cast<int>(manager->hostileHostage.size()) - asked);
  EXPECT_GE(takersLeft, 1) << "at least one hostage taker in every mission";
}

}  // namespace
}  // namespace bl::test
