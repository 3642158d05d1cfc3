/*
 * Keeps a Bullet body and its object's Transform in step. A physics phase runs through Sync(),
 * which takes in changed fields, shapes and poses, then BeginFrame(), BeforeSubStep() and
 * EndFrame(). A dynamic body writes its result into the transform, while a kinematic one is moved
 * towards it. The applied and synced members remember what Bullet was last given, so that changes
 * can be found by comparison. Work on the shape or the kind of body takes it out of the dynamics
 * world and puts it back afterwards if it was there.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"

namespace bl {

using namespace detail;

namespace {
// Bullet scales velocity by (1 - damping)^dt each step; this gives dv/dt = -drag * v.
float DampingFor(float drag) { return 1.f - std::exp(-std::max(drag, 0.f)); }
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  if (physics_) physics_->Remove(*this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Of(world()).Add(*this); }

void Rigidbody::OnDisable() {
  if (physics_) physics_->Remove(*this);
}

void Rigidbody::Create() {
  // A Bullet body needs a shape, so an empty one stands in until RebuildShape() has colliders to
  // use.
  shape_ = std::make_unique<btEmptyShape>();
  hasShape_ = false;
  btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, shape_.get(), btVector3(0.f, 0.f, 0.f));
  body_ = std::make_unique<btRigidBody>(info);
  body_->setUserPointer(this);
  body_->setUserIndex(kTagBody);
  // Bullet's default thresholds put a slowly rolling body to sleep too early.
  body_->setSleepingThresholds(0.15f, 0.15f);
  const Transform& t = transform();
  const btTransform pose = ToBt(t.position(), t.rotation());
  body_->setWorldTransform(pose);
  body_->setInterpolationWorldTransform(pose);
  // Recording the starting pose keeps the first Sync() from taking it for a teleport.
  syncedMatrix_ = t.localToWorldMatrix();
  lastPosition_ = t.position();
  lastRotation_ = t.rotation();
  // Valid masses and drags are never negative, so -1 makes the next ApplySettings() send the real
  // ones.
  appliedMass_ = appliedDrag_ = appliedAngularDrag_ = -1.f;
  appliedKinematic_ = false;
  appliedGravity_ = !useGravity;  // forces the first application
}

void Rigidbody::Destroy() {
  // The body points at the shape, so it goes first. The colliders in children_ are not owned here
  // and are merely forgotten.
  body_.reset();
  shape_.reset();
  children_.clear();
  inDynamics_ = false;
}

void Rigidbody::AddToWorld() {
  const int group = appliedKinematic_ ? kGroupKinematic : kGroupDynamic;
  // A body without a shape gets mask 0: it still moves but collides with nothing.
  const int mask = !hasShape_ ? 0 : appliedKinematic_ ? kMaskFixed : kMaskDynamic;
  physics_->dynamics_->addRigidBody(body_.get(), group, mask);
  physics_->NoteInsert();
  if (appliedKinematic_) {
    body_->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    // Forced, because Bullet's ordinary state setter does not leave DISABLE_DEACTIVATION, which a
    // formerly kinematic body still has.
    body_->forceActivationState(ACTIVE_TAG);
    body_->setDeactivationTime(0.f);
  }
  inDynamics_ = true;
  // Bullet may hand the body the dynamics world's own gravity on insertion, so the setting is
  // applied again after it.
  ApplyGravity();
}

void Rigidbody::RemoveFromWorld() {
  if (!inDynamics_) return;
  physics_->dynamics_->removeRigidBody(body_.get());
  inDynamics_ = false;
}

// The body must be out of the dynamics world.
void Rigidbody::RebuildShape() {
  // More than 8 children get a bounding tree; with fewer, Bullet simply goes through them all.
  // Each child's offset is its center times the scale: (0.5, 0, 0) at scale (2, 1, 1) sits at (1,
  // 0, 0).
  auto compound = std::make_unique<btCompoundShape>(children_.size() > 8);
  for (Collider* c : children_)
    if (c->shape_)
      compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(c->scale_ * c->center)), c->shape_.get());
  std::unique_ptr<btCollisionShape> next;
  hasShape_ = compound->getNumChildShapes() > 0;
  if (hasShape_)
    next = std::move(compound);
  else
    next = std::make_unique<btEmptyShape>();
  // The body must have the new shape before the next line frees the old one.
  body_->setCollisionShape(next.get());
  shape_ = std::move(next);
  if (hasShape_) {
    // Continuous collision for small fast bodies (a thrown grenade against a thin wall).
    btVector3 min, max;
    shape_->getAabb(btTransform::getIdentity(), min, max);
    const btVector3 size = max - min;
    // A body 0.1 thick at its thinnest is swept once it moves more than 0.05 in a step, using a
    // sphere of radius 0.04 that fits inside it.
    const float smallest = std::min({size.x(), size.y(), size.z()});
    body_->setCcdMotionThreshold(0.5f * smallest);
    body_->setCcdSweptSphereRadius(0.4f * smallest);
  } else {
    // A zero threshold turns the sweep off.
    body_->setCcdMotionThreshold(0.f);
  }
  // Inertia depends on the shape, so it is worked out again. A kinematic body must keep its zero
  // mass.
  if (!appliedKinematic_) ApplyMass();
  UpdateChildPoses();
}

void Rigidbody::ApplySettings() {
  if (!body_) return;
  // The kind of body is settled first because it decides whether the mass applies at all;
  // ApplyKinematic() has set the mass already when the body turns dynamic.
  if (isKinematic != appliedKinematic_) ApplyKinematic();
  if (!appliedKinematic_ && mass != appliedMass_) ApplyMass();
  if (drag != appliedDrag_ || angularDrag != appliedAngularDrag_) {
    if (drag < 0.f || angularDrag < 0.f)
      log::Warn("Rigidbody on \"{}\": drag {} and angularDrag {} must not be negative; using 0 for a negative one.",
                gameObject().path(), drag, angularDrag);
    // A drag of 2 gives a damping of about 0.865, leaving some 13.5% of the velocity after one
    // second.
    body_->setDamping(DampingFor(drag), DampingFor(angularDrag));
    appliedDrag_ = drag;
    appliedAngularDrag_ = angularDrag;
  }
  if (useGravity != appliedGravity_) ApplyGravity();
}

void Rigidbody::ApplyKinematic() {
  const bool was = inDynamics_;
  RemoveFromWorld();
  appliedKinematic_ = isKinematic;
  if (appliedKinematic_) {
    // Bullet flags a body of zero mass as static, so that flag is cleared after this call and
    // replaced by the kinematic one.
    body_->setMassProps(0.f, btVector3(0.f, 0.f, 0.f));
    body_->setCollisionFlags((body_->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                             btCollisionObject::CF_KINEMATIC_OBJECT);
    appliedMass_ = -1.f;  // given again when it turns dynamic
  } else {
    body_->setCollisionFlags(body_->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    ApplyMass();
  }
  body_->setLinearVelocity(btVector3(0.f, 0.f, 0.f));
  body_->setAngularVelocity(btVector3(0.f, 0.f, 0.f));
  // Bullet measures a kinematic body's velocity from its interpolation pose to its current one; a
  // stale pose here would show up as a jump.
  body_->setInterpolationWorldTransform(body_->getWorldTransform());
  pendingForce_ = pendingAcceleration_ = glm::vec3(0.f);
  // Group and mask are given on insertion, so only adding the body again brings them in line with
  // its new kind.
  if (was) AddToWorld();
}

void Rigidbody::ApplyMass() {
  float m = mass;
  if (!(m > 0.f) || !std::isfinite(m)) {
    log::Warn("Rigidbody on \"{}\": mass is {}, but a mass above 0 was expected; using 1.", gameObject().path(), mass);
    m = 1.f;
  }
  btVector3 inertia(0.f, 0.f, 0.f);
  // An empty shape cannot supply an inertia, so a solid ball's 2/5 * m * r^2 is used: with r = 0.1
  // and 5 kg that is 0.02.
  if (hasShape_)
    shape_->calculateLocalInertia(m, inertia);
  else
    inertia.setValue(0.004f * m, 0.004f * m, 0.004f * m);  // a 10 cm ball
  body_->setMassProps(m, inertia);
  // Refreshes the world-space inertia for the current rotation; setMassProps() changes only the
  // local one.
  body_->updateInertiaTensor();
  // Keeps the field's value rather than the substitute 1, so a mass of 0 does not look changed at
  // the next ApplySettings().
  appliedMass_ = mass;
  ApplyGravity();  // Bullet keeps gravity as a force, so it follows the mass
}

void Rigidbody::ApplyGravity() {
  if (useGravity) {
    // While the flag is set, Bullet does not put the dynamics world's gravity on the body.
    body_->setFlags(body_->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body_->setGravity(ToBt(physics_->gravity_));
  } else {
    body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body_->setGravity(btVector3(0.f, 0.f, 0.f));
  }
  appliedGravity_ = useGravity;
}

void Rigidbody::UpdateChildPoses() {
  const btTransform& w = body_->getWorldTransform();
  const glm::vec3 p = ToGlm(w.getOrigin());
  const glm::quat r = ToGlm(w.getRotation());
  // Poses come from the Bullet body, not the transform. For a body at (0, 2, 0) turned 90 degrees
  // about z, a collider offset by (1, 0, 0) lies at (0, 3, 0).
  for (Collider* c : children_) physics_->UpdatePose(*c, p + r * (c->scale_ * c->center), r);
}

void Rigidbody::AddChild(Collider& c) {
  const bool was = inDynamics_;
  RemoveFromWorld();
  // Sorting by creation index makes the compound's child order independent of the order in which
  // colliders are added.
  auto at = std::upper_bound(children_.begin(), children_.end(), c.creationIndex(),
                             [](uint64_t i, const Collider* o) { return i < o->creationIndex(); });
  children_.insert(at, &c);
  RebuildShape();
  if (was) AddToWorld();
}

void Rigidbody::RemoveChild(Collider& c) {
  const bool was = inDynamics_;
  RemoveFromWorld();
  std::erase(children_, &c);
  // Taking away the last collider leaves an empty shape, and the body then collides with nothing.
  RebuildShape();
  if (was) AddToWorld();
}

void Rigidbody::Sync() {
  ApplySettings();
  const Transform& t = transform();
  const glm::vec3 scale = t.lossyScale();
  bool changed = false;
  for (Collider* c : children_)
    if (c->Key(scale) != c->key_ || c->center != c->syncedCenter_) changed = true;
  if (changed) {
    const bool was = inDynamics_;
    RemoveFromWorld();
    // The compound refers to the old child shapes until RebuildShape() replaces it, so the body
    // stays out for the whole loop.
    for (Collider* c : children_) {
      c->syncedCenter_ = c->center;
      const ShapeKey key = c->Key(scale);
      // A moved center changes only the offset within the compound, so the collider's own shape is
      // kept.
      if (key == c->key_) continue;
      c->key_ = key;
      c->scale_ = scale;
      c->shape_ = c->BuildShape(scale, c->query_);
    }
    RebuildShape();
    if (was) AddToWorld();
  }
  const glm::mat4& m = t.localToWorldMatrix();
  // EndFrame() stores the matrix after its own write, so a difference here means that something
  // else moved the transform.
  if (m == syncedMatrix_) return;
  syncedMatrix_ = m;
  if (appliedKinematic_) return;  // followed through the sub-steps
  // Set from outside: a teleport. The velocity stays.
  const btTransform pose = ToBt(t.position(), t.rotation());
  body_->setWorldTransform(pose);
  body_->setInterpolationWorldTransform(pose);
  body_->activate(true);
  // Moves the broadphase box at once instead of leaving it at the old place until the next step.
  if (inDynamics_) physics_->dynamics_->updateSingleAabb(body_.get());
  lastPosition_ = t.position();
  lastRotation_ = t.rotation();
  UpdateChildPoses();
}

void Rigidbody::BeginFrame() {
  if (!inDynamics_ || !appliedKinematic_) return;
  const btTransform& w = body_->getWorldTransform();
  // Starts from where the body actually is, so a transform moved since the last frame is covered
  // gradually over the sub-steps.
  kinematicFrom_ = ToGlm(w.getOrigin());
  kinematicFromRotation_ = ToGlm(w.getRotation());
  kinematicTo_ = transform().position();
  kinematicToRotation_ = transform().rotation();
}

void Rigidbody::BeforeSubStep(float t) {
  if (!inDynamics_) return;
  if (appliedKinematic_) {
    // t is the fraction of the way to the target: from x = 0 to x = 1, t = 0.5 puts the body at
    // 0.5.
    const glm::vec3 p = kinematicFrom_ + (kinematicTo_ - kinematicFrom_) * t;
    body_->setWorldTransform(ToBt(p, glm::slerp(kinematicFromRotation_, kinematicToRotation_, t)));
    return;
  }
  // An acceleration of 3 on a 2 kg body becomes a force of 6. The pending values last until
  // EndFrame(), so each sub-step applies them again.
  const glm::vec3 force = pendingForce_ + pendingAcceleration_ * body_->getMass();
  if (force != glm::vec3(0.f)) {
    body_->applyCentralForce(ToBt(force));
    body_->activate();
  }
}

void Rigidbody::EndFrame() {
  // Cleared before the early return, so forces do not pile up on a body outside the dynamics
  // world.
  pendingForce_ = pendingAcceleration_ = glm::vec3(0.f);
  if (!inDynamics_) return;
  if (appliedKinematic_) {
    UpdateChildPoses();
    return;
  }
  const btTransform& w = body_->getWorldTransform();
  const glm::vec3 p = ToGlm(w.getOrigin());
  const glm::quat r = ToGlm(w.getRotation());
  // A body at rest leaves its transform untouched.
  if (p == lastPosition_ && r == lastRotation_) return;
  lastPosition_ = p;
  lastRotation_ = r;
  Transform& t = transform();
  t.SetPositionAndRotation(p, r);
  // Read back from the transform so that the next Sync() finds an exact match and does not treat
  // this write as a teleport.
  syncedMatrix_ = t.localToWorldMatrix();
  UpdateChildPoses();
}

glm::vec3 Rigidbody::velocity() const { return body_ ? ToGlm(body_->getLinearVelocity()) : pendingVelocity_; }

void Rigidbody::SetVelocity(glm::vec3 v) {
  if (!body_) {
    pendingVelocity_ = v;
    return;
  }
  // Applies a just-changed isKinematic first. Otherwise a body set to dynamic would still ignore
  // this velocity, and a later switch would zero it.
  ApplySettings();
  if (appliedKinematic_) return;
  body_->setLinearVelocity(ToBt(v));
  body_->activate(true);
}

glm::vec3 Rigidbody::angularVelocity() const {
  return body_ ? ToGlm(body_->getAngularVelocity()) : glm::vec3(0.f);
}

void Rigidbody::SetAngularVelocity(glm::vec3 v) {
  // Unlike the linear velocity, a spin given before the body exists is dropped.
  if (!body_) return;
  ApplySettings();
  if (appliedKinematic_) return;
  body_->setAngularVelocity(ToBt(v));
  body_->activate(true);
}

void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
  if (!body_) return;
  ApplySettings();
  if (appliedKinematic_) return;
  // Force and Acceleration add up until the phase ends. On a 5 kg body an Impulse of 10 adds a
  // velocity of 2 at once, while a VelocityChange of 10 adds 10 whatever the mass.
  switch (mode) {
    case ForceMode::Force: pendingForce_ += force; break;
    case ForceMode::Acceleration: pendingAcceleration_ += force; break;
    case ForceMode::Impulse: body_->applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange: body_->setLinearVelocity(body_->getLinearVelocity() + ToBt(force)); break;
  }
  body_->activate(true);
}

void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  ApplySettings();
}

// Kinematic bodies in the dynamics world have sleeping disabled, so this is false for them.
bool Rigidbody::IsSleeping() const { return body_ && body_->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::WakeUp() {
  if (body_) body_->activate(true);
}

}  // namespace bl
