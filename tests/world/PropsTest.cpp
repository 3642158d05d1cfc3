// The level's small props on one client: the trip wire's blast and its four-collider buffer,
// the cut wire, the bomb's fuse and blast, the keyed door's prompt and the automatic door.
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Label.h"
#include "world/C4.h"
#include "world/Door.h"
#include "world/OpenCloseDoor.h"
#include "world/PropRig.h"
#include "world/Wire.h"

namespace bl::test {
namespace {

// Builds each prop by hand in a one-client PropRig world, then moves players or bodies about and
// reads health, sounds and flags. MakeWire, MakeBomb and KeyDoor set the references that a prop
// works through. The trigger tests depend on order: they step once with everybody outside, move
// someone in and step again, so that the prop sees an entry.
constexpr glm::vec3 kWireAt{0.f, 0.f, 0.f};
// Beyond the reach of the triggers and blasts here, and so is its mirror image at -20.
constexpr glm::vec3 kAway{0.f, 0.f, 20.f};

// A wire across the x axis at the origin, its trigger a capsule 1 m long.
Wire& MakeWire(PropRig& rig, int32_t mask) {
  SceneObject& o = rig.Networked("Wire", 600, kWireAt);
  // The guard spans the whole setup, so the wire's references are in place before its components
  // awake.
  World::AwakeGuard guard(*rig.world);
  auto& wire = o.AddComponent<Wire>();
  wire.pv = o.GetComponent<net::NetworkView>();
  wire.audioSource = &o.AddComponent<AudioSource>();
  wire.audioSource->playOnAwake = false;
  wire.clip = "Explosion";
  wire.cutAudioClip = "WireCut";
  wire.meshRenderer = &o.AddComponent<MeshRenderer>();
  auto& trigger = o.AddComponent<CapsuleCollider>();
  trigger.isTrigger = true;
  // Direction 0 lays the capsule along x. The trigger then spans x from -0.5 to 0.5 and y from 0.1
  // to 0.3.
  trigger.direction = 0;
  trigger.radius = 0.1f;
  trigger.height = 1.f;
  trigger.center = {0.f, 0.2f, 0.f};
  wire.capsuleCollider = &trigger;
  // Chooses whom the blast hurts, not who trips the wire: with a mask of 0 it still goes off.
  wire.playerMask = mask;
  return wire;
}

TEST(Wire, PlayersNearATrippedWireTakeItsDamageAndThoseFartherOffDoNot) {
  PropRig rig;
  MakeWire(rig, PropRig::kPlayerMask);
  Player& walker = rig.AddPlayer(kAway);
  // With a body radius of 0.35 this player reaches in to x = 1.15, clear of the trigger's end at
  // 0.5, so the damage comes from the blast and not from touching the wire.
  Player& near = rig.AddPlayer({1.5f, 0.f, 0.f});
  Player& far = rig.AddPlayer({3.5f, 0.f, 0.f});
  rig.Step();
  rig.MoveTo(walker.gameObject(), kWireAt);
  rig.Step();
  EXPECT_EQ(rig.Sounds("Explosion"), 1);
  // Each blast takes 40: 100 to 60 here, and 60 to 20 on the second trip.
  EXPECT_EQ(walker.health, 60);
  EXPECT_EQ(near.health, 60);
  EXPECT_EQ(far.health, 100);

  // It stays armed: the next walk through sets it off again.
  rig.MoveTo(walker.gameObject(), kAway);
  // This step lets the trigger see the walker leave; without it, the move back would not be a new
  // entry.
  rig.Step();
  rig.MoveTo(walker.gameObject(), kWireAt);
  rig.Step();
  EXPECT_EQ(rig.Sounds("Explosion"), 2);
  EXPECT_EQ(walker.health, 20);
  EXPECT_EQ(near.health, 20);
}

TEST(Wire, TheBlastFindsFourCollidersSoAFifthPlayerInRangeIsSpared) {
  PropRig rig;
  MakeWire(rig, PropRig::kPlayerMask);
  std::vector<Player*> players;
  // They stand at x = -1, -0.5, 0, 0.5 and 1, one metre from the wire: too far to touch it, yet at
  // most 1.41 m from its middle, closer than the 1.5 m that was hurt in the test above.
  for (int i = 0; i < 5; ++i) players.push_back(&rig.AddPlayer({-1.f + 0.5f * static_cast<float>(i), 0.f, 1.f}));
  Player& walker = *players[0];
  rig.MoveTo(walker.gameObject(), kAway);
  rig.Step();
  rig.MoveTo(walker.gameObject(), kWireAt);
  rig.Step();
  // The query lists colliders in creation order, so the last one made is the one left out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(players[static_cast<size_t>(i)]->health, 60) << i;
  EXPECT_EQ(players[4]->health, 100);
}

TEST(Wire, WithoutAPlayerMaskItSoundsAndHarmsNobody) {
  PropRig rig;
  MakeWire(rig, 0);
  Player& walker = rig.AddPlayer(kAway);
  rig.Step();
  rig.MoveTo(walker.gameObject(), kWireAt);
  rig.Step();
  EXPECT_EQ(rig.Sounds("Explosion"), 1);
  EXPECT_EQ(walker.health, 100);
}

TEST(Wire, OnlyPlayersAndDoorLeavesTripIt) {
  PropRig rig;
  MakeWire(rig, PropRig::kPlayerMask);
  // Never touches the wire; the health lost here shows that the leaf set off a real blast and not
  // just a sound.
  Player& bystander = rig.AddPlayer({1.f, 0.f, 0.f});
  // Moving bodies, so that the trigger notices them.
  auto body = [&](std::string name, std::string tag) -> SceneObject& {
    World::AwakeGuard guard(*rig.world);
    SceneObject& o = rig.world->CreateObject(std::move(name));
    o.SetTag(tag);
    o.transform().SetPosition(kAway);
    o.AddComponent<BoxCollider>().size = {0.2f, 0.2f, 0.2f};
    auto& rb = o.AddComponent<Rigidbody>();
    // Kinematic and without gravity, the bodies stay exactly where MoveTo puts them.
    rb.isKinematic = true;
    rb.useGravity = false;
    return o;
  };
  SceneObject& hostile = body("Hostile", "enemy");
  SceneObject& leaf = body("Leaf", "door");
  rig.Step();
  rig.MoveTo(hostile, {0.f, 0.2f, 0.f});
  rig.Step();
  EXPECT_EQ(rig.Sounds("Explosion"), 0);
  // The hostile is still inside the trigger, so the one explosion must come from the leaf's entry.
  // The 0.2 m offset sets the two boxes side by side.
  rig.MoveTo(leaf, {0.2f, 0.2f, 0.f});
  rig.Step();
  EXPECT_EQ(rig.Sounds("Explosion"), 1);
  EXPECT_EQ(bystander.health, 60);
}

TEST(Wire, ACutWireHidesItselfAndNeverTripsAgain) {
  PropRig rig;
  Wire& wire = MakeWire(rig, PropRig::kPlayerMask);
  Player& walker = rig.AddPlayer(kAway);
  rig.Step();
  // 901 is the view id that the rig gives its first player.
  wire.BaseInteract(901);
  rig.Step();
  EXPECT_EQ(rig.Sounds("WireCut"), 1);
  EXPECT_FALSE(wire.meshRenderer->enabled());
  EXPECT_FALSE(wire.canInteract);
  rig.MoveTo(walker.gameObject(), kWireAt);
  rig.Step();
  EXPECT_EQ(rig.Sounds("Explosion"), 0);
  EXPECT_EQ(walker.health, 100);
}

// A bomb at the origin with a blast radius of 5 m.
C4& MakeBomb(PropRig& rig, float timeToExplode) {
  SceneObject& o = rig.Networked("Bomb", 610, {});
  World::AwakeGuard guard(*rig.world);
  auto& bomb = o.AddComponent<C4>();
  bomb.pv = o.GetComponent<net::NetworkView>();
  bomb.audioSource = &o.AddComponent<AudioSource>();
  bomb.audioSource->clip = "BombTick";
  bomb.audioSource->loop = true;
  bomb.audioSource->playOnAwake = false;
  // Differs from the distance expected after the blast, so the test can tell that the bomb changed
  // it.
  bomb.audioSource->maxDistance = 15.f;
  bomb.clip = "BombBlast";
  bomb.volume = 0.8f;
  bomb.timeToExplode = timeToExplode;
  bomb.radius = 5.f;
  bomb.playerMask = PropRig::kPlayerMask;
  return bomb;
}

TEST(C4, ABombWithNoFuseGoesOffOnTheFirstFrameAndKillsOnlyThePlayersInItsRadius) {
  PropRig rig;
  Player& inside = rig.AddPlayer({3.f, 0.f, 0.f});
  Player& outside = rig.AddPlayer({8.f, 0.f, 0.f});
  C4& bomb = MakeBomb(rig, 0.f);
  rig.Step();
  EXPECT_EQ(rig.Sounds("BombBlast"), 1);
  EXPECT_FALSE(inside.isAlive);
  EXPECT_EQ(outside.health, 100);
  // The ticking clip is cleared when the bomb goes off; the blast is logged under its own clip
  // name.
  EXPECT_TRUE(bomb.audioSource->clip.empty());
  EXPECT_FLOAT_EQ(bomb.audioSource->maxDistance, C4::kBlastHeard);
  EXPECT_FALSE(bomb.canInteract);
  rig.Step(60);
  EXPECT_EQ(rig.Sounds("BombBlast"), 1) << "it goes off once";
}

TEST(C4, ADefusedBombIsGoneAndNeverGoesOff) {
  PropRig rig;
  Player& player = rig.AddPlayer({1.f, 0.f, 0.f});
  C4& bomb = MakeBomb(rig, 1.f);
  // At 60 frames a second this is half of the 1 s fuse, so the bomb is still ticking. The 90
  // frames after defusing run to 2 s, well past the moment it would have gone off.
  rig.Step(30);
  EXPECT_TRUE(bomb.audioSource->isPlaying()) << "it ticks";
  bomb.BaseInteract(901);
  rig.Step(90);
  EXPECT_EQ(rig.world->Find("Bomb"), nullptr);
  EXPECT_EQ(rig.Sounds("BombBlast"), 0);
  EXPECT_EQ(player.health, 100);
}

// The keyed door: a hinge at the origin, its trigger a box round the doorway.
struct KeyDoor {
  explicit KeyDoor(PropRig& rig) {
    World::AwakeGuard guard(*rig.world);
    SceneObject& o = rig.world->CreateObject("KeyDoor");
    // A closed angle other than zero shows that the door turns relative to how it was placed: 30 +
    // 90 gives the 120 expected once open.
    o.transform().SetEulerAngles({0.f, 30.f, 0.f});
    auto& box = o.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {3.f, 2.f, 3.f};
    box.center = {0.f, 1.f, 0.f};
    door = &o.AddComponent<Door>();
    door->txt = &rig.world->CreateObject("Prompt").AddComponent<Label>();
  }
  float Yaw() const { return door->gameObject().transform().eulerAngles().y; }
  Door* door = nullptr;
};

TEST(Door, EOnlyWorksInsideTheTriggerAndLeavingBlanksThePrompt) {
  PropRig rig;
  KeyDoor key(rig);
  Player& p = rig.AddPlayer(kAway);
  Input& input = Input::Of(*rig.world);
  // The key is held for one step only, so each call is a single press.
  auto pressE = [&] {
    input.PressKey(KeyCode::E);
    rig.Step();
    input.ReleaseKey(KeyCode::E);
  };
  rig.Step();
  pressE();
  rig.Step(60);
  EXPECT_FALSE(key.door->open);
  EXPECT_NEAR(key.Yaw(), 30.f, 1e-3f);
  // The prompt is still untouched here; after someone leaves, it holds a single space instead.
  EXPECT_EQ(key.door->txt->text, "");

  rig.MoveTo(p.gameObject(), {0.f, 0.f, 1.f});
  rig.Step();
  EXPECT_TRUE(key.door->trig);
  EXPECT_EQ(key.door->txt->text, "Open E");
  pressE();
  EXPECT_TRUE(key.door->open);
  EXPECT_EQ(key.door->txt->text, "Close E");
  // The door eases towards its angle, so it gets many frames and a half-degree tolerance.
  rig.Step(300);
  EXPECT_NEAR(key.Yaw(), 120.f, 0.5f) << "eased round to the open angle";

  rig.MoveTo(p.gameObject(), kAway);
  rig.Step();
  EXPECT_FALSE(key.door->trig);
  EXPECT_EQ(key.door->txt->text, " ");
  pressE();
  EXPECT_TRUE(key.door->open) << "E outside the trigger does nothing";
}

TEST(OpenCloseDoor, StaysOpenWhileEitherOfTwoPlayersIsInside) {
  PropRig rig;
  SceneObject& o = rig.world->CreateObject("AutoDoor");
  // Declared outside the block, because the guard must end before the first step while the
  // animator is still read afterwards.
  Animator* animator = nullptr;
  {
    World::AwakeGuard guard(*rig.world);
    auto& box = o.AddComponent<BoxCollider>();
    box.isTrigger = true;
    // Reaches from z = -2 to 2, so both players fit inside at z = 1 and z = -1 without
    // overlapping.
    box.size = {2.f, 2.f, 4.f};
    box.center = {0.f, 1.f, 0.f};
    animator = &o.AddComponent<Animator>();
    animator->controller = "AutoDoor";
    auto& aud = o.AddComponent<AudioSource>();
    aud.playOnAwake = false;
    auto& door = o.AddComponent<OpenCloseDoor>();
    door.aud = &aud;
    door.audClips = {"AutoDoorOpen", "AutoDoorClose"};
  }
  Player& a = rig.AddPlayer(kAway);
  Player& b = rig.AddPlayer(-kAway);
  rig.Step();

  rig.MoveTo(a.gameObject(), {0.f, 0.f, 1.f});
  rig.Step();
  EXPECT_TRUE(animator->GetBool("open"));
  rig.MoveTo(b.gameObject(), {0.f, 0.f, -1.f});
  rig.Step();
  rig.MoveTo(a.gameObject(), kAway);
  rig.Step();
  EXPECT_TRUE(animator->GetBool("open")) << "one of two left";
  rig.MoveTo(b.gameObject(), -kAway);
  rig.Step();
  EXPECT_FALSE(animator->GetBool("open"));
  // One sound each way: the second player's entry and the first one's exit play nothing.
  EXPECT_EQ(rig.Sounds("AutoDoorOpen"), 1);
  EXPECT_EQ(rig.Sounds("AutoDoorClose"), 1);
}

}  // namespace
}  // namespace bl::test
