// The advanced civilian in one offline world: morale under shouts, the stun and its end, the
// shield and its holder, the hit that does not kill and the one that does.
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "hostages/HostageRig.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/Rigidbody.h"

namespace bl::test {

namespace {

// A hostile holding the hostage, on an object of its own.
void HeldBy(HostageUltimate& h, StandInTaker*& taker) {
  // Called from a rig's configure callback, so the hostage is already held when the rig's
  // constructor runs its first frame.
  h.beingHeld = true;
  // Fills the caller's own pointer, so a test can later kill, stun or remove the holder.
  taker = &h.world().CreateObject("Holder").AddComponent<StandInTaker>();
  h.aI = taker;
}

// The base builds the world before the hostage is added to it. The object pointer names the live
// body and must not be followed after a killing hit, which removes that body.
struct AdvancedRig : HostageWorld {
  template <class Configure>
  explicit AdvancedRig(Configure&& configure)
      : hostage(AddAdvancedHostage(*world, 800, glm::vec3(0.f), configure)), object(&hostage.gameObject()) {
    Step();
  }
  AdvancedRig() : AdvancedRig([](HostageUltimate&) {}) {}
  // Warns until the hostage gives up; the number of warnings it took, or 0 after 30.
  int WarningsToGiveUp() {
    // Each warning gets a frame before the state is read, and counting from 1 leaves 0 free to
    // mean that the hostage never gave up.
    for (int i = 1; i <= 30; ++i) {
      hostage.WarnCheck();
      Step();
      if (hostage.hostageUltimateState == HostageUltimateState::surrender) return i;
    }
    return 0;
  }
  Animator& Anim() const { return *hostage.anim; }
  // Must stay declared before object: members initialise in declaration order, and object is read
  // from the hostage.
  HostageUltimate& hostage;
  SceneObject* object;
};

TEST(AdvancedHostage, WarningsBreakItsMoraleAtThreeTenths) {
  struct Case {
    const char* what;
    float morale;
    bool stunned;
    int warnings;
  };
  const Case cases[] = {
      {"a fresh hostage", 1.f, false, 5},     // 1 - 5 x 0.15 = 0.25
      {"a stunned hostage", 1.f, true, 2},    // 1 - 2 x 0.5 = 0
      {"a shaken hostage", 0.45f, false, 1},  // 0.45 - 0.15 = 0.3, at the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvancedRig rig([&](HostageUltimate& h) { h.morale = c.morale; });
    if (c.stunned) {
      // The stun gets its own frame before the first warning, since the expected two only add up
      // at the stunned rate; two at 0.15 would leave 0.7.
      rig.hostage.HostageUltimateFlashedStateRPC();
      rig.Step();
    }
    EXPECT_EQ(rig.WarningsToGiveUp(), c.warnings);
    EXPECT_TRUE(rig.hostage.surrender);
    EXPECT_TRUE(rig.Anim().GetTrigger("surrender"));
  }
}

TEST(AdvancedHostage, AHeldHostageIgnoresWarningsUntilStunned) {
  StandInTaker* taker = nullptr;
  AdvancedRig rig([&](HostageUltimate& h) { HeldBy(h, taker); });
  EXPECT_TRUE(rig.Anim().GetTrigger("held"));
  // Ten warnings would take 1.5 from a hostage nobody holds, more than its whole morale, so an
  // unchanged 1 shows that none of them counted.
  for (int i = 0; i < 10; ++i) rig.hostage.WarnCheck();
  rig.Step();
  EXPECT_FLOAT_EQ(rig.hostage.morale, 1.f);
  EXPECT_TRUE(rig.hostage.beingHeld);
  rig.hostage.HostageUltimateFlashedStateRPC();
  rig.Step();
  EXPECT_EQ(rig.WarningsToGiveUp(), 2);
}

// Only the stunned rate gets there in one warning: 0.7 - 0.5 = 0.2 is under the line, while 0.7 -
// 0.15 = 0.55 is not.
TEST(AdvancedHostage, AStunnedHostageWarnedOnceFromSevenTenthsGivesUpAndStaysSo) {
  AdvancedRig rig([](HostageUltimate& h) { h.morale = 0.7f; });
  rig.hostage.HostageUltimateFlashedStateRPC();
  rig.Step();
  EXPECT_TRUE(rig.hostage.flashed);
  EXPECT_TRUE(rig.Anim().GetBool("flashed"));
  rig.hostage.WarnCheck();
  // Runs beyond the moment when a stun would return the hostage to idle, to show that its end does
  // not undo the surrender.
  rig.StepFor(6.f);  // past timeAfterConsious
  EXPECT_EQ(rig.hostage.hostageUltimateState, HostageUltimateState::surrender);
}

// The holder stays alive and unstunned throughout, so the release can only come from the end of
// the hostage's own stun.
TEST(AdvancedHostage, AStunEndsAfterTimeAfterConsiousAndFreesAHeldHostage) {
  StandInTaker* taker = nullptr;
  AdvancedRig rig([&](HostageUltimate& h) { HeldBy(h, taker); });
  rig.Anim().ResetTrigger("held");
  rig.hostage.HostageUltimateFlashedStateRPC();
  rig.StepFor(4.9f);
  EXPECT_EQ(rig.hostage.hostageUltimateState, HostageUltimateState::flashed);
  // Brings the total to 5.1 s, so the two checks pin the end of the stun between 4.9 s and 5.1 s.
  rig.StepFor(0.2f);
  EXPECT_EQ(rig.hostage.hostageUltimateState, HostageUltimateState::idle);
  EXPECT_FALSE(rig.hostage.flashed);
  EXPECT_FALSE(rig.hostage.beingHeld);
  EXPECT_FALSE(rig.Anim().GetBool("flashed"));
  EXPECT_TRUE(rig.Anim().GetTrigger("idle"));
}

TEST(AdvancedHostage, AHolderThatDiesIsStunnedOrIsGoneLetsGo) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*happen)(StandInTaker&);
  };
  const Case cases[] = {
      {"the holder dies", [](StandInTaker& t) { t.dead = true; }},
      {"the holder is stunned", [](StandInTaker& t) { t.state = AIUltimateState::flashed; }},
      {"the holder's object goes", [](StandInTaker& t) { t.world().Destroy(t.gameObject()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInTaker* taker = nullptr;
    AdvancedRig rig([&](HostageUltimate& h) { HeldBy(h, taker); });
    // Shows first that an unharmed holder keeps its hold, so the release below is due to the event
    // and not to time passing.
    rig.Step(3);
    EXPECT_TRUE(rig.hostage.beingHeld) << "held while the holder fights";
    EXPECT_FALSE(rig.Anim().GetTrigger("idle"));
    // The last use of taker: in the third case its object is destroyed here.
    c.happen(*taker);
    rig.Step(2);
    EXPECT_FALSE(rig.hostage.beingHeld);
    EXPECT_TRUE(rig.Anim().GetTrigger("idle"));
  }
}

TEST(AdvancedHostage, A99HitLeavesItAsItWasAndTheNextHitKillsItIntoTheRagdoll) {
  StandInTaker* taker = nullptr;
  AdvancedRig rig([&](HostageUltimate& h) { HeldBy(h, taker); });
  rig.hostage.TakeDamageRPC(99.f);
  rig.Step();
  EXPECT_FLOAT_EQ(rig.hostage.health, 1.f);
  EXPECT_FLOAT_EQ(rig.hostage.morale, 1.f);
  EXPECT_EQ(rig.hostage.hostageUltimateState, HostageUltimateState::idle);
  EXPECT_FALSE(rig.hostage.isDead);

  SceneObject& ragdoll = *rig.hostage.ragdoll;
  SceneObject& bodies = *rig.hostage.holder;
  // Position, rotation and name are copied before the fatal hit, because the live body and its
  // bones are gone one frame after it.
  const glm::vec3 headPosition = rig.hostage.bones[1]->transform().localPosition();
  const glm::quat headRotation = rig.hostage.bones[1]->transform().localRotation();
  const std::string liveBody = rig.object->name();
  rig.hostage.TakeDamageRPC(1.f);
  EXPECT_TRUE(rig.hostage.isDead);
  // Checked before the next frame, so the holder must be alerted within the damage call itself.
  EXPECT_EQ(taker->alerts, 1) << "the holder's shield died";
  rig.Step();
  EXPECT_EQ(rig.world->Find(liveBody), nullptr) << "the live body is gone";
  EXPECT_TRUE(ragdoll.activeSelf());
  EXPECT_EQ(ragdoll.transform().parent(), &bodies.transform());
  const Transform& ragHead = *ragdoll.transform().Find("Hips/Head");
  EXPECT_EQ(ragHead.localPosition(), headPosition);
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(ragHead.localRotation(), headRotation)), 1.f, 1e-6f);
}

