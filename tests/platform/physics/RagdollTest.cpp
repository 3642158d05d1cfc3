/*
 * Takes a ragdoll from loading to destruction, using a seven-bone figure written as JSON and built
 * by the scene loader. The bone list and the object tree are made separately, so the paths in the
 * one must name objects in the other. While posed, the bones are kinematic bodies without joints;
 * Activate turns them into moving bodies held together by joints, and several tests compare the
 * state on either side of that call. Rest rotations have to be read before it, so that the joint
 * angles can be measured against them afterwards.
 */
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "PhysicsTestSupport.h"
#include "platform/engine/SceneLoader.h"
#include "platform/physics/Ragdoll.h"

namespace bl::test {
namespace {

using nlohmann::json;

// Hips, torso, head and two legs of thigh and shin, standing with its feet 5 cm up.
json Bone(const char* bone, const char* parent, json fields) {
  fields["bone"] = bone;
  // The root bone passes null and gets no parent field; the others name the bone their joint hangs
  // from.
  if (parent) fields["parent"] = parent;
  return fields;
}

// Tests pick bones by their place in this list: 0 hips, 1 torso, 2 head, 3 and 4 the left thigh
// and shin, 5 and 6 the right. The expected load messages quote the same indices, so reordering
// the entries breaks both.
json FigureBones() {
  return json::array({
      Bone("Figure/Hips", nullptr, {{"shape", "capsule"}, {"radius", 0.12}, {"height", 0.34}, {"direction", 0}, {"mass", 10}}),
      Bone("Figure/Hips/Torso", "Figure/Hips",
           {{"radius", 0.14}, {"height", 0.5}, {"center", {0, 0.2, 0}}, {"mass", 15}, {"swingLimit", 30}, {"twistLimit", 20}}),
      Bone("Figure/Hips/Torso/Head", "Figure/Hips/Torso",
           {{"shape", "sphere"}, {"radius", 0.11}, {"center", {0, 0.12, 0}}, {"mass", 4}, {"swingLimit", 40}, {"twistLimit", 30}}),
      Bone("Figure/Hips/ThighL", "Figure/Hips",
           {{"radius", 0.07}, {"height", 0.45}, {"center", {0, -0.22, 0}}, {"mass", 7}, {"axis", {0, -1, 0}}, {"swingLimit", 50}, {"twistLimit", 15}}),
      Bone("Figure/Hips/ThighL/ShinL", "Figure/Hips/ThighL",
           {{"radius", 0.06}, {"height", 0.45}, {"center", {0, -0.22, 0}}, {"mass", 4}, {"joint", "hinge"}, {"axis", {1, 0, 0}}, {"minAngle", 0}, {"maxAngle", 100}}),
      Bone("Figure/Hips/ThighR", "Figure/Hips",
           {{"radius", 0.07}, {"height", 0.45}, {"center", {0, -0.22, 0}}, {"mass", 7}, {"axis", {0, -1, 0}}, {"swingLimit", 50}, {"twistLimit", 15}}),
      Bone("Figure/Hips/ThighR/ShinR", "Figure/Hips/ThighR",
           {{"radius", 0.06}, {"height", 0.45}, {"center", {0, -0.22, 0}}, {"mass", 4}, {"joint", "hinge"}, {"axis", {1, 0, 0}}, {"minAngle", 0}, {"maxAngle", 100}}),
  });
}

json Part(const char* name, glm::vec3 at, json children = json::array()) {
  return {{"name", name}, {"position", {at.x, at.y, at.z}}, {"children", children}};
}

// Positions are relative to the parent, so the offset goes to the figure alone and the bones
// follow. Added up, a shin's origin stands at 1 - 0.05 - 0.45 = 0.5 above the figure's.
json FigureScene(const json& bones, glm::vec3 at = {0, 0, 0}) {
  json legL = Part("ThighL", {-0.1f, -0.05f, 0}, {Part("ShinL", {0, -0.45f, 0})});
  json legR = Part("ThighR", {0.1f, -0.05f, 0}, {Part("ShinR", {0, -0.45f, 0})});
  json torso = Part("Torso", {0, 0.3f, 0}, {Part("Head", {0, 0.55f, 0})});
  json hips = Part("Hips", {0, 1.f, 0}, {torso, legL, legR});
  json figure = Part("Figure", at, {hips});
  figure["components"] = {{{"type", "Ragdoll"}, {"fields", {{"bones", bones}}}}};
  return {{"objects", {figure}}};
}

struct RagdollScene : PhysicsScene {
  SceneLoader loader{world};

