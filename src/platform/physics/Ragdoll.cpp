/*
 * Checks a list of bones, records how each jointed bone sits relative to its parent, gives the
 * bones colliders and kinematic bodies, and later makes those bodies dynamic and ties them with
 * Bullet constraints. The order matters: Problem() must pass before CaptureRest() and
 * MakeBodies(), which dereference the bones unchecked, and the bodies must exist before
 * MakeJoints(). A rest_ as long as bones marks the first two steps as done, so Awake() and
 * Activate() each run them only when needed. bodiesMade_ and simulated stop the later steps from
 * running twice.
 */
#include "platform/physics/Ragdoll.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtx/quaternion.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/SphereCollider.h"

namespace bl {

using namespace detail;

namespace {

// NaN fails the comparison and infinity the second test, so both are refused along with zero and
// negatives.
bool Positive(float f) { return f > 0.f && std::isfinite(f); }

// The joint's own frame in the bone's space: Bullet twists a cone-twist joint about its x
// axis and turns a hinge about its z axis.
btTransform JointFrame(const RagdollBone& b) {
  // The frame is the shortest turn from Bullet's axis to the bone's. A cone-twist axis of (0, 1,
  // 0) gives 90 degrees about z, which carries x onto y. normalize() needs the non-zero axis that
  // Problem() insists on.
  const glm::vec3 from = b.joint == "hinge" ? glm::vec3(0.f, 0.f, 1.f) : glm::vec3(1.f, 0.f, 0.f);
  return ToBt(b.anchor, glm::rotation(from, glm::normalize(b.axis)));
}

}  // namespace

Ragdoll::Ragdoll() = default;

// The dynamics world holds raw pointers to the joints, so they must leave it before joints_ frees
// them.
Ragdoll::~Ragdoll() { RemoveJoints(); }

void Ragdoll::DeclareMethods(MethodRegistrar<Ragdoll>& r) { r.AnimationEvent("Activate", &Ragdoll::ActivateEvent); }

std::string Ragdoll::Problem() const {
  auto listed = [&](const SceneObject* o) {
    for (const RagdollBone& b : bones)
      if (b.bone.get() == o) return true;
    return false;
  };
  for (size_t i = 0; i < bones.size(); ++i) {
    const RagdollBone& b = bones[i];
    SceneObject* o = b.bone.get();
    if (!o) return fmt::format("bones[{}] names no bone object", i);
    const std::string which = fmt::format("bones[{}] (\"{}\")", i, o->path());
    auto broken = [&](std::string_view rule) { return fmt::format("{}: {}", which, rule); };
    if (o == &gameObject() || !o->transform().IsChildOf(transform()))
      return broken("a bone must be an object below the ragdoll's own");
    // MakeBodies() would give a bone listed twice two colliders and two bodies. Only earlier
    // entries are searched, so a bone at 0 and 3 is reported at bones[3].
    for (size_t j = 0; j < i; ++j)
      if (bones[j].bone.get() == o) return broken(fmt::format("the bone is listed already as bones[{}]", j));
    // MakeBodies() adds a Rigidbody to each bone, so a list that has been through it no longer
    // passes here; the check belongs before that step.
    if (o->GetComponent<Rigidbody>()) return broken("a bone must not carry a Rigidbody of its own");
    if (b.shape == "capsule") {
      if (!Positive(b.radius) || !Positive(b.height)) return broken("a capsule needs a radius and a height above 0");
      if (b.direction < 0 || b.direction > 2) return broken("a capsule's direction is 0, 1 or 2 (x, y, z)");
    } else if (b.shape == "box") {
      if (!Positive(b.size.x) || !Positive(b.size.y) || !Positive(b.size.z))
        return broken("a box needs a size above 0 on every axis");
    } else if (b.shape == "sphere") {
      if (!Positive(b.radius)) return broken("a sphere needs a radius above 0");
    } else {
      return broken(fmt::format("the shape \"{}\" is not one of capsule, box, sphere", b.shape));
    }
    if (!Positive(b.mass)) return broken("the mass must be above 0");
    // MakeJoints() skips bones without a parent too, so their joint, axis and limits go unchecked.
    if (!b.parent) continue;
    if (b.parent.get() == o) return broken("a bone cannot be jointed to itself");
    // Only listed bones get the Rigidbody a joint needs at its parent end. The parent may come
    // later in the list than its child.
    if (!listed(b.parent.get()))
      return broken(fmt::format("the joint's parent \"{}\" is not a listed bone", b.parent->path()));
    // Written as a negated "greater than" so that a NaN axis is refused as well; the limit tests
    // below use the same form.
    if (!(glm::length(b.axis) > 1e-4f)) return broken("the joint's axis must not be zero");
    if (b.joint == "coneTwist") {
      if (!(b.swingLimit >= 0.f && b.swingLimit <= 180.f) || !(b.twistLimit >= 0.f && b.twistLimit <= 180.f))
        return broken("a cone-twist joint's swingLimit and twistLimit are 0 to 180 degrees");
    } else if (b.joint == "hinge") {
      if (!(b.minAngle >= -180.f && b.minAngle <= b.maxAngle && b.maxAngle <= 180.f))
        return broken("a hinge's limits run from minAngle to maxAngle within -180 to 180 degrees");
    } else {
      return broken(fmt::format("the joint \"{}\" is not one of coneTwist, hinge", b.joint));
    }
  }
  return {};
}

std::string Ragdoll::OnLoaded() {
  std::string problem = Problem();
  if (problem.empty()) CaptureRest();
  return problem;
}

void Ragdoll::Awake() {
  // Equal sizes mean that OnLoaded() has captured the rest poses already. An empty list also
  // matches, and MakeBodies() then does nothing.
  if (rest_.size() != bones.size()) {
    if (std::string problem = Problem(); !problem.empty()) {
      log::Error("Ragdoll on \"{}\": {}; it stays as it is posed.", gameObject().path(), problem);
      return;
    }
    CaptureRest();
  }
  MakeBodies();
}

void Ragdoll::CaptureRest() {
  rest_.assign(bones.size(), Rest{});
  for (size_t i = 0; i < bones.size(); ++i) {
    if (!bones[i].parent) continue;
    const Transform& t = bones[i].bone->transform();
    const Transform& p = bones[i].parent->transform();
    // World offset and rotation are turned into the parent's frame, without its scale. With the
    // parent at (0, 1, 0) turned 90 degrees about z and the bone at (0, 1.5, 0), the rest position
    // is (0.5, 0, 0).
    const glm::quat inverse = glm::inverse(p.rotation());
    rest_[i].position = inverse * (t.position() - p.position());
    rest_[i].rotation = glm::normalize(inverse * t.rotation());
  }
}

void Ragdoll::MakeBodies() {
  if (bodiesMade_ || bones.empty()) return;  // a list filled after waking gets its bodies at the switch
  bodiesMade_ = true;
  // RemoveJoints() relies on this pointer; joints are made only after it is set.
  physics_ = &PhysicsWorld::Of(world());
  for (RagdollBone& b : bones) {
    SceneObject& o = *b.bone;
    if (b.shape == "capsule") {
      auto& c = o.AddComponent<CapsuleCollider>();
      c.radius = b.radius;
      c.height = b.height;
      c.direction = b.direction;
      c.center = b.center;
    } else if (b.shape == "box") {
      auto& c = o.AddComponent<BoxCollider>();
      c.size = b.size;
      c.center = b.center;
    } else {
      // Problem() has refused other shape names, so what is left is a sphere.
      auto& c = o.AddComponent<SphereCollider>();
      c.radius = b.radius;
      c.center = b.center;
    }
    auto& body = o.AddComponent<Rigidbody>();
    body.mass = b.mass;
    body.SetKinematic(true);
  }
}

void Ragdoll::Activate(glm::vec3 bodyVelocity) {
  if (simulated) return;
  if (rest_.size() != bones.size()) {
    // Switched before it woke (made in code and activated in the same breath).
    if (!Problem().empty()) return;
    CaptureRest();
  }
  MakeBodies();
  simulated = true;
  // The posing component stops first: once the bodies are dynamic, Rigidbody::Sync() would take
  // its writes to the bones as teleports.
  if (Component* posing = animator.get()) posing->SetEnabled(false);
  for (RagdollBone& b : bones) {
    Rigidbody* body = b.bone->GetComponent<Rigidbody>();
    if (!body) continue;
    // Bullet measured the kinematic body's motion over the last step; the switch zeroes it.
    const glm::vec3 v = body->velocity() + bodyVelocity;
    const glm::vec3 w = body->angularVelocity();
    // Were a shin still under its thigh, the thigh's pose written by EndFrame() would move the
    // shin's transform too, and Sync() would teleport the shin's body.
    b.bone->transform().SetParent(&transform(), true);
    body->SetKinematic(false);
    // Velocities can be set only now, since a kinematic body ignores them. A bone moving at (0, 0,
    // 2) with a bodyVelocity of (0, 0, 3) starts at (0, 0, 5).
    body->SetVelocity(v);
    body->SetAngularVelocity(w);
  }
  MakeJoints();
}

void Ragdoll::MakeJoints() {
  for (size_t i = 0; i < bones.size(); ++i) {
    const RagdollBone& b = bones[i];
    if (!b.parent) continue;
    Rigidbody* child = b.bone->GetComponent<Rigidbody>();
    Rigidbody* parent = b.parent->GetComponent<Rigidbody>();
    // A joint needs both of its bodies in the dynamics world; otherwise the bone goes without one.
    if (!child || !parent || !child->inDynamics_ || !parent->inDynamics_) continue;
    const btTransform inChild = JointFrame(b);
    // The same joint frame as the parent saw it at rest, so the two frames coincide in the rest
    // pose and angles count from there, even if the switch comes in mid-stride. With a rest offset
    // of (0, -0.4, 0), no rotation and a zero anchor, the parent's end is at (0, -0.4, 0).
    const btTransform inParent = ToBt(rest_[i].position, rest_[i].rotation) * inChild;
    std::unique_ptr<btTypedConstraint> joint;
    if (b.joint == "hinge") {
      // Changing sign also swaps the limits: 0 to 120 degrees becomes -120 to 0.
      auto hinge = std::make_unique<btHingeConstraint>(*parent->body_, *child->body_, inParent, inChild);
      // Bullet counts the hinge's angle the other way round from a turn of the bone about
      // its axis, which is how the data gives it.
      hinge->setLimit(-glm::radians(b.maxAngle), -glm::radians(b.minAngle));
      joint = std::move(hinge);
    } else {
      auto cone = std::make_unique<btConeTwistConstraint>(*parent->body_, *child->body_, inParent, inChild);
      const float swing = glm::radians(b.swingLimit);
      // Equal swing spans make the cone round, so the bone tilts equally far in every direction.
      cone->setLimit(swing, swing, glm::radians(b.twistLimit));
      joint = std::move(cone);
    }
    // RemoveJoints() takes out only joints that still carry this mark, so one already removed is
    // not removed again.
    joint->setUserConstraintId(kJointLive);
    // Linked bodies never collide: a thigh overlaps its hip at the joint. That flag is also
    // what lists the joint on both bodies, so that a body leaving the world takes it out first.
    physics_->dynamics_->addConstraint(joint.get(), true);
    joints_.push_back(std::move(joint));
  }
}

void Ragdoll::RemoveJoints() {
  for (auto& joint : joints_)
    if (joint->getUserConstraintId() == kJointLive) physics_->dynamics_->removeConstraint(joint.get());
  joints_.clear();
}

void Ragdoll::TakeOver(SceneObject& bodyDouble, const std::vector<Ref<SceneObject>>& liveBones,
                       const std::vector<Ref<SceneObject>>& doubleBones, Transform* parent, glm::vec3 velocity) {
  // Bones beyond the shorter list keep their pose: with 12 live and 10 double bones, 10 pairs are
  // copied.
  const size_t n = std::min(liveBones.size(), doubleBones.size());
  for (size_t i = 0; i < n; ++i) {
    if (!liveBones[i] || !doubleBones[i]) continue;
    const Transform& from = liveBones[i]->transform();
    Transform& to = doubleBones[i]->transform();
    // Local poses are copied before Activate(), so the double's bodies start in the live pose. The
    // copy matches only where both skeletons are parented alike.
    to.SetLocalPosition(from.localPosition());
    to.SetLocalRotation(from.localRotation());
  }
  bodyDouble.transform().SetParent(parent, true);
  // Showing the double comes before the switch, because MakeJoints() passes over bodies that are
  // not in the dynamics world.
  bodyDouble.SetActive(true);
  if (auto* body = bodyDouble.GetComponent<Ragdoll>()) body->Activate(velocity);
}

}  // namespace bl
