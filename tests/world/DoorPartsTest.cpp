// What a door offers: the prompts and availability of its kick, handle, edge and charge by
// the door's state, an under-door camera blocking them, the charge count and the charge's
// side, and the blast.
#include <gtest/gtest.h>

#include "platform/audio/AudioSource.h"
#include "platform/physics/SphereCollider.h"
#include "world/C2.h"
#include "world/DoorRig.h"

namespace bl::test {
namespace {

// What a part should offer. An empty prompt means the text is not compared, as for a charge that
// is unavailable.
struct Offer {
  bool available;
  std::string prompt;
};
void ExpectOffer(const Interactable& part, const Offer& offer, const char* name) {
  EXPECT_EQ(part.canInteract, offer.available) << name;
  if (!offer.prompt.empty()) {
    EXPECT_EQ(part.interactionMessage, offer.prompt) << name;
  }
}

// A door state, the steps that bring a fresh rig into it, and what the kick, handle, edge and
// charge should then offer.
struct StateCase {
  const char* state;
  std::function<void(DoorRig&)> reach;
  Offer kick, open, peek, charge;
};

TEST(DoorParts, EachPartIsOfferedAndNamedByTheDoorsState) {
  const StateCase cases[] = {
      {"closed", [](DoorRig&) {}, {true, "KICK"}, {true, "OPEN"}, {true, "PEEK"}, {true, "HOLD: PLACE C2"}},
      {"half open",
       [](DoorRig& r) {
         r.door->PeekInteractDoor(DoorRig::kFrontView);
         // Past the peek's 0.4 s delay and 0.3 s turn, since the state flags change only when the
         // swing ends.
         r.StepFor(0.8f);
       },
       {false, "KICK"}, {true, "OPEN"}, {true, "CLOSE"}, {false, ""}},
      {"open",
       [](DoorRig& r) {
         r.door->OpenInteractDoor(DoorRig::kFrontView);
         r.StepFor(1.3f);
       },
       {false, "KICK"}, {true, "CLOSE"}, {false, "CLOSE"}, {false, ""}},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.state);
    DoorRig rig;
    // With a charge in hand, its refusal in the half-open and open cases can come only from the
    // door's state and not from an empty count.
    rig.manager->noOfCharges = 1;
    rig.Step();
    c.reach(rig);
    // The parts get one more frame to refresh their offers after the door has come to rest.
    rig.Step();
    ExpectOffer(rig.Part<DoorKick>("Leaf/Kick"), c.kick, "kick");
    ExpectOffer(rig.Part<DoorOpen>("Leaf/Open"), c.open, "open");
    ExpectOffer(rig.Part<DoorPeek>("Leaf/Peek"), c.peek, "peek");
    ExpectOffer(rig.Part<Charge>("Leaf/ChargePart"), c.charge, "charge");
  }
}

TEST(DoorParts, APlacedCameraTakesEveryPartAwayAndTheHandleWithoutACameraStays) {
  DoorRig rig;
  rig.manager->noOfCharges = 1;
  // One camera is shared by the parts, so a single flag blocks or frees them together. The handle
  // is left without it at first, to show that it stays available.
  auto& camera = rig.Find("Leaf").AddComponent<FakeUnderDoorCamera>();
  rig.Part<DoorKick>("Leaf/Kick").udc = &camera;
  rig.Part<DoorPeek>("Leaf/Peek").udc = &camera;
  rig.Part<Charge>("Leaf/ChargePart").udc = &camera;
  camera.placed = true;
  rig.Step(2);
  EXPECT_FALSE(rig.Part<DoorKick>("Leaf/Kick").canInteract);
  EXPECT_FALSE(rig.Part<DoorPeek>("Leaf/Peek").canInteract);
  EXPECT_FALSE(rig.Part<Charge>("Leaf/ChargePart").canInteract);
  // The handle tests the camera only when it names one.
  auto& open = rig.Part<DoorOpen>("Leaf/Open");
  EXPECT_TRUE(open.canInteract);
  open.udc = &camera;
  rig.Step();
  EXPECT_FALSE(open.canInteract);
  camera.placed = false;
  rig.Step();
  // Clearing the flag must bring all four back, so the block follows the camera's current state
  // and is not kept once set. The handle still names the camera here.
  for (std::string_view part : {"Leaf/Kick", "Leaf/Open", "Leaf/Peek", "Leaf/ChargePart"})
    EXPECT_TRUE(rig.Find(part).GetComponent<Interactable>()->canInteract) << part;
}

TEST(DoorParts, AChargeNeedsOneLeftIsCountedOnThePlacersClientAndIsNeverOfferedAgain) {
  DoorRig rig;
  auto& charge = rig.Part<Charge>("Leaf/ChargePart");
  rig.manager->noOfCharges = 0;
  rig.Step();
  EXPECT_FALSE(charge.canInteract) << "no charge left, even on a closed door";
  // Two charges, so that one remains after placing. The later refusal then comes from the placed
  // charge and not from a count of zero.
  rig.manager->noOfCharges = 2;
  rig.Step();
  ASSERT_TRUE(charge.canInteract);
  // The count, the placed flag and the offer are checked with no step in between, so they must
  // change within this call.
  charge.BaseHoldInteract(DoorRig::kFrontView);
  EXPECT_EQ(rig.manager->noOfCharges, 1);
  EXPECT_TRUE(charge.c2Placed);
  EXPECT_FALSE(charge.canInteract);
  rig.Step(3);
  EXPECT_FALSE(charge.canInteract) << "a placed charge's prompt never returns";
}

TEST(DoorParts, TheChargeShowsOnThePlacersSideOfTheDoor) {
  for (bool positive : {false, true}) {
    SCOPED_TRACE(positive ? "placed from the positive side" : "placed from the negative side");
    DoorRig rig;
    rig.manager->noOfCharges = 1;
    rig.Step();
    // The placer's view id decides the side: Back stands at z = 1 and shows C2Positive, Front at z
    // = -1 shows C2Negative.
    rig.Part<Charge>("Leaf/ChargePart").BaseHoldInteract(positive ? DoorRig::kBackView : DoorRig::kFrontView);
    EXPECT_EQ(rig.Find("Leaf/C2Positive").activeSelf(), positive);
    EXPECT_EQ(rig.Find("Leaf/C2Negative").activeSelf(), !positive);
  }
}

TEST(DoorParts, AChargeWithoutAViewPlacesNothingButIsStillCounted) {
  DoorRig rig;
  rig.manager->noOfCharges = 1;
  auto& charge = rig.Part<Charge>("Leaf/ChargePart");
  // Without its view the charge cannot announce the placement, yet the count is still taken: 1
  // becomes 0 while neither the flag nor the model changes.
  charge.pv = nullptr;
  rig.Step();
  charge.BaseHoldInteract(DoorRig::kFrontView);
  EXPECT_EQ(rig.manager->noOfCharges, 0);
  EXPECT_FALSE(charge.c2Placed);
  EXPECT_FALSE(rig.Find("Leaf/C2Negative").activeSelf());
}

TEST(DoorParts, TheKickSoundsOnTheKickersClientAsTheFootLandsAndTheLeafFollows) {
  DoorRig rig;
  rig.Step();
  rig.Part<DoorKick>("Leaf/Kick").BaseInteract(DoorRig::kFrontView);
  // Rounded up to 23 frames, just short of 0.4 s. The next wait adds three, reaching about 0.43 s:
  // late enough for the foot to land, but before the leaf's own 0.45 s delay, so the yaw is still
  // 0.
  rig.StepFor(0.38f);
  EXPECT_EQ(rig.Sounds("DoorKick"), 0);
  rig.StepFor(0.04f);
  EXPECT_EQ(rig.Sounds("DoorKick"), 1);
  EXPECT_EQ(rig.Yaw(), 0.f);
  // Brings the total to about 0.78 s, past the end of the swing at 0.45 + 0.25 = 0.7 s.
  rig.StepFor(0.35f);
  EXPECT_EQ(rig.RestState(), "open");
}

// Someone standing near the door, found by the charge's sensors.
FakePlainHostile& HostileNear(DoorRig& rig, std::string name, AiState state, glm::vec3 position) {
  SceneObject& o = rig.world->CreateObject(std::move(name));
  o.transform().SetPosition(position);
  o.SetLayer(rig.world->layers().NameToLayer("Hostile"));
  // The charge finds people by their colliders, so the hostile component alone would go unnoticed.
  o.AddComponent<SphereCollider>().radius = 0.3f;
  auto& h = o.AddComponent<FakePlainHostile>();
  h.state = state;
  return h;
}

// Idle and Shooting should be stunned. Surrendered, Arrested and Flashed stand just as near and
// are spared for their state, while FarAway is idle and spared only for its distance.
TEST(DoorParts, TheBlastTakesTheDoorAndStunsOnlyPlainHostilesThatCanStillBeStunned) {
  DoorRig rig;
  rig.manager->noOfCharges = 1;
  FakePlainHostile& idle = HostileNear(rig, "Idle", AiState::idle, {0.5f, 1.f, 2.f});
  FakePlainHostile& shooting = HostileNear(rig, "Shooting", AiState::shoot, {-1.f, 1.f, 1.5f});
  FakePlainHostile& surrendered = HostileNear(rig, "Surrendered", AiState::surrender, {1.f, 1.f, 1.f});
  FakePlainHostile& arrested = HostileNear(rig, "Arrested", AiState::arrested, {0.f, 1.f, 2.5f});
  FakePlainHostile& flashed = HostileNear(rig, "Flashed", AiState::flashed, {-0.5f, 1.f, 2.f});
  FakePlainHostile& far = HostileNear(rig, "FarAway", AiState::idle, {0.f, 1.f, 20.f});
  rig.Step();
  rig.Part<Charge>("Leaf/ChargePart").BaseHoldInteract(DoorRig::kFrontView);
  // These references are taken before the blast because the charge then moves from the leaf to the
  // door's root, and its old path no longer leads to it.
  SceneObject& placed = rig.Find("Leaf/C2Negative");
  auto& c2 = *placed.GetComponent<C2>();
  auto* ticking = placed.GetComponent<AudioSource>();
  // This wait and the next bracket the explosion: 0.05 s before it the charge still ticks and
  // nobody is stunned, 0.05 s after it the effects are in place.
  rig.StepFor(c2.timeToExplode - 0.05f);
  EXPECT_TRUE(ticking->isPlaying());
  EXPECT_TRUE(idle.flashes.empty());
  rig.StepFor(0.1f);
  // The list holds exactly one entry, so this checks both the duration of 8 and that the stun came
  // once.
  EXPECT_EQ(idle.flashes, std::vector<int32_t>{8});
  EXPECT_EQ(shooting.flashes, std::vector<int32_t>{8});
  for (FakePlainHostile* spared : {&surrendered, &arrested, &flashed, &far})
    EXPECT_TRUE(spared->flashes.empty()) << spared->gameObject().name();
  EXPECT_TRUE(ticking->clip.empty());
  EXPECT_EQ(rig.Sounds("C2Blast"), 1);
  EXPECT_EQ(rig.door->door.get(), nullptr) << "the leaf is gone";
  EXPECT_EQ(placed.parent(), &rig.door->gameObject()) << "the charge outlives the leaf under its holder";
  EXPECT_FALSE(placed.transform().Find("Model")->gameObject().activeSelf());
  EXPECT_TRUE(placed.transform().Find("Effect")->gameObject().activeSelf());
  rig.StepFor(1.f);
  EXPECT_EQ(idle.flashes.size(), 1u) << "one blast";
  // With the 1 s above and the 0.05 s left over from the blast, this makes about 3.15 s, just past
  // the charge's 3 s of remaining life.
  rig.StepFor(2.1f);
  // Searched directly under the root, where the blast put the charge; looking under the leaf would
  // find nothing even if the charge were still there.
  EXPECT_EQ(rig.door->gameObject().transform().Find("C2Negative"), nullptr) << "the charge goes 3 s later";
}

}  // namespace
}  // namespace bl::test