TEST(AdvancedHostage, ItsDoubleGoesLimpAtDeathAndFalls) {
  Ragdoll* limp = nullptr;
  // Gives the double a two-bone ragdoll while the hostage is being set up. The skull names the
  // hips as its parent, and the pelvis comes first in the list, so bones[1] below is the head.
  AdvancedRig rig([&](HostageUltimate& h) {
    SceneObject& hips = *h.ragdollBones[0];
    SceneObject& head = *h.ragdollBones[1];
    limp = &h.ragdoll->AddComponent<Ragdoll>();
    RagdollBone pelvis;
    pelvis.bone = &hips;
    RagdollBone skull;
    skull.bone = &head;
    skull.parent = &hips;
    skull.shape = "sphere";
    limp->bones = {pelvis, skull};
  });
  rig.hostage.TakeDamageRPC(100.f);
  rig.Step();
  ASSERT_TRUE(limp->simulated);
  SceneObject& head = *limp->bones[1].bone;
  EXPECT_FALSE(head.GetComponent<Rigidbody>()->isKinematic);
  const float fallenFrom = head.transform().position().y;
  // Thirty frames are half a second. Free fall at 9.81 m/s² would cover about 1.2 m in that time,
  // so half a metre leaves room for the joint and the first frame's movement.
  rig.Step(30);
  EXPECT_LT(head.transform().position().y, fallenFrom - 0.5f) << "nothing holds it up";
}

