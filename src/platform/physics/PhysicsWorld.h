#pragma once
// The physics of one world, on Bullet: colliders, rigid bodies, triggers, character capsules
// and scene queries. Created on first use (PhysicsWorld::Of) and run in FramePhase::Physics:
//   1. SyncTransforms: colliders and bodies catch up with transforms and fields changed since
//      the last frame (static colliders only when their transform matrix changed);
//   2. the frame's game time runs in equal sub-steps of at most maxSubStep (1/120 s), at most
//      maxSubSteps of them (a longer frame runs slow rather than coarse); time scale 0 steps
//      nothing;
//   3. rigid bodies write their poses back into their transforms;
//   4. trigger enter/exit contacts are raised (only on frames that stepped): a pair counts when
//      the shapes touch and at least one side moves (has a Rigidbody, kinematic or not, or is a
//      CharacterController), as in the common engines, and the two do not move with the same
//      body or character (a character's own volumes, even on bodies of their own, never trigger
//      its capsule); both objects' live components hear it;
//   5. sight sensors update (every frame).
// Queries see the colliders as of the last sync: call SyncTransforms() after moving objects
// when a query in the same frame must see the move. CharacterController::Move updates its
// capsule at once.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Layers.h"
#include "platform/engine/World.h"
#include "platform/physics/PhysicsTypes.h"

class btBroadphaseProxy;
class btCollisionObject;
class btCollisionDispatcher;
class btConvexShape;
class btDbvtBroadphase;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btSequentialImpulseConstraintSolver;

namespace bl {

class CharacterController;
class Collider;
class Rigidbody;
class SightSensor;

// How many scene queries the game has asked for, for budgets and benchmarks. Every ray counts
// once, whether it came from Raycast, RaycastAll, Linecast or a line-of-sight test; the
// capsule's own probes while it moves are not queries.
struct PhysicsQueryStats {
  uint64_t rays = 0;
  uint64_t sphereCasts = 0;
  uint64_t overlaps = 0;
};

class PhysicsWorld : public WorldService {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The world's physics, created (and hooked into the physics phase) if it has none yet.
  static PhysicsWorld& Of(World& world);

  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  World& world() const { return world_; }
  glm::vec3 gravity() const { return gravity_; }
  void SetGravity(glm::vec3 gravity);
  float maxSubStep() const { return maxSubStep_; }
  int maxSubSteps() const { return maxSubSteps_; }
  void SetSubSteps(float maxSubStep, int maxSubSteps);
  uint64_t subStepCount() const { return subSteps_; }

  void SyncTransforms();
  // What the world simulates now, for budgets and tests.
  int bodyCount() const { return static_cast<int>(bodies_.size()); }
  int jointCount() const;
  const PhysicsQueryStats& queryStats() const { return queries_; }

