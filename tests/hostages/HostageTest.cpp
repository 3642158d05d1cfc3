// The plain civilian in one offline world: giving up after enough warnings or hits, the stun
// and its end, the arrest's entry, and death as unauthorised force with its radio report.
#include <limits>

#include <gtest/gtest.h>

#include "hostages/HostageRig.h"
#include "platform/physics/PhysicsWorld.h"

namespace bl::test {
namespace {

// The base class is built first, so the world, its offline room and the manager exist before the
// hostage is placed at the origin. The step has to come before the write to the hostage, or the
// master's own draw would replace the fixed value.
struct PlainRig : HostageWorld {
  PlainRig() : hostage(AddPlainHostage(*world, 500)) {
    Step();
    hostage.a = 3;  // the master drew its own; the tests fix it
  }
  // Reads the animator's parameter, not a pose being played: the rig's controller has a single
  // state and no transitions, so a parameter shows just what the hostage last set.
  bool Anim(std::string_view name) const { return hostage.anim->GetBool(name); }
  // The rig creates this collider switched off, so finding it enabled means that the report has
  // been opened.
  BoxCollider& ReportBox() const { return *hostage.report->gameObject().GetComponent<BoxCollider>(); }
  Hostage& hostage;
};

TEST(PlainHostage, TheMasterDrawsHowManyWarningsItTakesFromThreeToNine) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    // A bare HostageWorld, because PlainRig would overwrite the drawn value with 3. The seed is
    // set before the hostage exists, so that the draw depends on it, and both bounds are
    // inclusive.
    HostageWorld rig;
    rig.world->random().Seed(seed);
    Hostage& h = AddPlainHostage(*rig.world, 500);
    rig.Step();
    EXPECT_GE(h.a, 3) << seed;
    EXPECT_LE(h.a, 9) << seed;
  }
}

TEST(PlainHostage, ThreeTargetedWarningsMakeItGiveUpAndThePleaFollowsASecondLater) {
  PlainRig rig;
  AddSwat(*rig.world, {0.f, 0.f, 4.f});
  // Hands the player's new position to physics now; the shouts come before the next step and look
  // for the player there.
  PhysicsWorld::Of(*rig.world).SyncTransforms();
  // Both shouts arrive before a single step and still count as two.
  for (int i = 0; i < 2; ++i) rig.Shout(rig.hostage);
  rig.Step();
  EXPECT_EQ(rig.hostage.b, 2);
  EXPECT_EQ(rig.hostage.hostageState, HostageState::idle);
  rig.Shout(rig.hostage);
  rig.Step();
  EXPECT_EQ(rig.hostage.hostageState, HostageState::surrender);
  EXPECT_TRUE(rig.Anim("surrender"));
  rig.StepFor(0.9f);
  EXPECT_EQ(rig.Sounds(kPlea), 0);
  // 0.9 + 0.15 puts this at 1.05 seconds after the surrender, just past the plea's delay.
  rig.StepFor(0.15f);
  EXPECT_EQ(rig.Sounds(kPlea), 1);
}

