#pragma once
// A body of jointed parts that falls limp. Each listed bone (an object below the ragdoll's own)
// gets a collider of its shape and a Rigidbody; while the body is posed by animation or code
// the bodies are kinematic and follow their bones, so they know how fast each part moves.
// Activate() is the switch: the bones become dynamic bodies from their current pose and
// velocity, joined to their parents by cone-twist or hinge joints with the listed limits, and
// the posing component stops. The bones then hang directly under the ragdoll's object (each
// body writes its own world pose), collide with the level and with each other except across
// a joint, and go with the object when it is destroyed. Limits count from the pose the bones
// have when the ragdoll is loaded (or wakes, when made in code: fill the list inside a
// World::AwakeGuard, as the loader does). See docs/ragdoll-format.md.
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Component.h"

class btTypedConstraint;

namespace bl {

class PhysicsWorld;

struct RagdollBone {
  Ref<SceneObject> bone;
  Ref<SceneObject> parent;        // a listed bone; empty for a bone with no joint (the hips)
  std::string shape = "capsule";  // "capsule", "box" or "sphere"
  glm::vec3 center{0.f};          // of the shape, in the bone's space
  float radius = 0.1f;            // capsule and sphere
  float height = 0.4f;            // capsule, end caps included
  int32_t direction = 1;          // capsule axis: 0, 1, 2 = x, y, z
  glm::vec3 size{0.2f};           // box
  float mass = 5.f;               // kg
  std::string joint = "coneTwist";  // "coneTwist" or "hinge"
  glm::vec3 anchor{0.f};          // the joint's point in the bone's space
  glm::vec3 axis{0.f, 1.f, 0.f};  // twist axis (coneTwist) or hinge axis, in the bone's space
  float swingLimit = 30.f;        // coneTwist: degrees the axis may tilt away from rest
  float twistLimit = 20.f;        // coneTwist: degrees either way about the axis
  float minAngle = -30.f;         // hinge: degrees about the axis from rest
  float maxAngle = 30.f;

  void Visit(FieldVisitor& v) {
    v("bone", bone);
    v("parent", parent);
    v("shape", shape);
    v("center", center);
    v("radius", radius);
    v("height", height);
    v("direction", direction);
    v("size", size);
    v("mass", mass);
    v("joint", joint);
    v("anchor", anchor);
    v("axis", axis);
    v("swingLimit", swingLimit);
    v("twistLimit", twistLimit);
    v("minAngle", minAngle);
    v("maxAngle", maxAngle);
  }
};

class Ragdoll : public Component {
  BL_COMPONENT(Ragdoll, Component)
 public:
  Ragdoll();
  ~Ragdoll() override;

  std::vector<RagdollBone> bones;
  Ref<Component> animator;  // what poses the body (an Animator or the game's own); stopped at the switch
  bool simulated = false;   // state: the switch has happened

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("bones", bones);
    v("animator", animator);
    v("simulated", simulated);
  }

  static void DeclareMethods(MethodRegistrar<Ragdoll>& r);

  // The first rule the bone list breaks ("bones[2] (\"Body/Knee\"): ..."), or empty.
  std::string Problem() const;
  // The switch from posed to simulated; once only. A ragdoll with a bad bone list stays posed.
  // bodyVelocity is added to every bone's own: the speed of the person a body double takes
  // over, as the double was not moving with them.
  void Activate(glm::vec3 bodyVelocity = glm::vec3(0.f));

  std::string OnLoaded() override;

  // A person's death into its body double: the double's bones take the live bones' local poses
  // (index-matched), the double leaves the person for `parent` (so it outlives them), shows,
  // and its Ragdoll, if it has one, goes limp with the person's `velocity`.
  static void TakeOver(SceneObject& bodyDouble, const std::vector<Ref<SceneObject>>& liveBones,
                       const std::vector<Ref<SceneObject>>& doubleBones, Transform* parent, glm::vec3 velocity);

 protected:
  void Awake() override;

 private:
  struct Rest {
    glm::vec3 position{0.f};  // the bone in its parent bone's space
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  };

  void ActivateEvent() { Activate(); }
  void CaptureRest();
  void MakeBodies();
  void MakeJoints();
  void RemoveJoints();

  std::vector<Rest> rest_;  // index-matched with bones
  bool bodiesMade_ = false;
  PhysicsWorld* physics_ = nullptr;
  std::vector<std::unique_ptr<btTypedConstraint>> joints_;
};

}  // namespace bl
