// Morale, shouts and gunshots, the stun, surrender, arrest, damage, death and the counts.
#include <gtest/gtest.h>

#include "ai/Cover.h"
#include "ai/GiveCoverPosition.h"
#include "ai/HostileRig.h"

namespace bl::test {
namespace {

// A player's shout or gunshot volume, or a cover trigger, touching the hostile.
Collider& Volume(World& w, std::string_view tag) {
  // The tag decides how the hostile reacts. Tests pass the returned collider straight to
  // OnTriggerEnter, so nothing depends on the physics finding an overlap.
  SceneObject& o = w.CreateObject(std::string(tag));
  o.SetTag(std::string(tag));
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  return box;
}

// A hostile waiting in cover, with a limit far longer than the 9 seconds that the longest test
// runs, so it never leaves cover by time alone. The members are initialised in order after the
// base, so the world exists before the hostile and the two volumes are created in it.
struct SurrenderRig : HostileRig {
  AI& ai = Hostile([](AI& a) {
    a.aiState = a.currentAIState = AiState::cover;
    a.TimeAfterLeaveCover = 1000.f;
    // A single clip leaves the choice of death sound no room to vary, so a test can count it by
    // name.
    a.deadClips = {"AK47Shot"};
    a.audioSource = a.gunAudioSource;
  });
  Collider& shout = Volume(*world, tags::kWarnAudioCollider);
  Collider& gunshot = Volume(*world, tags::kAudioCollider);
  // A player in plain view: seen and exposed.
  SceneObject& Exposed() {
    // The frame is needed because the hostile works out who sees it and whom it sees while
    // stepping. A shout sent before that would still count as unexposed.
    SceneObject& t = AddTarget(*world, {0.f, 1.f, 6.f});
    Step();
    return t;
  }
};

// ---- morale ----

TEST(HostileMorale, AShoutSurrendersAtOrBelowAQuarterAndReadsMoraleEvenUnexposed) {
  // On paper 1 - 5 * 0.15 is exactly 0.25, which would surrender. Subtracting step by step in
  // float rounds to slightly above 0.25, so even five of the largest drops do not break it. The
  // loop repeats those roundings, which a single multiplication might not.
  float fiveLargestDrops = 1.f;
  for (int i = 0; i < 5; ++i) fiveLargestDrops -= 0.15f;
  struct Case {
    float morale;
    bool surrenders;
  };
  for (const Case c : {Case{fiveLargestDrops, false}, Case{0.2500001f, false}, Case{0.25f, true}, Case{0.1f, true}}) {
    SCOPED_TRACE(c.morale);
    SurrenderRig rig;
    rig.ai.morale = c.morale;
    // With no player in the world this frame leaves the hostile unexposed. The shout then takes
    // nothing off, so the exact comparison of morale below holds, but it still tests the value
    // against a quarter.
    rig.Step();
    rig.ai.OnTriggerEnter(rig.shout);
    EXPECT_EQ(rig.ai.morale, c.morale) << "not exposed: no drop";
    EXPECT_EQ(rig.ai.aiState == AiState::surrender, c.surrenders);
  }
}

// Each shout takes off between 0.075 and 0.15, so five leave between 0.25 and 0.625. The small
// tolerance covers the rounding of the subtraction, not a wider draw.
TEST(HostileMorale, AnExposedShoutLowersMoraleByADrawBetweenTheBounds) {
  SurrenderRig rig;
  rig.Exposed();
  for (int i = 0; i < 5; ++i) {
    const float before = rig.ai.morale;
    rig.ai.OnTriggerEnter(rig.shout);
    EXPECT_GE(before - rig.ai.morale, 0.075f - 1e-6f);
    EXPECT_LE(before - rig.ai.morale, 0.15f + 1e-6f);
  }
  // Five drops never reach a quarter.
  EXPECT_NE(rig.ai.aiState, AiState::surrender);
}

TEST(HostileMorale, AGunshotNeverSurrendersButTheNextShoutDoesUnexposed) {
  SurrenderRig rig;
  SceneObject& player = rig.Exposed();
  // Even the smallest drop takes 0.3 to 0.225, below a quarter. A shout would make it surrender
  // there, whereas the gunshot only lowers morale and makes it shoot.
  rig.ai.morale = 0.3f;
  rig.ai.OnTriggerEnter(rig.gunshot);
  EXPECT_LE(rig.ai.morale, 0.225f + 1e-6f);
  EXPECT_EQ(rig.ai.aiState, AiState::shoot) << "exposed and seeing someone";
  // Hiding the player and stepping a frame takes the exposure away, which the assertion confirms.
  // The last shout therefore lowers nothing and surrenders it purely on the morale that the
  // gunshot left behind.
  player.SetActive(false);
  rig.Step();
  ASSERT_FALSE(rig.ai.IsTargeted());
  rig.ai.OnTriggerEnter(rig.shout);
  EXPECT_EQ(rig.ai.aiState, AiState::surrender);
}

// Morale has to stay at exactly 1, which shows that the gunshot was dropped before any draw was
// made and not merely kept from changing the state.
TEST(HostileMorale, AGunshotIsIgnoredWhenUnexposedOrOutOfTheFight) {
  struct Case {
    AiState state;
    bool exposed;
  };
  for (const Case c : {Case{AiState::cover, false}, Case{AiState::flashed, true}, Case{AiState::surrender, true},
                       Case{AiState::arrested, true}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    SurrenderRig rig;
    rig.ai.aiState = rig.ai.currentAIState = c.state;
    if (c.exposed) rig.Exposed();
    rig.ai.OnTriggerEnter(rig.gunshot);
    EXPECT_EQ(rig.ai.morale, 1.f);
    EXPECT_EQ(rig.ai.aiState, c.state);
  }
}

// ---- the stun ----

TEST(HostileStun, AChargeStunsForItsTimeAndItComesOutFightingAndDiscovered) {
  // The stun is bracketed: still flashed 7.5 seconds after the hit, out of it by 8.1. It comes out
  // in shoot with seenInCover set, so it does not go back to waiting unseen in cover.
  SurrenderRig rig;
  rig.ai.FlashedStateRPC(8);
  rig.Step();
  EXPECT_EQ(rig.ai.currentAIState, AiState::flashed);
  EXPECT_TRUE(rig.ai.anim->GetBool("flashed"));
  EXPECT_TRUE(rig.ai.agent->isStopped);
  // Gunshots are ignored, hits count but bring no return fire.
  rig.Exposed();
  rig.ai.OnTriggerEnter(rig.gunshot);
  rig.ai.TakeDamageRPC(10.f);
  EXPECT_EQ(rig.ai.health, 90.f);
  rig.StepFor(7.5f);
  EXPECT_EQ(rig.ai.aiState, AiState::flashed);
  rig.StepFor(0.6f);
  EXPECT_EQ(rig.ai.aiState, AiState::shoot);
  EXPECT_TRUE(rig.ai.seenInCover);
  EXPECT_FALSE(rig.ai.anim->GetBool("flashed"));
}

// Morale is still 1, far above a quarter, so it is the stun itself that makes the shout work.
// Waiting 9 seconds runs past the end of the stun, which must not pull the hostile back to shoot.
TEST(HostileStun, AStunnedHostileSurrendersToAnyShoutAndItsTimerLeavesItSo) {
  SurrenderRig rig;
  rig.ai.FlashedStateRPC(8);
  rig.Step();
  rig.ai.OnTriggerEnter(rig.shout);
  EXPECT_EQ(rig.ai.aiState, AiState::surrender);
  EXPECT_EQ(rig.ai.morale, 1.f) << "not exposed";
  rig.StepFor(9.f);
  EXPECT_EQ(rig.ai.aiState, AiState::surrender);
  EXPECT_TRUE(rig.ai.anim->GetBool("surrender"));
  EXPECT_TRUE(rig.ai.pickUpGun->canInteract);
}

// ---- damage ----

TEST(HostileDamage, AHitFromOutOfSightMakesItReturnFireAndOneInSightChangesNothing) {
  {
    // With no one in sight, the hit alone sets seenInCover and hasTarget and sends it to shoot,
    // although the cover clip has not reported it in cover.
    SurrenderRig rig;
    rig.ai.TakeDamageRPC(10.f);
    EXPECT_EQ(rig.ai.aiState, AiState::shoot);
    EXPECT_TRUE(rig.ai.seenInCover);
    EXPECT_TRUE(rig.ai.hasTarget);
  }
  {
    SurrenderRig rig;
    rig.Exposed();
    // Put back to cover after the sighting frame, so the check starts from a known state whatever
    // that frame did. The false hasTarget then shows that the return fire was never started.
    rig.ai.aiState = rig.ai.currentAIState = AiState::cover;
    rig.ai.TakeDamageRPC(10.f);
    EXPECT_EQ(rig.ai.aiState, AiState::cover);
    EXPECT_FALSE(rig.ai.hasTarget);
    EXPECT_EQ(rig.ai.health, 90.f);
  }
}

// 60 and 40 add up to exactly the 100 it starts with, so reaching zero is enough to kill. The
// third hit must stop at the isAlive check, or the death would be counted twice.
TEST(HostileDamage, DamageOfExactlyTheHealthLeftKillsAndLaterDamageIsIgnored) {
  SurrenderRig rig;
  rig.ai.TakeDamageRPC(60.f);
  EXPECT_TRUE(rig.ai.isAlive);
  rig.ai.TakeDamageRPC(40.f);
  EXPECT_FALSE(rig.ai.isAlive);
  EXPECT_EQ(rig.ai.health, 0.f);
  rig.ai.TakeDamageRPC(40.f);
  EXPECT_EQ(rig.ai.health, 0.f);
  EXPECT_EQ(rig.manager->hostilesKilled, 1);
}

TEST(HostileDamage, DeathCountsByWhatTheHostileWasDoing) {
  struct Case {
    AiState state;
    // enemies is the change from the 3 that the manager starts with, while the other two are final
    // counts. An arrest already takes the hostile off the list, so its death must not do so again:
    // the arrested case stays at 3 and the others go to 2.
    int enemies, killed, unauthorised;
  };
  for (const Case c : {Case{AiState::shoot, -1, 1, 0}, Case{AiState::idle, -1, 1, 0}, Case{AiState::flashed, -1, 1, 0},
                       Case{AiState::surrender, -1, 1, 1}, Case{AiState::arrested, 0, 1, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    SurrenderRig rig;
    rig.ai.aiState = rig.ai.currentAIState = c.state;
    rig.ai.TakeDamageRPC(100.f);
    EXPECT_EQ(rig.manager->noOfEnemies, 3 + c.enemies);
    EXPECT_EQ(rig.manager->hostilesKilled, c.killed);
    EXPECT_EQ(rig.manager->unAuthorizedForce, c.unauthorised);
    EXPECT_EQ(rig.ai.report->isUnauthorized, c.unauthorised == 1);
  }
}

// On death the gun goes from the hostile to the manager's holder and is no longer kinematic, so it
// can fall. The sound is checked twice, none at once and one after 0.3 seconds, to pin its delay.
TEST(HostileDamage, TheBodyDropsItsGunAndOpensItsReport) {
  SurrenderRig rig;
  rig.ai.TakeDamageRPC(100.f);
  SceneObject& gun = *rig.ai.weapon;
  EXPECT_EQ(gun.parent(), rig.manager->weaponHolder.get());
  EXPECT_FALSE(gun.GetComponent<Rigidbody>()->isKinematic);
  EXPECT_TRUE(rig.ai.pickUpGun->canInteract);
  EXPECT_TRUE(rig.ai.report->canInteract);
  EXPECT_TRUE(rig.ai.report->gameObject().GetComponent<BoxCollider>()->enabled());
  EXPECT_TRUE(rig.ai.anim->GetBool("dead"));
  EXPECT_EQ(rig.ai.anim->GetLayerWeight(1), 0.f);
  EXPECT_EQ(rig.Sounds("AK47Shot"), 0);
  rig.StepFor(0.3f);
  EXPECT_EQ(rig.Sounds("AK47Shot"), 1) << "the death sound, a quarter second later";
  // The machine has stopped.
  rig.ai.IsAtCoverTrueRPC();
  rig.Step(5);
  EXPECT_FALSE(rig.ai.anim->GetBool("cover"));
}

// ---- surrender and arrest ----

TEST(HostileArrest, ACuffedHostileIsCountedOnceAndItsReportOpens) {
  SurrenderRig rig;
  rig.ai.SurrenderStateRPC();
  rig.Step();
  // Surrendering alone does not allow the cuffs: this call opens the interaction. The report stays
  // shut until the arrest, and a false canInteract or a disabled collider is each enough for that.
  rig.ai.CanInteractTrueRPC();
  EXPECT_TRUE(rig.ai.hostileInteraction->canInteract);
  EXPECT_TRUE(rig.ai.hostileInteraction->canStartArrest);
  EXPECT_FALSE(rig.ai.report->canInteract && rig.ai.report->gameObject().GetComponent<BoxCollider>()->enabled());
  rig.ai.ArrestStateRPC();
  // Three frames instead of one, so a count repeated on every frame would show: the enemies go
  // from 3 to 2 and the arrests to 1, once.
  rig.Step(3);
  EXPECT_EQ(rig.ai.currentAIState, AiState::arrested);
  EXPECT_EQ(rig.manager->noOfEnemies, 2);
  EXPECT_EQ(rig.manager->hostilesArrested, 1);
  EXPECT_TRUE(rig.ai.report->canInteract);
  EXPECT_TRUE(rig.ai.report->gameObject().GetComponent<BoxCollider>()->enabled());
  EXPECT_TRUE(rig.ai.anim->GetBool("arrested"));
  // Shouts, gunshots, charges and a stun's end leave it cuffed.
  rig.ai.OnTriggerEnter(rig.shout);
  rig.ai.OnTriggerEnter(rig.gunshot);
  rig.ai.FlashedStateRPC(8);
  // The end of a stun, called by hand. In a stunned hostile it leads to shoot, so here it has to
  // check for the arrest first.
  rig.ai.CheckNextStateNetwork();
  rig.Step();
  EXPECT_EQ(rig.ai.aiState, AiState::arrested);
  EXPECT_EQ(rig.manager->hostilesArrested, 1);
}

// ---- cover hand-out ----

TEST(HostileCover, ACoverTriggerHandsOutItsSpotAndTheSpotReportsTheArrival) {
  SurrenderRig rig;
  // Cleared first, so a true value afterwards can only come from the trigger.
  rig.ai.hasCoverPosition = false;
  SceneObject& spotObject = rig.world->CreateObject("Spot");
  spotObject.transform().SetPosition({4.f, 0.f, 4.f});
  // Every field gets a different value, such as 45 and 90 for the two angles, so mixing up rot and
  // startRot would fail. The trigger names the spot's object, and the hostile copies the pose from
  // its Cover.
  auto& spot = spotObject.AddComponent<Cover>();
  spot.pos = {0.f, 0.f, 1.f};
  spot.rot = {0.f, 45.f, 0.f};
  spot.startPos = {0.5f, 0.f, 0.f};
  spot.startRot = {0.f, 90.f, 0.f};
  Collider& trigger = Volume(*rig.world, tags::kGetCover);
  trigger.gameObject().AddComponent<GiveCoverPosition>().coverObject = &spotObject;
  rig.ai.OnTriggerEnter(trigger);
  EXPECT_TRUE(rig.ai.hasCoverPosition);
  EXPECT_EQ(rig.ai.coverPosition.get(), &spotObject);
  EXPECT_EQ(rig.ai.rot, spot.rot);
  EXPECT_EQ(rig.ai.startPos, spot.startPos);
  // Only a collider tagged "enemy" counts as arriving.
  Collider& passerBy = Volume(*rig.world, "Untagged");
  spot.OnTriggerEnter(passerBy);
  EXPECT_FALSE(rig.ai.isAtCoverPosition);
  // Now the collider belongs to the hostile itself. The spot has to find the hostile through it
  // and set the arrival flag there, the same flag that sends it from goToCover into cover.
  auto& body = rig.ai.gameObject().AddComponent<BoxCollider>();
  spot.OnTriggerEnter(body);
  EXPECT_TRUE(rig.ai.isAtCoverPosition);
}

}  // namespace
}  // namespace bl::test