TEST(PlainHostage, AWarningCountsOnlyWithAPlayerInReachAndInSight) {
  struct Case {
    const char* what;
    glm::vec3 swat;
    bool wall;
    int counted;
  };
  // The hostage stands at the origin with a checkRadius of 8. The player at 4 is within reach; at
  // 9 even the near face of its box, at 8.7, is outside. The wall at 2 is 4 wide and reaches from
  // -1 to 3 in height, so it cuts the line to the player.
  const Case cases[] = {
      {"a player in the open nearby", {0.f, 0.f, 4.f}, false, 1},
      {"a player behind a wall", {0.f, 0.f, 4.f}, true, 0},
      {"a player beyond checkRadius", {0.f, 0.f, 9.f}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case, so an earlier warning or wall cannot affect the next count.
    PlainRig rig;
    AddSwat(*rig.world, c.swat);
    if (c.wall) AddObstacle(*rig.world, {0.f, 1.f, 2.f}, {4.f, 4.f, 0.2f});
    PhysicsWorld::Of(*rig.world).SyncTransforms();
    rig.Shout(rig.hostage);
    rig.Step();
    EXPECT_EQ(rig.hostage.b, c.counted);
  }
}

TEST(PlainHostage, AStunnedHostageGivesUpAtTheFirstShoutAndOneLeftAloneStandsUpAfterEightSeconds) {
  PlainRig heard;  // no player needs to see it
  heard.hostage.HostageFlashedStateRPC();
  heard.Step();
  EXPECT_TRUE(heard.Anim("flashed"));
  heard.Shout(heard.hostage);
  heard.Step();
  EXPECT_EQ(heard.hostage.hostageState, HostageState::surrender);
  EXPECT_EQ(heard.hostage.b, 0) << "no count";
  // Runs past the eight seconds of the stun, whose end must not put a hostage that has given up
  // back to idle.
  heard.StepFor(8.5f);
  EXPECT_EQ(heard.hostage.hostageState, HostageState::surrender) << "the stun's end leaves a surrender";

  PlainRig alone;
  alone.hostage.HostageFlashedStateRPC();
  alone.StepFor(7.9f);
  EXPECT_EQ(alone.hostage.hostageState, HostageState::flashed);
  // 7.9 + 0.2 makes 8.1 seconds, so the change back to idle is caught between the two checks.
  alone.StepFor(0.2f);
  EXPECT_EQ(alone.hostage.hostageState, HostageState::idle);
  EXPECT_FALSE(alone.Anim("flashed"));
  EXPECT_TRUE(alone.Anim("idle"));
}

TEST(PlainHostage, AHitThatLeavesItStandingCountsLikeAWarningOnlyWhileIdle) {
  PlainRig rig;
  rig.hostage.TakeDamageRPC(10.f);
  rig.Step();
  EXPECT_FLOAT_EQ(rig.hostage.health, 90.f);
  EXPECT_EQ(rig.hostage.b, 1);
  rig.hostage.HostageFlashedStateRPC();
  rig.Step();
  // The stun does not protect: health still falls from 90 to 80, and only the counting is left
  // out.
  rig.hostage.TakeDamageRPC(10.f);
  rig.Step();
  EXPECT_FLOAT_EQ(rig.hostage.health, 80.f);
  EXPECT_EQ(rig.hostage.b, 1) << "a stunned hostage's hurt is not counted";
  EXPECT_EQ(rig.manager->unAuthorizedForce, 0);
}

TEST(PlainHostage, TheKillingHitIsOneUnauthorisedForceAndOpensTheReportOnce) {
  PlainRig rig;
  EXPECT_FALSE(rig.ReportBox().enabled());
  // Health goes 100, 40, -20, so the second hit kills. The third must neither take it to -80 nor
  // add a second unauthorised force.
  rig.hostage.TakeDamageRPC(60.f);
  rig.hostage.TakeDamageRPC(60.f);
  rig.hostage.TakeDamageRPC(60.f);  // the body is hit again
  rig.Step();
  EXPECT_TRUE(rig.hostage.Dead());
  EXPECT_FLOAT_EQ(rig.hostage.health, -20.f);
  EXPECT_EQ(rig.manager->unAuthorizedForce, 1);
  EXPECT_TRUE(rig.hostage.report->isUnauthorized);
  EXPECT_TRUE(rig.hostage.report->canInteract);
  EXPECT_TRUE(rig.ReportBox().enabled());
  EXPECT_TRUE(rig.Anim("dead"));
  // A dead hostage stays as it fell.
  rig.hostage.HostageFlashedStateRPC();
  rig.hostage.HostageSurrenderStateRPC();
  rig.StepFor(1.f);
  // Death is kept apart from hostageState: Dead() and the "dead" parameter tell it, while the
  // state stays what it was before the hits.
  EXPECT_EQ(rig.hostage.hostageState, HostageState::idle);
  EXPECT_EQ(rig.Sounds(kPlea), 0);
}

TEST(PlainHostage, GivingUpAndBeingCuffedAreFinal) {
  struct Case {
    const char* what;
    // A pointer to the member function lets the table name the call that is tried after the
    // surrender.
    void (Hostage::*reach)();
    HostageState expected;
  };
  const Case cases[] = {
      {"a surrender, then a stun", &Hostage::HostageFlashedStateRPC, HostageState::surrender},
      {"a surrender, then idle", &Hostage::HostageIdleStateRPC, HostageState::surrender},
      {"a surrender, then the arrest", &Hostage::HostageArrestStateRPC, HostageState::arrested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlainRig rig;
    rig.hostage.HostageSurrenderStateRPC();
    rig.Step();
    (rig.hostage.*c.reach)();
    // Nine seconds outlast the eight of a stun, so one that had wrongly begun would also have run
    // its end and its return to idle.
    rig.StepFor(9.f);
    EXPECT_EQ(rig.hostage.hostageState, c.expected);
  }
  PlainRig cuffed;
  // The arrest is entered straight from idle here, with no surrender before it, and must hold just
  // as well.
  cuffed.hostage.HostageArrestStateRPC();
  cuffed.Step();
  cuffed.hostage.HostageFlashedStateRPC();
  cuffed.hostage.HostageSurrenderStateRPC();
  cuffed.StepFor(9.f);
  EXPECT_EQ(cuffed.hostage.hostageState, HostageState::arrested);
}

TEST(PlainHostage, TheArrestClosesTheCuffsAndOpensTheReportAsAnArrest) {
  PlainRig rig;
  rig.hostage.HostageSurrenderStateRPC();
  rig.Step();
  rig.hostage.CanInteractTrueRPC();  // the end of the surrender pose
  EXPECT_TRUE(rig.hostage.hostageInteraction->canInteract);
  // The arrest swaps the two interactions: the cuffs close as the report and its collider open, so
  // a player is never offered both.
  rig.hostage.HostageArrestStateRPC();
  rig.Step();
  EXPECT_TRUE(rig.Anim("arrested"));
  EXPECT_EQ(rig.Sounds(kCuffedLine), 1);
  EXPECT_FALSE(rig.hostage.hostageInteraction->canInteract);
  EXPECT_TRUE(rig.hostage.report->canInteract);
  EXPECT_TRUE(rig.ReportBox().enabled());
  EXPECT_FALSE(rig.hostage.report->isUnauthorized);
  // The banner follows from isUnauthorized being false, and it is read here without a player using
  // the report.
  const Report::Banner banner = rig.hostage.report->CurrentBanner();
  EXPECT_EQ(banner.text, "Hostage Arrested");
  EXPECT_EQ(banner.score, "+20");
  EXPECT_TRUE(banner.green);
  EXPECT_EQ(rig.manager->unAuthorizedForce, 0);
}

TEST(PlainHostage, TheArrestIsNotOfferedBeforeItGaveUp) {
  PlainRig rig;
  // The call that opens the cuffs after a surrender does nothing while the hostage is idle.
  rig.hostage.CanInteractTrueRPC();
  EXPECT_FALSE(rig.hostage.hostageInteraction->canInteract);
}

TEST(PlainHostage, ADamageThatIsNoNumberChangesNothing) {
  PlainRig rig;
  // NaN compares false with every number, so a health that became NaN would never test as zero or
  // below. Both handlers are called directly, each with a value that is not finite.
  rig.hostage.TakeDamageNetwork(std::numeric_limits<float>::quiet_NaN());
  rig.hostage.UpdateHealthNetwork(std::numeric_limits<float>::infinity());
  rig.Step();
  EXPECT_FLOAT_EQ(rig.hostage.health, 100.f);
  EXPECT_EQ(rig.hostage.b, 0);
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

// A level that forgot the view: nothing is sent, so nothing changes, not even on this client.
TEST(CivilianWithoutAView, NeverGivesUpIsNeverStunnedAndNeverHurt) {
  HostageWorld rig;
  Hostage& plain = AddPlainHostage(*rig.world, 500);
  HostageUltimate& advanced = AddAdvancedHostage(*rig.world, 800, {3.f, 0.f, 0.f});
  // Only the view on each person goes; the cuffs and the report below keep their own.
  for (Component* c : std::initializer_list<Component*>{&plain, &advanced})
    rig.world->Destroy(*c->gameObject().GetComponent<net::NetworkView>());
  rig.Step();
  plain.a = 1;
  plain.HostageFlashedStateRPC();
  // 200 is twice the full health, so a single hit that got through would kill and count as
  // unauthorised force.
  plain.TakeDamageRPC(200.f);
  advanced.HostageUltimateFlashedStateRPC();
  // One warning that is heard takes morale from 1 to 0.85 in the hostage taker's test, so ten
  // getting through could not go unnoticed.
  for (int i = 0; i < 10; ++i) advanced.WarnCheck();
  advanced.TakeDamageRPC(200.f);
  rig.Step();
  EXPECT_EQ(plain.hostageState, HostageState::idle);
  EXPECT_FLOAT_EQ(plain.health, 100.f);
  EXPECT_EQ(rig.manager->unAuthorizedForce, 0);
  EXPECT_EQ(advanced.hostageUltimateState, HostageUltimateState::idle);
  EXPECT_FLOAT_EQ(advanced.morale, 1.f);
  EXPECT_FALSE(advanced.isDead);
}

}  // namespace
}  // namespace bl::test
