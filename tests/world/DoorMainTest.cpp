// The door on its own: the swings with their delays, durations and angles, the lock, the
// side test and the remote calls' guards.
#include <functional>

#include <gtest/gtest.h>

#include "platform/physics/BoxCollider.h"
#include "world/DoorRig.h"

namespace bl::test {
namespace {

// One request and the swing it should cause, in seconds and degrees. A positive endYaw belongs to
// an actor on the negative side, so the leaf turns away from whoever asked. An empty sound leaves
// the sound unchecked; it does not assert silence.
struct SwingCase {
  const char* what;
  std::function<void(DoorMain&)> request;
  float delay;     // nothing moves before it
  float duration;  // then the leaf turns over this long
  float endYaw;
  const char* endState;
  const char* sound;  // the clip the request plays, or ""
};

// Each case gets a fresh door and is sampled before its delay, halfway through the turn and just
// after the end. For a peek from the negative side that means yaw 0 at about 0.38 s, near 7.5 at
// 0.55 s and 15 soon after 0.7 s.
TEST(DoorMain, EachSwingWaitsTurnsAwayFromTheActorAndRests) {
  const SwingCase cases[] = {
      {"peek from the negative side", [](DoorMain& d) { d.PeekInteractDoor(DoorRig::kFrontView); }, 0.4f, 0.3f,
       15.f, "half", "DoorOpen"},
      {"peek from the positive side", [](DoorMain& d) { d.PeekInteractDoor(DoorRig::kBackView); }, 0.4f, 0.3f,
       -15.f, "half", "DoorOpen"},
      {"open from the negative side", [](DoorMain& d) { d.OpenInteractDoor(DoorRig::kFrontView); }, 0.4f, 0.8f,
       90.f, "open", "DoorOpen"},
      {"kick from the positive side", [](DoorMain& d) { d.KickDoor(DoorRig::kBackView); }, 0.45f, 0.25f, -90.f,
       "open", ""},
      {"shotgun from the negative side", [](DoorMain& d) { d.ShotgunOpenOpenDoorNetwork(DoorRig::kFrontView); },
       0.f, 0.2f, 15.f, "half", ""},
      {"a hostile's OpenDoor from the positive side",
       [](DoorMain& d) { d.OpenDoor(d.world().Find("Back")->transform()); }, 0.4f, 0.8f, -90.f, "open",
       "DoorOpen"},
  };
  for (const SwingCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorRig rig;
    rig.Step();
    c.request(*rig.door);
    if (*c.sound) {
      EXPECT_EQ(rig.Sounds(c.sound), 1);
    }
    float waited = 0.f;
    if (c.delay > 0.f) {
      // StepFor rounds up to whole frames, so the wait must stop more than a frame early. At 60
      // frames a second 0.38 s becomes 23 frames, while a 0.4 s delay ends with the 24th.
      waited = c.delay - 0.02f;
      rig.StepFor(waited);
      EXPECT_EQ(rig.Yaw(), 0.f) << "moved before its delay";
    }
    rig.StepFor(c.delay + c.duration / 2.f - waited);
    // The rounding in the two waits can put the leaf a frame ahead of the halfway point, so the
    // tolerance is one and a half frames of turning. A peek turns 15 / 0.3 / 60, about 0.83
    // degrees a frame, which allows 1.25.
    const float perFrame = std::abs(c.endYaw) / c.duration / 60.f;
    EXPECT_NEAR(rig.Yaw(), c.endYaw / 2.f, 1.5f * perFrame) << "halfway";
    EXPECT_EQ(rig.RestState(), "closed") << "the flags change only at the end";
    rig.StepFor(c.duration / 2.f + 0.05f);
    EXPECT_NEAR(rig.Yaw(), c.endYaw, 1e-3f);
    EXPECT_EQ(rig.RestState(), c.endState);
    EXPECT_TRUE(rig.door->canInteractDoor);
  }
}

TEST(DoorMain, PeekTwiceOpensACrackAndClosesItWithoutASecondSound) {
  DoorRig rig;
  rig.Step();
  rig.door->PeekInteractDoor(DoorRig::kFrontView);
  EXPECT_FALSE(rig.door->canInteractDoor);
  rig.door->PeekInteractDoor(DoorRig::kFrontView);  // refused while the swing runs
  // Delay plus duration plus a few spare frames. The refused second request must not restart or
  // lengthen the swing, or the door would not be at rest here.
  rig.StepFor(0.4f + 0.3f + 0.05f);
  ASSERT_EQ(rig.RestState(), "half");
  rig.door->PeekInteractDoor(DoorRig::kFrontView);
  EXPECT_TRUE(rig.door->canInteractDoor);  // the peek close does not hold the door
  // Closing from the peek has no 0.4 s delay, so its 0.3 s turn and a small margin are enough.
  rig.StepFor(0.3f + 0.05f);
  EXPECT_EQ(rig.RestState(), "closed");
  EXPECT_NEAR(rig.Yaw(), 0.f, 1e-3f);
  EXPECT_EQ(rig.Sounds("DoorOpen"), 1);
}

// Local yaw is read back as 0 to 360, so a leaf at -15 reads 345. These swings work out their
// direction from that reading: above 90 means the leaf stands on the negative side and the angle
// is continued or started there.
TEST(DoorMain, TheReadBackSwingsTakeAYawAbove90AsTheNegativeSide) {
  {
    SCOPED_TRACE("open on a door peeked open to -15 (reads 345)");
    DoorRig rig;
    rig.Step();
    rig.door->PeekInteractDoor(DoorRig::kBackView);
    rig.StepFor(0.8f);
    ASSERT_NEAR(rig.door->door->transform().localEulerAngles().y, 345.f, 1e-2f);
    rig.door->OpenInteractDoor(DoorRig::kFrontView);  // whoever asks, it goes on the way it stands
    rig.Step();
    // The remaining 75 degrees take 0.8 s, about 1.56 degrees a frame, so one step gives roughly
    // -16.56. That the leaf has moved at all shows that this swing has no delay.
    EXPECT_NEAR(rig.Yaw(), -15.f - 75.f / 0.8f / 60.f, 0.2f);
    rig.StepFor(0.85f);
    EXPECT_NEAR(rig.Yaw(), -90.f, 1e-3f);
    EXPECT_EQ(rig.RestState(), "open");
    EXPECT_EQ(rig.Sounds("DoorOpen"), 1);  // the half-to-full swing is silent
  }
  {
    SCOPED_TRACE("close on a door opened to -70: it starts from -90");
    DoorRig rig;
    // A full angle other than 90 is needed to tell the leaf's real yaw from the fixed start of the
    // closing swing; with the usual 90 the jump would not show.
    rig.door->fullYRot = 70.f;
    rig.Step();
    rig.door->OpenInteractDoor(DoorRig::kBackView);
    rig.StepFor(1.3f);
    ASSERT_NEAR(rig.Yaw(), -70.f, 1e-3f);
    rig.door->OpenInteractDoor(DoorRig::kBackView);
    // No step lies between the request and this check, so the jump from -70 to -90 happens inside
    // the call itself.
    EXPECT_NEAR(rig.Yaw(), -90.f, 1e-3f);  // the first frame of the swing
    EXPECT_EQ(rig.Sounds("DoorClose"), 1);
    rig.StepFor(0.85f);
    EXPECT_NEAR(rig.Yaw(), 0.f, 1e-3f);
    EXPECT_EQ(rig.RestState(), "closed");
  }
}

TEST(DoorMain, ALockedDoorRefusesPeekAndOpenButNotTheKickOrTheShotgun) {
  for (bool shotgun : {false, true}) {
    SCOPED_TRACE(shotgun ? "shotgun" : "kick");
    DoorRig rig;
    rig.door->isLocked = true;
    rig.Step();
    rig.door->PeekInteractDoor(DoorRig::kFrontView);
    rig.door->OpenInteractDoor(DoorRig::kFrontView);
    // Longer than the 1.2 s a full opening takes, so a swing started in spite of the lock would
    // have finished and shown in the state below.
    rig.StepFor(1.5f);
    EXPECT_EQ(rig.Sounds("DoorLocked"), 2);
    EXPECT_EQ(rig.Sounds("DoorOpen"), 0);
    EXPECT_EQ(rig.RestState(), "closed");
    EXPECT_TRUE(rig.door->isLocked);
    if (shotgun)
      rig.door->ShotgunOpenOpenDoorNetwork(DoorRig::kFrontView);
    else
      rig.door->KickDoor(DoorRig::kFrontView);
    // Covers the slower of the two, the kick, at 0.45 + 0.25 = 0.7 s.
    rig.StepFor(0.8f);
    EXPECT_FALSE(rig.door->isLocked);
    EXPECT_EQ(rig.RestState(), shotgun ? "half" : "open");
    EXPECT_NEAR(rig.Yaw(), shotgun ? 15.f : 90.f, 1e-3f);
  }
}

// The requests come one frame apart while a swing lasts 0.2 s, about 12 frames, so all six
// overlap. They must settle on the same -15 and neither add up nor carry the half-open door on to
// fully open.
TEST(DoorMain, EveryPelletOfAShotgunShellStartsItsOwnSwingAndTheDoorEndsHalfOpen) {
  DoorRig rig;
  rig.Step();
  for (int pellet = 0; pellet < 6; ++pellet) {
    rig.door->ShotgunOpenOpenDoorNetwork(DoorRig::kBackView);
    rig.Step();
  }
  rig.StepFor(0.3f);
  EXPECT_EQ(rig.RestState(), "half");
  EXPECT_NEAR(rig.Yaw(), -15.f, 1e-3f);
}

TEST(DoorMain, OpenDoorOnAnOpenDoorJumpsToZeroAfterItsDelayAndSwingsOpenAgain) {
  DoorRig rig;
  rig.Step();
  rig.door->OpenInteractDoor(DoorRig::kFrontView);
  rig.StepFor(1.3f);
  ASSERT_EQ(rig.RestState(), "open");
  rig.door->OpenDoor(rig.front->transform());
  rig.StepFor(0.38f);
  EXPECT_NEAR(rig.Yaw(), 90.f, 1e-3f);
  // Three more frames pass the 0.4 s delay. The new swing starts from zero and turns 90 / 0.8 /
  // 60, about 1.9 degrees a frame, so the leaf is still under 5 degrees.
  rig.StepFor(0.04f);
  EXPECT_LT(rig.Yaw(), 5.f);
  rig.StepFor(0.85f);
  EXPECT_NEAR(rig.Yaw(), 90.f, 1e-3f);
}

TEST(DoorMain, TheHostilesOpenFollowsItsOwnFlagAndNeedsAHostile) {
  DoorRig rig;
  SceneObject& hostile = rig.Actor("Hostile", 950, {0.f, 0.f, 1.f});
  // The hostile stands at z = 1, where a player's request would give -90. Setting the flag makes
  // the expected angle differ from the one its position would give.
  hostile.AddComponent<FakePlainHostile>().positive = true;
  rig.Step();
  rig.door->AiOpenDoorNetwork(DoorRig::kBackView);  // a view that names no hostile
  rig.door->AiOpenDoorNetwork(4242);                // a view that names nothing
  rig.StepFor(1.f);
  EXPECT_EQ(rig.RestState(), "closed");
  EXPECT_EQ(rig.Sounds("DoorOpen"), 0);
  rig.door->AiOpenDoorRPC(hostile);
  EXPECT_EQ(rig.Sounds("DoorOpen"), 1);
  // Enough for the 0.8 s turn alone: this opening does not wait the 0.4 s that OpenDoor does.
  rig.StepFor(0.85f);
  EXPECT_EQ(rig.RestState(), "open");
  EXPECT_NEAR(rig.Yaw(), 90.f, 1e-3f);  // positive: the positive angle, unlike a player there
}

TEST(DoorMain, RequestsNamingNobodyChangeNothing) {
  DoorRig rig;
  rig.Step();
  rig.door->PeekInteractDoor(4242);
  rig.door->OpenInteractDoor(4242);
  rig.door->KickDoor(4242);
  rig.door->ShotgunOpenOpenDoorNetwork(4242);
  rig.StepFor(1.5f);
  EXPECT_EQ(rig.RestState(), "closed");
  // A request that held the door before finding its actor would leave it refusing everyone from
  // then on.
  EXPECT_TRUE(rig.door->canInteractDoor);
  EXPECT_EQ(rig.Yaw(), 0.f);
}

TEST(DoorMain, ADoorWithoutAViewSendsNothingAndRunsNothing) {
  DoorRig rig;
  // The view goes before the first step, so the remote requests below have nothing to send
  // through. They must not fall back to running locally either.
  rig.world->Destroy(*rig.door->gameObject().GetComponent<net::NetworkView>());
  rig.Step();
  rig.door->PeekInteractDoorRPC(DoorRig::kFrontView);
  rig.door->OpenInteractDoorRPC(DoorRig::kFrontView);
  rig.door->KickDoorRPC(DoorRig::kFrontView);
  rig.door->ShotgunOpenDoorRPC(*rig.front);
  rig.StepFor(1.5f);
  EXPECT_EQ(rig.RestState(), "closed");
  EXPECT_EQ(rig.Sounds("DoorOpen"), 0);
}

struct SideCase {
  const char* what;
  DoorAxis axis;
  float doorYaw;
  glm::vec3 point;  // from the door
  bool positive;
};

TEST(DoorMain, ThePlaneFollowsTheAxisAndAPointOnItIsOnTheNegativeSide) {
  const SideCase cases[] = {
      {"z, in front", DoorAxis::z, 0.f, {0.f, 0.f, 0.5f}, true},
      {"z, behind", DoorAxis::z, 0.f, {0.f, 0.f, -0.5f}, false},
      {"z, on the plane", DoorAxis::z, 0.f, {3.f, 1.f, 0.f}, false},
      {"z turned 90: forward is +x", DoorAxis::z, 90.f, {0.5f, 0.f, 0.f}, true},
      {"x: the right vector", DoorAxis::x, 0.f, {0.5f, 0.f, 0.f}, true},
      {"x, on the plane", DoorAxis::x, 0.f, {0.f, 5.f, 5.f}, false},
      {"y: the up vector", DoorAxis::y, 0.f, {0.f, -0.5f, 0.f}, false},
      {"no axis: no plane", static_cast<DoorAxis>(7), 0.f, {0.f, 0.f, 0.5f}, false},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorRig rig;
    rig.door->doorAxis = c.axis;
    // Raising the door shows that the plane passes through the door and not the world origin. In
    // the y case the point ends at height 0.5, above the origin but below the door, and so on the
    // negative side.
    rig.door->gameObject().transform().SetPosition({0.f, 1.f, 0.f});
    rig.door->gameObject().transform().SetEulerAngles({0.f, c.doorYaw, 0.f});
    rig.Actor("Point", 960, glm::vec3(0.f, 1.f, 0.f) + c.point);
    rig.Step();
    EXPECT_EQ(rig.door->GetPlaneSide(960), c.positive);
    // An unknown view gives the same answer as the negative side, so callers cannot tell the two
    // apart by this result.
    EXPECT_FALSE(rig.door->GetPlaneSide(4242));
  }
  // On the plane counts as the negative side: the player's swing turns to the positive angle.
  DoorRig rig;
  rig.Actor("OnThePlane", 961, {2.f, 0.f, 0.f});
  rig.Step();
  rig.door->ShotgunOpenOpenDoorNetwork(961);
  rig.StepFor(0.3f);
  EXPECT_NEAR(rig.Yaw(), 15.f, 1e-3f);
}

}  // namespace
}  // namespace bl::test
