// Clips with poses set the local position and rotation of the object's child parts: between
// keys, layer over layer by weight, and across a crossfade; a path that names no child is
// refused with one message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "platform/engine/MathUtil.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;

// A body with an arm below it and a hand beside it, as a template would give them.
struct PoseRig {
  SceneObject& object;
  Transform& arm;
  Transform& hand;
  Animator& animator;
};

PoseRig MakeRig(AnimWorld& w, std::string_view json, const std::string& name = "Hostile1") {
  w.library.Add("Test", ParseController(json, "data/animation/Test.json"));
  SceneObject& o = w.world.CreateObject(name);
  SceneObject& body = w.world.CreateObject("Body", &o);
  SceneObject& arm = w.world.CreateObject("Arm", &body);
  arm.transform().SetLocalPosition({0.2f, 1.4f, 0.f});
  SceneObject& hand = w.world.CreateObject("Hand", &o);
  hand.transform().SetLocalPosition({0.f, 1.f, 0.3f});
  Animator& a = o.AddComponent<Animator>();
  a.controller = "Test";
  w.world.Step(0.f);
  return {o, arm.transform(), hand.transform(), a};
}

float PitchOf(const Transform& t) {
  const glm::vec3 e = math::EulerAngles(t.localRotation());
  return e.x > 180.f ? e.x - 360.f : e.x;
}

void ExpectNear(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

const char* const kSwing = R"({
  "parameters": [{"name": "still", "type": "bool"}],
  "layers": [{
    "name": "Base", "defaultState": "swing",
    "states": [
      {"name": "swing", "clip": {"name": "Swing", "length": 2, "loop": true, "poses": [
        {"part": "Body/Arm", "keys": [{"time": 0, "rotation": [-40, 0, 0]}, {"time": 1, "rotation": [40, 0, 0]},
                                      {"time": 2, "rotation": [-40, 0, 0]}]},
        {"part": "Hand", "keys": [{"time": 0.5, "position": [0, 1, 0.3]}, {"time": 1.5, "position": [0, 2, 0.3]}]}
       ]},
       "transitions": [{"to": "still", "conditions": [{"parameter": "still", "mode": "true"}]}]},
      {"name": "still", "clip": {"name": "Still", "length": 1, "loop": true}}
    ]
  }]
})";

TEST(AnimatorPose, PartsMoveBetweenKeysAndHoldOutsideThem) {
  AnimWorld w;
  PoseRig rig = MakeRig(w, kSwing);
  w.Frames(5);  // 0.5 s: half way from -40 to 40; the hand has not started
  EXPECT_NEAR(PitchOf(rig.arm), 0.f, 1e-3f);
  ExpectNear(rig.hand.localPosition(), {0.f, 1.f, 0.3f});
  ExpectNear(rig.arm.localPosition(), {0.2f, 1.4f, 0.f});  // rotation keys leave the position to the template
  w.Frames(5);
  EXPECT_NEAR(PitchOf(rig.arm), 40.f, 1e-3f);
  ExpectNear(rig.hand.localPosition(), {0.f, 1.5f, 0.3f});
  w.Frames(8);  // 1.8 s: the arm swings back, the hand holds its last key
  EXPECT_NEAR(PitchOf(rig.arm), -24.f, 1e-2f);
  ExpectNear(rig.hand.localPosition(), {0.f, 2.f, 0.3f});
  w.Frames(5);  // 2.3 s: the second loop
  EXPECT_NEAR(PitchOf(rig.arm), -16.f, 1e-2f);
  ExpectNear(rig.hand.localPosition(), {0.f, 1.f, 0.3f});
}

TEST(AnimatorPose, AStateThatPosesNothingGivesThePartsBackToTheTemplate) {
  AnimWorld w;
  PoseRig rig = MakeRig(w, kSwing);
  w.Frames(13);
  rig.animator.SetBool("still", true);
  w.Frames(1);
  EXPECT_NEAR(PitchOf(rig.arm), 0.f, 1e-3f);
  ExpectNear(rig.arm.localPosition(), {0.2f, 1.4f, 0.f});
  ExpectNear(rig.hand.localPosition(), {0.f, 1.f, 0.3f});
}

const char* const kLayers = R"({
  "layers": [
    {"name": "Base", "defaultState": "stand", "states": [
      {"name": "stand", "clip": {"name": "Stand", "length": 1, "loop": true, "poses": [
        {"part": "Body/Arm", "keys": [{"time": 0, "position": [0.2, 1.2, 0], "rotation": [20, 0, 0]}]}]}}]},
    {"name": "Upper", "weight": 1, "defaultState": "aim", "states": [
      {"name": "aim", "clip": {"name": "Aim", "length": 1, "loop": true, "poses": [
        {"part": "Body/Arm", "keys": [{"time": 0, "rotation": [-80, 0, 0]}]}]}}]}
  ]
})";

TEST(AnimatorPose, ALayerBlendsItsPoseOverTheLayersBelowByItsWeight) {
  struct Case {
    float weight;
    float pitch;
  };
  for (const Case c : {Case{1.f, -80.f}, Case{0.5f, -30.f}, Case{0.f, 20.f}}) {
    SCOPED_TRACE(c.weight);
    AnimWorld w;
    PoseRig rig = MakeRig(w, kLayers);
    rig.animator.SetLayerWeight(1, c.weight);
    w.Frames(1);
    EXPECT_NEAR(PitchOf(rig.arm), c.pitch, 1e-2f);
    // The upper layer keys no position: the base layer's stands at any weight.
    ExpectNear(rig.arm.localPosition(), {0.2f, 1.2f, 0.f});
  }
}

