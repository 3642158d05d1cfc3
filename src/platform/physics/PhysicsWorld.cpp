/*
 * Keeps a Bullet world in step with the scene's colliders and bodies and runs it once per frame. A
 * collider has either its own collision object or a place as child in the body of its object, and
 * Add and Remove on both sides move it between the two. Each frame takes in changed transforms and
 * fields, steps the bodies, updates the triggers and lets the sensors look last. The lists of
 * colliders, bodies and sensors are kept in creation order, whatever order things were enabled in.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/SightSensor.h"

namespace bl {

using namespace detail;

namespace {

// The list must already be sorted by creationIndex. An item that was disabled and comes back lands
// in its old place, not at the end.
template <class T>
void InsertByCreation(std::vector<T*>& list, T& item) {
  auto at = std::upper_bound(list.begin(), list.end(), item.creationIndex(),
                             [](uint64_t i, const T* other) { return i < other->creationIndex(); });
  list.insert(at, &item);
}

template <class T>
void EraseByCreation(std::vector<T*>& list, T& item) {
  // A binary search by index; the pointer check then leaves the list alone when the item is not in
  // it.
  auto at = std::lower_bound(list.begin(), list.end(), item.creationIndex(),
                             [](const T* other, uint64_t i) { return other->creationIndex() < i; });
  if (at != list.end() && *at == &item) list.erase(at);
}

// A solid convex collider moves with the body of its object.
bool JoinsBody(bool trigger, bool convex, bool character) {
  // The others keep their own collision object and are moved by SyncOwn.
  return !trigger && convex && !character;
}

}  // namespace

namespace detail {

// GJK measures the gap between separate shapes and EPA the depth of overlapping ones. On false,
// distance and normalOnB are left unwritten.
bool ConvexDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                    float& distance, btVector3& normalOnB) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(&a, &b, &simplex, &epa);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = ta;
  input.m_transformB = tb;
  btPointCollector out;
  gjk.getClosestPoints(input, out, nullptr);
  if (!out.m_hasResult) return false;
  distance = out.m_distance;
  normalOnB = out.m_normalOnBInWorld;
  return true;
}

}  // namespace detail

// Creates the service on first use, so a world gets its physics when the first collider is
// enabled, if nothing asked before.
PhysicsWorld& PhysicsWorld::Of(World& world) {
  if (PhysicsWorld* p = world.GetService<PhysicsWorld>()) return *p;
  return world.AddService<PhysicsWorld>(world);
}

PhysicsWorld::PhysicsWorld(World& world) : world_(world) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  // Bullet keeps plain pointers to these four parts, so they are made first and have to outlive
  // dynamics_.
  dynamics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                        config_.get());
  dynamics_->setGravity(ToBt(gravity_));
  // Static objects sleep and get new boxes only when they move (see UpdatePose).
  dynamics_->setForceUpdateAllAabbs(false);
  hook_ = world.AddFrameHook(FramePhase::Physics, [this] { Frame(); });
}

PhysicsWorld::~PhysicsWorld() {
  // The hook captured this, so it must not outlive the object.
  world_.RemoveFrameHook(hook_);
  // The world takes its objects away before its services; whatever is left goes quietly.
  while (!colliders_.empty()) Remove(*colliders_.back(), false);
  while (!bodies_.empty()) Remove(*bodies_.back());
  for (SightSensor* s : sensors_) s->physics_ = nullptr;
}

void PhysicsWorld::SetGravity(glm::vec3 gravity) {
  gravity_ = gravity;
  dynamics_->setGravity(ToBt(gravity));
  for (Rigidbody* b : bodies_) {
    b->ApplyGravity();  // Bullet only tells the bodies that are awake
    // A sleeping body would otherwise hang where it is under the new gravity.
    b->WakeUp();
  }
}

void PhysicsWorld::SetSubSteps(float maxSubStep, int maxSubSteps) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(maxSubStep > 0.f) || maxSubSteps < 1) {
    log::Warn("Physics of world \"{}\": a sub-step of {} s, at most {} per frame, was asked for, but the sub-step "
              "must be above 0 and the count at least 1; keeping {} s and {}.",
              world_.name(), maxSubStep, maxSubSteps, maxSubStep_, maxSubSteps_);
    return;
  }
  maxSubStep_ = maxSubStep;
  maxSubSteps_ = maxSubSteps;
}

// ---- the physics phase ----------------------------------------------------------------------

void PhysicsWorld::Frame() {
  // Runs even when dt is 0, so queries and sensors see objects moved while time stands still.
  SyncTransforms();
  const float dt = world_.time().deltaTime;
  if (dt > 0.f) {
    Simulate(dt);
    // Relies on the end of Simulate, which has moved the triggers on body objects to this frame's
    // pose.
    UpdateTriggers();
  }
  OptimizeBroadphaseWhenDue();
  UpdateSensors();
}

void PhysicsWorld::NoteInsert() {
  // A level loading inserts colliders one by one, which leaves the broadphase trees lopsided
  // and queries slow. Once many went in, rebuild the trees a few frames later, when Bullet has
  // moved the resting ones into its tree of fixed objects.
  if (++insertsSinceOptimize_ >= 64 && optimizeCountdown_ < 0) optimizeCountdown_ = 3;
}

void PhysicsWorld::OptimizeBroadphaseWhenDue() {
  // -1 means nothing is due. A countdown of 3 returns on three calls, going to 2, 1 and 0, and the
  // fourth call rebuilds the trees. Inserts made meanwhile do not restart it.
  if (optimizeCountdown_ < 0 || optimizeCountdown_-- > 0) return;
  broadphase_->optimize();
  insertsSinceOptimize_ = 0;
  optimizeCountdown_ = -1;
}

void PhysicsWorld::SyncTransforms() {
  // Gathered first because Remove and Add change colliders_ while the loop below walks it.
  std::vector<Collider*> retrigger;  // changed isTrigger: out and in again, with exits
  for (Collider* c : colliders_) {
    if (c->trigger() != c->registeredTrigger_)
      retrigger.push_back(c);
    else if (!c->child_)
      SyncOwn(*c);
  }
  for (Rigidbody* b : bodies_) b->Sync();
  for (Collider* c : retrigger) {
    Remove(*c, true);
    if (c->isActiveAndEnabled() && !c->destroyed() && !c->physics_) Add(*c);
  }
}

void PhysicsWorld::Simulate(float dt) {
  // Time beyond the largest total is dropped, so a long frame runs slow instead of taking ever
  // more steps. With sub-steps of 0.02 s and at most 5, a frame of 0.3 s simulates 0.1 s, and one
  // of 0.05 s takes 3 steps of about 0.0167 s.
  const float total = std::min(dt, maxSubStep_ * static_cast<float>(maxSubSteps_));
  // The small subtraction keeps a ratio like 1.00001 from costing a second step. A tiny dt rounds
  // up to 0 here and is clamped to 1.
  const int n = std::clamp(static_cast<int>(std::ceil(total / maxSubStep_ - 1e-3f)), 1, maxSubSteps_);
  const float h = total / static_cast<float>(n);
  for (Rigidbody* b : bodies_) b->BeginFrame();
  for (int i = 0; i < n; ++i) {
    // The share of the frame done when this step ends: 0.25, 0.5, 0.75 and 1 for four steps.
    const float t = static_cast<float>(i + 1) / static_cast<float>(n);
    for (Rigidbody* b : bodies_) b->BeforeSubStep(t);
    // With 0 as the step limit Bullet takes exactly one step of h and keeps no leftover time of
    // its own.
    dynamics_->stepSimulation(h, 0, h);
    ++subSteps_;
  }
  for (Rigidbody* b : bodies_) b->EndFrame();
  // Triggers and meshes on a body's object follow it.
  for (Collider* c : colliders_)
    if (!c->child_ && c->rigidbody_) SyncOwn(*c);
}

void PhysicsWorld::UpdateSensors() {
  // Goes by index and reads the size anew each turn, so a Sense that adds or removes a sensor
  // leaves no dangling iterator.
  for (size_t i = 0; i < sensors_.size(); ++i) sensors_[i]->Sense();
}

// ---- colliders ------------------------------------------------------------------------------

void PhysicsWorld::Add(Collider& c) {
  if (c.physics_) return;
  c.physics_ = this;
  InsertByCreation(colliders_, c);
  c.registeredTrigger_ = c.trigger();
  const Transform& t = c.transform();
  c.syncedMatrix_ = t.localToWorldMatrix();
  c.syncedChanges_ = t.worldChanges();
  c.syncedCenter_ = c.center;
  c.scale_ = t.lossyScale();
  // The key is kept even if BuildShape returns null, so a collider with bad fields is not rebuilt,
  // with its warning, each frame but only after its key changes.
  c.key_ = c.Key(c.scale_);
  c.shape_ = c.BuildShape(c.scale_, c.query_);
  c.rigidbody_ = nullptr;
  // Set for triggers and meshes as well: they do not join the body, but Simulate uses it to find
  // those that must follow.
  for (Rigidbody* b : c.gameObject().GetComponents<Rigidbody>())
    if (b->physics_ == this) {
      c.rigidbody_ = b;
      break;
    }
  if (c.rigidbody_ && JoinsBody(c.registeredTrigger_, c.convex(), c.isCharacter_)) {
    c.child_ = true;
    c.rigidbody_->AddChild(c);
  } else {
    PlaceOwn(c);
  }
}

void PhysicsWorld::Remove(Collider& c, bool raiseExits) {
  if (c.physics_ != this) return;
  if (c.child_ && c.rigidbody_)
    c.rigidbody_->RemoveChild(c);
  else
    RemoveOwn(c);
  EraseByCreation(colliders_, c);
  c.physics_ = nullptr;
  c.child_ = false;
  c.rigidbody_ = nullptr;
  // The object goes before the shape it points to, and both only after Bullet has let go of them
  // above.
  c.object_.reset();
  c.shape_.reset();
  c.query_.kind = QueryShape::Kind::None;
  // Without exits the pairs naming c are dropped silently, since they would keep a pointer to a
  // collider that may be about to die.
  if (raiseExits)
    RaiseExits(c);
  else
    std::erase_if(pairs_, [&c](const TriggerPair& p) { return p.a == &c || p.b == &c; });
}

void PhysicsWorld::PlaceOwn(Collider& c) {
  // Must come before UpdatePose, which leaves the collision object alone for a child.
  c.child_ = false;
  if (!c.object_) {
    c.object_ = std::make_unique<btCollisionObject>();
    c.object_->setUserPointer(&c);
    c.object_->setUserIndex(kTagCollider);
  }
  const Transform& t = c.transform();
  // A character ignores the object's rotation to stay upright. The pose is set before the object
  // is added, so its first box is right.
  UpdatePose(c, t.TransformPoint(c.center), c.isCharacter_ ? glm::quat(1.f, 0.f, 0.f, 0.f) : t.rotation());
  // Without a shape the collider stays registered but out of the broadphase, until a changed key
  // brings another build.
  if (!c.shape_) return;
  c.object_->setCollisionShape(c.shape_.get());
  int group = kGroupStatic, mask = kMaskFixed, flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c.isCharacter_) {
    group = kGroupCharacter;
    flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  } else if (c.registeredTrigger_) {
    group = kGroupTrigger;
    mask = 0;
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  }
  c.object_->setCollisionFlags(flags);
  dynamics_->addCollisionObject(c.object_.get(), group, mask);
  NoteInsert();
  // Bullet's box refresh in each step passes over sleeping objects, which spares the fixed ones; a
  // character stays awake.
  c.object_->forceActivationState(c.isCharacter_ ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  c.inBroadphase_ = true;
}

void PhysicsWorld::RemoveOwn(Collider& c) {
  if (!c.inBroadphase_) return;
  dynamics_->removeCollisionObject(c.object_.get());
  c.inBroadphase_ = false;
}

void PhysicsWorld::UpdatePose(Collider& c, glm::vec3 position, glm::quat rotation) {
  QueryShape& q = c.query_;
  q.position = position;
  q.rotation = rotation;
  q.basis = glm::mat3_cast(rotation);
  // The query pose above is kept for children too, but their place in Bullet comes from the body's
  // compound.
  if (c.child_ || !c.object_) return;
  c.object_->setWorldTransform(ToBt(position, rotation));
  if (c.inBroadphase_) dynamics_->updateSingleAabb(c.object_.get());
}

void PhysicsWorld::SyncOwn(Collider& c) {
  const Transform& t = c.transform();
  // Most colliders never move: their transform says so without a matrix to compare.
  bool moved = c.center != c.syncedCenter_;
  if (t.worldChanges() != c.syncedChanges_) {
    c.syncedChanges_ = t.worldChanges();
    // The counter only hints at a change. An object moved away and back has the same matrix, so it
    // wakes nobody.
    moved = moved || t.localToWorldMatrix() != c.syncedMatrix_;
  }
  if (moved) {
    c.syncedMatrix_ = t.localToWorldMatrix();
    c.syncedCenter_ = c.center;
    c.scale_ = t.lossyScale();
  }
  // Checked even when nothing moved, because fields such as a radius can change by themselves.
  const ShapeKey key = c.Key(c.scale_);
  if (key != c.key_) {
    RebuildShape(c, c.scale_);
  } else if (moved) {
    UpdatePose(c, t.TransformPoint(c.center), c.isCharacter_ ? glm::quat(1.f, 0.f, 0.f, 0.f) : t.rotation());
    WakeBodiesNear(c);
  }
}

bool PhysicsWorld::RebuildShape(Collider& c, glm::vec3 scale) {
  // Taken out first: building frees the old shape, and for a mesh perhaps its tree, which Bullet
  // must not still be using.
  RemoveOwn(c);
  c.key_ = c.Key(scale);
  c.scale_ = scale;
  c.shape_ = c.BuildShape(scale, c.query_);
  PlaceOwn(c);
  WakeBodiesNear(c);
  return c.shape_ != nullptr;
}

void PhysicsWorld::WakeBodiesNear(const Collider& c) {
  if (bodies_.empty() || !c.shape_) return;
  const Bounds b = c.bounds();
  auto wake = [](const btBroadphaseProxy* proxy) {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (object->getUserIndex() == kTagBody) object->activate(true);
  };
  AabbVisitor visitor(wake);
  // Compares boxes only, so a body that is near but not touching may be woken as well.
  broadphase_->aabbTest(ToBt(b.min), ToBt(b.max), visitor);
}

// ---- bodies and sensors ---------------------------------------------------------------------

void PhysicsWorld::Add(Rigidbody& b) {
  if (b.physics_) return;
  SceneObject& o = b.gameObject();
  // A refused body keeps a null physics_ and never enters bodies_, so Remove ignores it later.
  for (Rigidbody* other : o.GetComponents<Rigidbody>())
    if (other != &b && other->physics_ == this) {
      log::Warn("Object \"{}\" has more than one Rigidbody; only the first one moves it.", o.path());
      return;
    }
  b.physics_ = this;
  InsertByCreation(bodies_, b);
  b.Create();
  for (Collider* c : colliders_) {
    if (&c->gameObject() != &o || c->child_) continue;
    c->rigidbody_ = &b;
    if (!JoinsBody(c->registeredTrigger_, c->convex(), c->isCharacter_)) continue;
    // Left in, the fixed object would collide with the very body its shape now belongs to.
    RemoveOwn(*c);
    c->child_ = true;
    b.children_.push_back(c);  // colliders_ is in creation order already
  }
  // Called once after all children are gathered, not once per child.
  b.RebuildShape();
  b.ApplySettings();
  b.AddToWorld();
  if (b.pendingVelocity_ != glm::vec3(0.f) && !b.appliedKinematic_) b.body_->setLinearVelocity(ToBt(b.pendingVelocity_));
  b.pendingVelocity_ = glm::vec3(0.f);
}

void PhysicsWorld::Remove(Rigidbody& b) {
  if (b.physics_ != this) return;
  // Joints go first: Bullet would step them against a body that is no more.
  while (b.body_->getNumConstraintRefs() > 0) {
    // Index 0 each time, because removing a joint also shortens the body's list.
    btTypedConstraint* joint = b.body_->getConstraintRef(0);
    dynamics_->removeConstraint(joint);
    joint->setUserConstraintId(kJointRemoved);
  }
  b.RemoveFromWorld();
  // Moved out so that b no longer lists children while each gets its own fixed object back at the
  // current transform. The body has already left the world, so the two never meet there.
  std::vector<Collider*> children = std::move(b.children_);
  b.children_.clear();
  for (Collider* c : colliders_)
    if (c->rigidbody_ == &b) c->rigidbody_ = nullptr;
  for (Collider* c : children) {
    c->child_ = false;
    PlaceOwn(*c);  // fixed in place again
  }
  EraseByCreation(bodies_, b);
  b.Destroy();
  b.physics_ = nullptr;
}

int PhysicsWorld::jointCount() const { return dynamics_->getNumConstraints(); }

// A sensor puts nothing into Bullet; its place in the list only decides when its Sense runs.
void PhysicsWorld::Add(SightSensor& s) {
  if (s.physics_) return;
  s.physics_ = this;
  InsertByCreation(sensors_, s);
}

void PhysicsWorld::Remove(SightSensor& s) {
  if (s.physics_ != this) return;
  EraseByCreation(sensors_, s);
  s.physics_ = nullptr;
}

}  // namespace bl