  // The scene's roots, or null and the message.
  std::optional<std::vector<SceneObject*>> Load(const json& scene, std::string& error) {
    Ragdoll::StaticType();  // known to the loader by name
    World::AwakeGuard guard(world);
    return loader.BuildScene(scene, "figure.json", error);
  }
  // Can be called again with another offset to stand several figures in one world.
  Ragdoll& Figure(glm::vec3 at = {0, 0, 0}) {
    std::string error;
    auto roots = Load(FigureScene(FigureBones(), at), error);
    EXPECT_TRUE(roots) << error;
    return *roots->front()->GetComponent<Ragdoll>();
  }
};

// How far a joint has turned from rest, measured in the joint's frame the way the data
// describes it: the axis tilted (swing), turned about itself (twist), or the hinge's angle.
struct JointAngles {
  // Measure fills all four, but swing and twist describe a cone joint and the last two a hinge, as
  // the reference axis depends on the kind of joint.
  float swing, twist, hinge, offHinge;  // degrees
};

// Needs a bone with a parent, so the root must be left out. It works from world rotations, which
// keeps it valid after the switch, when the bones are no longer nested in one another.
JointAngles Measure(const RagdollBone& b, glm::quat restInParent) {
  const glm::quat now = glm::inverse(b.parent->transform().rotation()) * b.bone->transform().rotation();
  const bool hinge = b.joint == "hinge";
  // Turns the reference axis, z for a hinge and x for a cone, onto the joint's own axis, so the
  // angles below can be read off fixed components whatever the axis is.
  const glm::quat frame = glm::rotation(hinge ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0), glm::normalize(b.axis));
  // Read from the right: into the bone's frame, the present rotation undone by the rest one, and
  // back. A joint still at rest gives the identity and so zero for every angle.
  glm::quat q = glm::inverse(frame) * glm::inverse(restInParent) * now * frame;
  // q and -q are the same rotation; keeping w positive holds the angles below within -180 to 180
  // degrees.
  if (q.w < 0.f) q = -q;
  JointAngles a{};
  // Rounding can push the dot product just past 1, where acos would return NaN, hence the clamp.
  a.swing = glm::degrees(std::acos(std::clamp(glm::dot(q * glm::vec3(1, 0, 0), glm::vec3(1, 0, 0)), -1.f, 1.f)));
  a.twist = glm::degrees(2.f * std::atan2(q.x, q.w));
  // A knee bent by 60 degrees has z = sin 30 = 0.5 and w = cos 30 = 0.866, and twice their atan2
  // gives 60 back.
  a.hinge = glm::degrees(2.f * std::atan2(q.z, q.w));
  a.offHinge = glm::degrees(std::acos(std::clamp(glm::dot(q * glm::vec3(0, 0, 1), glm::vec3(0, 0, 1)), -1.f, 1.f)));
  return a;
}

// Call this while the figure still holds its rest pose. The root gets an identity as a filler, so
// that the result shares its indices with the bone list.
std::vector<glm::quat> RestRotations(const Ragdoll& r) {
  std::vector<glm::quat> rest;
  for (const RagdollBone& b : r.bones)
    rest.push_back(b.parent ? glm::inverse(b.parent->transform().rotation()) * b.bone->transform().rotation()
                            : glm::quat(1, 0, 0, 0));
  return rest;
}

// The lowest point of a bone's shape.
float Lowest(const RagdollBone& b) {
  const Transform& t = b.bone->transform();
  const glm::vec3 c = t.position() + t.rotation() * b.center;
  if (b.shape == "sphere") return c.y - b.radius;
  // The height includes both round caps, so the inner segment reaches half the height less the
  // radius each way. For an upright shin that is 0.225 - 0.06 = 0.165; with its centre at 0.28 the
  // lowest point is 0.28 - 0.165 - 0.06 = 0.055.
  glm::vec3 along(0.f);
  along[b.direction] = 0.5f * b.height - b.radius;
  const glm::vec3 d = t.rotation() * along;
  // Either end of the segment may be the lower one, so only the size of its vertical part counts.
  return c.y - std::fabs(d.y) - b.radius;
}

TEST(PhysicsRagdoll, PosedBonesAreKinematicAndFollowTheirParts) {
  RagdollScene s;
  s.Floor();
  Ragdoll& r = s.Figure();
  s.Frames(2);
  EXPECT_FALSE(r.simulated);
  // The floor has no rigid body, so the count is the seven bones alone.
  EXPECT_EQ(s.physics.bodyCount(), 7);
  EXPECT_EQ(s.physics.jointCount(), 0);
  SceneObject& shin = *r.bones[4].bone;
  EXPECT_TRUE(shin.GetComponent<Rigidbody>()->isKinematic);
  // Held in the air by its pose: nothing falls.
  s.Frames(30);
  EXPECT_NEAR(shin.transform().position().y, 0.5f, 1e-4f);
  EXPECT_EQ(&shin.transform().parent()->gameObject(), r.bones[3].bone.get());
}

TEST(PhysicsRagdoll, FallsAndComesToRestOnTheFloorWithinItsLimits) {
  RagdollScene s;
  s.Floor();
  Ragdoll& r = s.Figure();
  s.Frames(1);
  // Taken before the switch and the spins, as these rotations are the zero that the limits are
  // measured from.
  const std::vector<glm::quat> rest = RestRotations(r);
  r.Activate();
  // A shove at the chest so that it folds rather than stands.
  r.bones[1].bone->GetComponent<Rigidbody>()->AddForce({0, 0, 3}, ForceMode::VelocityChange);
  // Every joint flung far past its limits, the knees one each way and the neck twisted.
  const glm::vec3 spin[] = {{0, 0, 0}, {0, 0, 20}, {0, 25, 0}, {20, 0, 0}, {30, 0, 0}, {-20, 0, 0}, {-30, 0, 0}};
  for (size_t i = 0; i < r.bones.size(); ++i) r.bones[i].bone->GetComponent<Rigidbody>()->SetAngularVelocity(spin[i]);
  EXPECT_EQ(s.physics.jointCount(), 6);
  float lowest = 1.f;
  // Six seconds, stepped one frame at a time so that a brief dip below the floor is caught and not
  // just the final pose.
  for (int frame = 0; frame < 360; ++frame) {
    s.world.Step();
    for (const RagdollBone& b : r.bones) lowest = std::min(lowest, Lowest(b));
  }
  // The solver lets a landing bone sink a few centimetres for a step; none passes through.
  EXPECT_GT(lowest, -0.05f) << "a bone sank into the floor";
  const float hipsY = r.bones[0].bone->transform().position().y;
  EXPECT_LT(hipsY, 0.5f) << "it came down";
  for (const RagdollBone& b : r.bones) {
    const Rigidbody& body = *b.bone->GetComponent<Rigidbody>();
    EXPECT_LT(glm::length(body.velocity()), 0.1f) << b.bone->name() << " still moves";
    EXPECT_LT(Lowest(b), 0.35f) << b.bone->name() << " lies on the floor";
    // Tighter than the bound during the fall, since a body at rest has no landing speed left to
    // absorb.
    EXPECT_GT(Lowest(b), -0.015f) << b.bone->name() << " rests on top of the floor";
    // After the switch each bone sits directly under the figure, not under its parent bone as in
    // the posed test.
    EXPECT_EQ(&b.bone->transform().parent()->gameObject(), &r.gameObject());
  }
  constexpr float kSlack = 4.f;  // the solver lets a joint overshoot a little
  // Starts at 1 because the hips have no joint to measure.
  for (size_t i = 1; i < r.bones.size(); ++i) {
    const RagdollBone& b = r.bones[i];
    const JointAngles a = Measure(b, rest[i]);
    if (b.joint == "hinge") {
      EXPECT_GE(a.hinge, b.minAngle - kSlack) << b.bone->name();
      EXPECT_LE(a.hinge, b.maxAngle + kSlack) << b.bone->name();
      EXPECT_LT(a.offHinge, kSlack) << b.bone->name() << " turned off its hinge";
    } else {
      EXPECT_LE(a.swing, b.swingLimit + kSlack) << b.bone->name();
      EXPECT_LE(std::fabs(a.twist), b.twistLimit + kSlack) << b.bone->name();
    }
  }
}

// Posed by moving its root, as an animated body is; the switch keeps that speed.
class Pusher : public Component {
  BL_COMPONENT(Pusher, Component)
 public:
  glm::vec3 velocity{0.f};