TEST(AdvancedHostage, GivingUpAndBeingCuffedAreFinal) {
  AdvancedRig rig;
  rig.hostage.HostageUltimateSurrenderStateRPC();
  rig.Step();
  // Neither a stun nor a return to idle may lift a surrender, and the refused stun must not leave
  // its flag behind either.
  rig.hostage.HostageUltimateFlashedStateRPC();
  rig.hostage.HostageUltimateIdleStateRPC();
  rig.Step();
  EXPECT_EQ(rig.hostage.hostageUltimateState, HostageUltimateState::surrender);
  EXPECT_FALSE(rig.hostage.flashed);
  // Arrest is the one step still open after surrender; the two calls that follow it must not lead
  // back.
  rig.hostage.HostageUltimateArrestStateRPC();
  rig.Step();
  rig.hostage.HostageUltimateIdleStateRPC();
  rig.hostage.HostageUltimateSurrenderStateRPC();
  rig.Step();
  EXPECT_EQ(rig.hostage.hostageUltimateState, HostageUltimateState::arrested);
  EXPECT_TRUE(rig.hostage.arrested);
  EXPECT_TRUE(rig.Anim().GetTrigger("arrested"));
}

// NaN survives every subtraction and fails every comparison, so once stored it would keep morale
// from ever reaching the 0.3 line and health from reaching zero.
TEST(AdvancedHostage, AMoraleOrDamageThatIsNoNumberChangesNothing) {
  AdvancedRig rig;
  rig.hostage.ReduceHostageMoraleNetwork(std::numeric_limits<float>::quiet_NaN());
  rig.hostage.TakeDamage(std::numeric_limits<float>::quiet_NaN());
  rig.Step();
  EXPECT_FLOAT_EQ(rig.hostage.morale, 1.f);
  EXPECT_FLOAT_EQ(rig.hostage.health, 100.f);
}

}  // namespace
}  // namespace bl::test