const char* const kFade = R"({
  "parameters": [{"name": "up", "type": "bool"}],
  "layers": [{
    "name": "Base", "defaultState": "down",
    "states": [
      {"name": "down", "clip": {"name": "Down", "length": 1, "loop": true, "poses": [
        {"part": "Hand", "keys": [{"time": 0, "position": [0, 1, 0]}, {"time": 1, "position": [0, 0, 0]}]}]},
       "transitions": [{"to": "up", "conditions": [{"parameter": "up", "mode": "true"}], "duration": 0.4}]},
      {"name": "up", "clip": {"name": "Up", "length": 1, "poses": [
        {"part": "Hand", "keys": [{"time": 0, "position": [0, 2, 0]}]},
        {"part": "Body/Arm", "keys": [{"time": 0, "rotation": [-90, 0, 0]}]}]},
       "transitions": [{"to": "down", "conditions": [{"parameter": "up", "mode": "false"}], "duration": 0.4}]}
    ]
  }]
})";

TEST(AnimatorPose, ACrossfadeBlendsFromWhereTheStateItLeftStopped) {
  AnimWorld w;
  PoseRig rig = MakeRig(w, kFade);
  w.Frames(5);  // the hand half way down
  rig.animator.SetBool("up", true);
  w.Frames(1);  // 0.6 s: the fade begins; the state left holds its pose from there
  ExpectNear(rig.hand.localPosition(), {0.f, 0.4f, 0.f});
  w.Frames(2);  // half way
  ExpectNear(rig.hand.localPosition(), {0.f, 1.2f, 0.f});
  EXPECT_NEAR(PitchOf(rig.arm), -45.f, 1e-2f);  // from the template's, which the state left did not pose
  w.Frames(2);
  ExpectNear(rig.hand.localPosition(), {0.f, 2.f, 0.f});
  EXPECT_NEAR(PitchOf(rig.arm), -90.f, 1e-2f);

  rig.animator.SetBool("up", false);
  w.Frames(3);  // 0.2 s into the fade back, and into the new state's own clip
  EXPECT_NEAR(PitchOf(rig.arm), -45.f, 1e-2f);  // fading out of a pose the new state does not have
  ExpectNear(rig.hand.localPosition(), {0.f, 1.4f, 0.f});  // half way from 2 to the clip's 0.8
}

TEST(AnimatorPose, APausedAnimatorLeavesThePartsAlone) {
  AnimWorld w;
  PoseRig rig = MakeRig(w, kSwing);
  w.Frames(5);
  rig.arm.SetLocalRotation(math::QuaternionFromEuler({10.f, 0.f, 0.f}));
  rig.animator.speed = 0.f;
  w.Frames(3);
  EXPECT_NEAR(PitchOf(rig.arm), 10.f, 1e-3f);
}

TEST(AnimatorPose, APartTakenOffTheObjectIsNoLongerPosed) {
  AnimWorld w;
  PoseRig rig = MakeRig(w, kSwing);
  w.Frames(2);
  rig.hand.SetParent(nullptr, false);
  rig.hand.SetLocalPosition({5.f, 0.f, 0.f});
  w.Frames(10);
  ExpectNear(rig.hand.localPosition(), {5.f, 0.f, 0.f});
  w.world.Destroy(rig.hand.gameObject());
  w.Frames(2);  // and once it is gone, nothing touches it
  EXPECT_NE(PitchOf(rig.arm), 0.f);
}

TEST(AnimatorPose, APartPathThatNamesNoChildIsOneErrorAndTheAnimatorPlaysNothing) {
  const std::string bad = std::string(kSwing).replace(std::string(kSwing).find("Body/Arm"), 8, "Body/Amr");
  AnimWorld w;
  LogCapture log;
  PoseRig first = MakeRig(w, bad);
  PoseRig second = MakeRig(w, bad, "Hostile2");
  w.Frames(5);
  EXPECT_THAT(log.Warnings(),
              ElementsAre("data/animation/Test.json: clip \"Swing\" poses the part \"Body/Amr\", which is not a child "
                          "of \"Hostile1\"; the animator plays nothing."));
  EXPECT_EQ(first.animator.runtimeController(), nullptr);
  EXPECT_EQ(second.animator.runtimeController(), nullptr);
  ExpectNear(first.hand.localPosition(), {0.f, 1.f, 0.3f});
}

TEST(AnimatorPose, SwappingTheControllerGivesBackWhatTheOldOnePosed) {
  AnimWorld w;
  PoseRig rig = MakeRig(w, kSwing);
  w.Frames(5);
  rig.animator.SetController(ParseController(kLayers));
  ExpectNear(rig.hand.localPosition(), {0.f, 1.f, 0.3f});
  w.Frames(1);
  EXPECT_NEAR(PitchOf(rig.arm), -80.f, 1e-2f);
  ExpectNear(rig.hand.localPosition(), {0.f, 1.f, 0.3f});
}

}  // namespace
}  // namespace bl::test