  // The nearest hit within maxDistance of a collider on a layer in mask.
  std::optional<RaycastHit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance = kInfinity,
                                    LayerMask mask = kAllLayers,
                                    QueryTriggers triggers = QueryTriggers::Ignore) const;
  // Every collider the ray meets (its nearest hit each), nearest first.
  std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance = kInfinity,
                                     LayerMask mask = kAllLayers,
                                     QueryTriggers triggers = QueryTriggers::Ignore) const;
  // A sphere swept along the ray; colliders it overlaps at the start are not reported.
  // distance is how far the centre travelled, point is on the surface hit.
  std::optional<RaycastHit> SphereCast(glm::vec3 origin, float radius, glm::vec3 direction,
                                       float maxDistance = kInfinity, LayerMask mask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Ignore) const;
  // Writes the colliders touching the sphere into results, lowest creation index first (the
  // same order every run), and returns how many it wrote: at most results.size().
  int OverlapSphere(glm::vec3 center, float radius, std::span<Collider*> results, LayerMask mask = kAllLayers,
                    QueryTriggers triggers = QueryTriggers::Ignore) const;
  // The first hit on the segment from -> to.
  std::optional<RaycastHit> Linecast(glm::vec3 from, glm::vec3 to, LayerMask mask = kAllLayers,
                                     QueryTriggers triggers = QueryTriggers::Ignore) const;
  // True when no collider on blockingMask lies between from and to. Colliders on the ignored
  // objects and their children never block (the looker, the target).
  bool CheckLineOfSight(glm::vec3 from, glm::vec3 to, LayerMask blockingMask,
                        std::initializer_list<const SceneObject*> ignore = {}) const;

 private:
  friend class CharacterController;
  friend class Collider;
  friend class Ragdoll;
  friend class Rigidbody;
  friend class SightSensor;

  struct Filter {
    LayerMask mask = kAllLayers;
    bool triggers = false;
    std::span<const SceneObject* const> ignore{};
  };
  struct SweepHit {
    float fraction = 1.f;
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    Collider* collider = nullptr;
  };
  struct TriggerPair {
    Collider* a;
    Collider* b;
    uint64_t ka, kb;  // creation indices, ka < kb
    bool entered;
  };
  enum class RayMode { Closest, Any, All };

  void Frame();
  void Simulate(float dt);
  void UpdateTriggers();
  void UpdateSensors();
  void NoteInsert();
  void OptimizeBroadphaseWhenDue();

  void Add(Collider& c);
  void Remove(Collider& c, bool raiseExits);
  void Add(Rigidbody& body);
  void Remove(Rigidbody& body);
  void Add(SightSensor& sensor);
  void Remove(SightSensor& sensor);
  void PlaceOwn(Collider& c);
  void RemoveOwn(Collider& c);
  void SyncOwn(Collider& c);
  void UpdatePose(Collider& c, glm::vec3 position, glm::quat rotation);
  bool RebuildShape(Collider& c, glm::vec3 scale);
  void WakeBodiesNear(const Collider& c);
  void RaiseExits(Collider& c);

  bool Accepts(const Collider& c, const Filter& f) const;
  template <class Fn>
  void ForEachCollider(const btBroadphaseProxy* proxy, Fn&& fn) const;
  // Walks the broadphase entries whose boxes (grown by grow) the ray from origin along unit
  // dir meets before reach, nearest box first; fn gets each entry and where the ray enters its
  // box. reach is read again at every step, so fn can shorten it as it finds hits.
  template <class Fn>
  void WalkRay(glm::vec3 origin, glm::vec3 dir, const float& reach, glm::vec3 grow, Fn&& fn) const;
  void RayQuery(glm::vec3 origin, glm::vec3 dir, float maxDistance, const Filter& f, RayMode mode,
                std::vector<RaycastHit>* all, std::optional<RaycastHit>& closest) const;
  // Sweeps a convex shape (upright, unrotated) from -> to; the nearest hit. With
  // blockAtStart, a shape already touching something and moving into it hits at fraction 0.
  // A sphere of radius exactSphere is tested exactly against the primitive shapes.
  bool Sweep(const btConvexShape& shape, glm::vec3 from, glm::vec3 to, const Filter& f, bool blockAtStart,
             SweepHit& hit, float exactSphere = 0.f) const;
  // Pushes an upright convex shape at centre out of the solids it sinks into; the new centre.
  glm::vec3 Depenetrate(const btConvexShape& shape, glm::vec3 centre, const Filter& f) const;
  bool Overlaps(const Collider& a, const Collider& b) const;
  static btCollisionObject* ObjectOf(const Collider& c);
  void Deliver(Collider& a, Collider& b, bool enter);

  World& world_;
  World::HookId hook_ = 0;
  glm::vec3 gravity_{0.f, -9.81f, 0.f};
  float maxSubStep_ = 1.f / 120.f;
  int maxSubSteps_ = 8;
  uint64_t subSteps_ = 0;
  mutable PhysicsQueryStats queries_;
  int insertsSinceOptimize_ = 0;  // broadphase insertions; many of them rebuild the trees
  int optimizeCountdown_ = -1;    // frames until that rebuild

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;

  std::vector<Collider*> colliders_;  // creation order
  std::vector<Rigidbody*> bodies_;    // creation order
  std::vector<SightSensor*> sensors_;  // creation order
  std::vector<TriggerPair> pairs_;    // by (ka, kb)
  std::vector<TriggerPair> scratchPairs_;
  std::vector<Collider*> scratchColliders_;
};

}  // namespace bl