 protected:
  void Update() override {
    transform().SetPosition(transform().position() + velocity * world().time().deltaTime);
  }
};

TEST(PhysicsRagdoll, StartsFromThePoseAndSpeedOfTheAnimatedBody) {
  RagdollScene s;
  s.Floor();
  Ragdoll& r = s.Figure();
  // The pusher moves only the figure's transform and sets no body's velocity, so the speed found
  // on the bones after the switch must come from how their pose moved.
  auto& pusher = r.gameObject().AddComponent<Pusher>();
  pusher.velocity = {2.f, 0.f, 0.f};
  // Registered as the animator, so that Activate disables it and it stops moving the root.
  r.animator = &pusher;
  s.Frames(20);
  const glm::vec3 hipsBefore = r.bones[0].bone->transform().position();
  r.Activate();
  EXPECT_FALSE(pusher.enabled());
  ExpectNear(r.bones[0].bone->transform().position(), hipsBefore, 1e-4f, "the pose stays at the switch");
  for (const RagdollBone& b : r.bones)
    ExpectNear(b.bone->GetComponent<Rigidbody>()->velocity(), {2.f, 0.f, 0.f}, 0.05f, b.bone->name());
  s.Frames(1);
  EXPECT_NEAR(r.bones[0].bone->transform().position().x, hipsBefore.x + 2.f / 60.f, 0.01f);
}

TEST(PhysicsRagdoll, ABodyDoubleSwitchedOnAtDeathTakesThePoseAndTheSpeedItIsGiven) {
  RagdollScene s;
  s.Floor();
  json scene = FigureScene(FigureBones());
  // Set before the load, so the figure never becomes active and no bodies are made for it.
  scene["objects"][0]["active"] = false;
  std::string error;
  auto roots = s.Load(scene, error);
  ASSERT_TRUE(roots) << error;
  Ragdoll& r = *roots->front()->GetComponent<Ragdoll>();
  s.Frames(1);
  EXPECT_EQ(s.physics.bodyCount(), 0) << "a double waiting inside the person costs nothing";
  // The person's pose at death: the left knee bent.
  Transform& shin = r.bones[4].bone->transform();
  shin.SetLocalRotation(glm::angleAxis(glm::radians(60.f), glm::vec3(1, 0, 0)));
  // This is the shin's origin, at the knee, which the bend itself leaves in place.
  const glm::vec3 foot = shin.position();
  r.gameObject().SetActive(true);
  // The double has not moved while inactive, so there is no motion to take a speed from and the
  // caller passes it in. The figure must be active first.
  r.Activate({0.f, 0.f, 3.f});
  ExpectNear(shin.position(), foot, 1e-4f, "the pose stays at the switch");
  for (const RagdollBone& b : r.bones)
    ExpectNear(b.bone->GetComponent<Rigidbody>()->velocity(), {0.f, 0.f, 3.f}, 1e-4f, b.bone->name());
  EXPECT_EQ(s.physics.jointCount(), 6);
}

TEST(PhysicsRagdoll, ThrownAtAWallStaysOnItsSide) {
  RagdollScene s;
  s.Floor();
  s.Box("Wall", {1.5f, 1.5f, 0.f}, {0.1f, 3.f, 6.f});  // its near face at x = 1.45
  Ragdoll& r = s.Figure();
  auto& pusher = r.gameObject().AddComponent<Pusher>();
  // At 8 units a second a frame covers 0.133, more than the wall's thickness of 0.1, so a bone
  // could skip through between two frames if contacts were missed.
  pusher.velocity = {8.f, 0.f, 0.f};
  r.animator = &pusher;
  s.Frames(3);
  r.Activate();
  float furthest = -1.f;
  for (int frame = 0; frame < 180; ++frame) {
    s.world.Step();
    // Tracks the bones' origins, not their surfaces, which is why the lower bound below stays well
    // short of the wall's face.
    for (const RagdollBone& b : r.bones) furthest = std::max(furthest, b.bone->transform().position().x);
  }
  EXPECT_LT(furthest, 1.45f);
  EXPECT_GT(furthest, 1.f) << "it reached the wall";
}

struct BadList {
  const char* what;
  std::function<void(json&)> spoil;
  const char* expected;  // part of the message
};

TEST(PhysicsRagdoll, BadBoneListsFailTheLoadWithOneMessage) {
  // Each case damages a fresh copy of a valid list in one way. Erasing entry 3 moves the left shin
  // from 4 to 3, so that message names bones[3]; a duplicate is reported at the later entry and
  // points back to the first.
  const BadList cases[] = {
      {"missing path", [](json& b) { b[2]["bone"] = "Figure/Hips/Torso/Neck"; },
       "component Ragdoll, field \"bones[2]\", field \"bone\": there is no object \"Figure/Hips/Torso/Neck\""},
      {"unknown shape", [](json& b) { b[3]["shape"] = "cylinder"; },
       "bones[3] (\"Figure/Hips/ThighL\"): the shape \"cylinder\" is not one of capsule, box, sphere"},
      {"joint to a bone not listed", [](json& b) { b.erase(3); },
       "bones[3] (\"Figure/Hips/ThighL/ShinL\"): the joint's parent \"Figure/Hips/ThighL\" is not a listed bone"},
      {"unknown joint", [](json& b) { b[4]["joint"] = "ball"; },
       "bones[4] (\"Figure/Hips/ThighL/ShinL\"): the joint \"ball\" is not one of coneTwist, hinge"},
      {"hinge limits the wrong way round", [](json& b) { b[4]["minAngle"] = 90; b[4]["maxAngle"] = 10; },
       "bones[4] (\"Figure/Hips/ThighL/ShinL\"): a hinge's limits run from minAngle to maxAngle"},
      {"a bone listed twice", [](json& b) { b[6]["bone"] = "Figure/Hips/ThighL/ShinL"; },
       "bones[6] (\"Figure/Hips/ThighL/ShinL\"): the bone is listed already as bones[4]"},
      {"a bone outside the body", [](json& b) { b[0]["bone"] = "Figure"; },
       "bones[0] (\"Figure\"): a bone must be an object below the ragdoll's own"},
      {"no mass", [](json& b) { b[1]["mass"] = 0; }, "bones[1] (\"Figure/Hips/Torso\"): the mass must be above 0"},
  };
  for (const BadList& c : cases) {
    RagdollScene s;
    json bones = FigureBones();
    c.spoil(bones);
    std::string error;
    EXPECT_FALSE(s.Load(FigureScene(bones), error)) << c.what;
    EXPECT_NE(error.find("figure.json: object \"Figure\""), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    // No floor is added in this test, so any root found here would be left over from the failed
    // load.
    EXPECT_TRUE(s.world.roots().empty()) << c.what << ": nothing half-built stays";
    EXPECT_EQ(s.physics.bodyCount(), 0) << c.what;
  }
}

TEST(PhysicsRagdoll, NothingStaysInThePhysicsOnceTheBodyIsDestroyed) {
  RagdollScene s;
  s.Floor();
  Ragdoll& posed = s.Figure({-2, 0, 0});
  Ragdoll& limp = s.Figure({2, 0, 0});
  s.Frames(1);
  limp.Activate();
  s.Frames(30);
  // Two figures of seven bones each, but only the limp one has joints.
  EXPECT_EQ(s.physics.bodyCount(), 14);
  EXPECT_EQ(s.physics.jointCount(), 6);
  // A shin shot off takes its knee with it; the rest hangs on.
  s.world.Destroy(*limp.bones[4].bone);
  s.Frames(2);
  EXPECT_EQ(s.physics.bodyCount(), 13);
  EXPECT_EQ(s.physics.jointCount(), 5);
  s.world.Destroy(limp.gameObject());
  s.world.Destroy(posed.gameObject());
  s.Frames(2);
  EXPECT_EQ(s.physics.bodyCount(), 0);
  EXPECT_EQ(s.physics.jointCount(), 0);
  // Cast down where the limp figure stood: reaching the floor shows that no collider was left
  // behind.
  auto hit = s.physics.Raycast({2, 3, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->gameObject().name(), "Floor");
}

}  // namespace
}  // namespace bl::test
