// Scene queries: rays, sweeps, overlaps. The broadphase tree finds the candidates; primitives
// are tested exactly (ShapeMath), meshes and sweeps through Bullet.
#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/engine/SceneObject.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/ShapeMath.h"

namespace bl {

using namespace detail;

namespace {

// A zero component, of either sign, becomes positive infinity instead of being divided by. A
// straight-up direction (0, 1, 0) gives (inf, 1, inf). RayMesh and Sweep hand the result to
// RayAabb.
glm::vec3 Inverse(glm::vec3 dir) {
  const float inf = std::numeric_limits<float>::infinity();
  return {dir.x != 0.f ? 1.f / dir.x : inf, dir.y != 0.f ? 1.f / dir.y : inf, dir.z != 0.f ? 1.f / dir.z : inf};
}

// A unit direction, or nothing for a zero or broken one.
std::optional<glm::vec3> Unit(glm::vec3 v) {
  const float len = glm::length(v);
  // The negated test also rejects NaN, for which every comparison is false. An infinite length
  // passes it, so isfinite has to catch that separately.
  if (!(len > 1e-12f) || !std::isfinite(len)) return std::nullopt;
  return v / len;
}

// Keeps the nearest hit Bullet reports for one mesh and turns its normal into world space. basis_
// is only a reference, so the matrix passed in must outlive the callback.
struct MeshRayResult : btCollisionWorld::RayResultCallback {
  explicit MeshRayResult(const glm::mat3& basis) : basis_(basis) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // Both the stored fraction and the return value tell Bullet to look no farther than this hit,
    // so a later call can only bring a nearer one.
    m_closestHitFraction = r.m_hitFraction;
    // hasHit() in the base class checks this pointer, so RayMesh would see no hit if it were not
    // set.
    m_collisionObject = r.m_collisionObject;
    normal = normalInWorldSpace ? ToGlm(r.m_hitNormalLocal) : basis_ * ToGlm(r.m_hitNormalLocal);
    return r.m_hitFraction;
  }
  glm::vec3 normal{0.f};
  const glm::mat3& basis_;
};

// The counterpart of MeshRayResult for swept shapes. The normal may need rotating into world
// space, while the point is stored as reported and Sweep uses it as a world position.
struct SweepResult : btCollisionWorld::ConvexResultCallback {
  explicit SweepResult(const glm::mat3& basis) : basis_(basis) {}
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    m_closestHitFraction = r.m_hitFraction;
    normal = normalInWorldSpace ? ToGlm(r.m_hitNormalLocal) : basis_ * ToGlm(r.m_hitNormalLocal);
    point = ToGlm(r.m_hitPointLocal);
    hit = true;
    return r.m_hitFraction;
  }
  // Set on any reported hit. The base class's hasHit() instead asks whether the fraction is below
  // 1.
  bool hit = false;
  glm::vec3 normal{0.f};
  glm::vec3 point{0.f};
  const glm::mat3& basis_;
};

// Runs fn on every mesh triangle (in the mesh's own frame, scaled) that may touch the box.
template <class Fn>
void ForEachTriangle(const btCollisionShape& mesh, glm::vec3 min, glm::vec3 max, Fn&& fn) {
  // Adapts fn to Bullet's virtual callback and drops the part and triangle indices. Bullet offers
  // no way to stop the walk here, which is why callers that need one hit return early from fn
  // themselves.
  struct Callback : btTriangleCallback {
    explicit Callback(Fn& f) : fn(f) {}
    void processTriangle(btVector3* t, int, int) override { fn(ToGlm(t[0]), ToGlm(t[1]), ToGlm(t[2])); }
    Fn& fn;
  } callback(fn);
  // The cast is unchecked: the shape must be a concave one, so callers come here only for
  // colliders of Kind::Mesh.
  static_cast<const btConcaveShape&>(mesh).processAllTriangles(&callback, ToBt(min), ToBt(max));
}

}  // namespace

// The gate each query puts before its shape tests. A true result also guarantees that shape_ is
// set, which the callers rely on when they dereference it.
bool PhysicsWorld::Accepts(const Collider& c, const Filter& f) const {
  if (!c.shape_) return false;
  if (c.registeredTrigger_ && !f.triggers) return false;
  const SceneObject& o = c.gameObject();
  if ((f.mask & Layers::MaskOf(o.layer())) == 0) return false;
  // Climbs from the collider's object to the root for each ignored object, so ignoring a parent
  // covers its whole subtree. This runs last because it costs more than the trigger and layer
  // checks.
  for (const SceneObject* ignored : f.ignore)
    for (const SceneObject* p = &o; p; p = p->parent())
      if (p == ignored) return false;
  return true;
}

namespace {

std::optional<shape::RayShapeHit> RayMesh(const Bounds& b, const btCollisionShape& shape, btCollisionObject* object,
                                          const QueryShape& q, glm::vec3 o, glm::vec3 d, float maxDistance) {
  // Cast only across the mesh's box: Bullet reports a fraction of the segment, which loses
  // precision on very long rays.
  const auto span = shape::RayAabb(o, Inverse(d), maxDistance, b.min - 0.01f, b.max + 0.01f);
  if (!span) return std::nullopt;
  const float length = span->exit - span->enter;
  if (!(length > 0.f)) return std::nullopt;
  MeshRayResult result(q.basis);
  const glm::vec3 from = o + d * span->enter;
  btTransform fromT(btQuaternion::getIdentity(), ToBt(from));
  btTransform toT(btQuaternion::getIdentity(), ToBt(from + d * length));
  btCollisionWorld::rayTestSingle(fromT, toT, object, &shape, PoseOf(q), result);
  if (!result.hasHit()) return std::nullopt;
  return shape::RayShapeHit{span->enter + result.m_closestHitFraction * length, glm::normalize(result.normal)};
}

}  // namespace

void PhysicsWorld::RayQuery(glm::vec3 origin, glm::vec3 dir, float maxDistance, const Filter& f, RayMode mode,
                            std::vector<RaycastHit>* all, std::optional<RaycastHit>& closest) const {
  // The default maxDistance is infinity, and this cap turns it into a usable length. A NaN
  // distance passes through min and is stopped by the next line.
  const float reach = std::min(maxDistance, kMaxQueryDistance);
  if (!(reach > 0.f)) return;
  float best = reach;  // the walk stops looking beyond the nearest hit so far
  // WalkRay holds best by reference, so shortening it here also shortens the walk. RayMode::All
  // leaves best alone, since it must see all colliders up to reach.
  auto visit = [&](const btBroadphaseProxy* proxy, float) {
    ForEachCollider(proxy, [&](Collider& c) {
      // One broadphase entry can hand over several colliders; once Any has set best to -1, this
      // skips those that remain.
      if (best < 0.f || !Accepts(c, f)) return;
      const QueryShape& q = c.query_;
      const float limit = best;
      std::optional<shape::RayShapeHit> h;
      switch (q.kind) {
        case QueryShape::Kind::Box: {
          // The basis is a pure rotation, so its transpose is its inverse. The box is tested
          // unrotated around the origin and only the normal needs turning back; distance is the
          // same in both frames.
          const glm::mat3 toLocal = glm::transpose(q.basis);
          h = shape::RayBox(toLocal * (origin - q.position), toLocal * dir, limit, q.halfExtents);
          if (h) h->normal = q.basis * h->normal;
          break;
        }
        case QueryShape::Kind::Sphere: h = shape::RaySphere(origin, dir, limit, q.position, q.radius); break;
        case QueryShape::Kind::Capsule: {
          // The basis column for the capsule's axis, scaled to reach from its middle to an end of
          // its core segment. With halfHeight 0.5 along y and position (0, 1, 0), the segment runs
          // from y = 0.5 to y = 1.5.
          const glm::vec3 axis = q.basis[q.axis] * q.halfHeight;
          h = shape::RayCapsule(origin, dir, limit, q.position - axis, q.position + axis, q.radius);
          break;
        }
        case QueryShape::Kind::Mesh: h = RayMesh(c.bounds(), *c.shape_, ObjectOf(c), q, origin, dir, limit); break;
        case QueryShape::Kind::None: break;
      }
      if (!h) return;
      const RaycastHit hit{origin + dir * h->distance, h->normal, h->distance, &c};
      if (mode == RayMode::All) {
        all->push_back(hit);
        return;
      }
      // Equal distances go to the lower creation index, so the winner does not depend on the order
      // in which the tree hands over the colliders.
      if (!closest || h->distance < closest->distance ||
          (h->distance == closest->distance && c.creationIndex() < closest->collider->creationIndex())) {
        closest = hit;
        best = mode == RayMode::Any ? -1.f : h->distance;  // any hit ends the walk
      }
    });
  };
  WalkRay(origin, dir, best, glm::vec3(0.f), visit);
}

// The direction is normalised first, so maxDistance is in world units: (0, 0, 5) with maxDistance
// 10 reaches 10 units, not 50. A zero direction still counts as a ray but hits nothing.
std::optional<RaycastHit> PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                LayerMask mask, QueryTriggers triggers) const {
  ++queries_.rays;
  std::optional<RaycastHit> hit;
  if (const auto dir = Unit(direction))
    RayQuery(origin, *dir, maxDistance, Filter{mask, triggers == QueryTriggers::Collide, {}}, RayMode::Closest,
             nullptr, hit);
  return hit;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                 LayerMask mask, QueryTriggers triggers) const {
  ++queries_.rays;
  std::vector<RaycastHit> hits;
  std::optional<RaycastHit> unused;
  if (const auto dir = Unit(direction))
    RayQuery(origin, *dir, maxDistance, Filter{mask, triggers == QueryTriggers::Collide, {}}, RayMode::All, &hits,
             unused);
  // Hits arrive in walk order, which follows boxes rather than surfaces, so they need sorting. The
  // creation index settles ties and keeps the order repeatable.
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->creationIndex() < b.collider->creationIndex();
  });
  return hits;
}

std::optional<RaycastHit> PhysicsWorld::Linecast(glm::vec3 from, glm::vec3 to, LayerMask mask,
                                                 QueryTriggers triggers) const {
  const float length = glm::length(to - from);
  // A segment of no length hits nothing and is not counted; otherwise Raycast does the counting.
  if (!(length > 0.f)) return std::nullopt;
  return Raycast(from, (to - from) / length, length, mask, triggers);
}

bool PhysicsWorld::CheckLineOfSight(glm::vec3 from, glm::vec3 to, LayerMask blockingMask,
                                    std::initializer_list<const SceneObject*> ignore) const {
  // Counted before the length check, so looking at one's own position is a ray too, and the view
  // is then clear.
  ++queries_.rays;
  const float length = glm::length(to - from);
  if (!(length > 0.f)) return true;
  std::optional<RaycastHit> hit;
  // The span points into the initializer list's own array, which lives only as long as the
  // caller's expression. That is enough because the filter is used only during this call. Triggers
  // never block sight.
  RayQuery(from, (to - from) / length, length,
           Filter{blockingMask, false, std::span<const SceneObject* const>(ignore.begin(), ignore.size())},
           RayMode::Any, nullptr, hit);
  return !hit;
}

// Finds the nearest hit by keeping best as a distance along the path, and converts it to a
// fraction of the whole path only when storing it. out is written only on a hit, so callers must
// check the return value first.
bool PhysicsWorld::Sweep(const btConvexShape& shape, glm::vec3 from, glm::vec3 to, const Filter& f,
                         bool blockAtStart, SweepHit& out, float exactSphere) const {
  const glm::vec3 delta = to - from;
  const float length = glm::length(delta);
  if (!(length > 0.f) || !std::isfinite(length)) return false;
  const glm::vec3 dir = delta / length;
  const glm::vec3 inv = Inverse(dir);
  btVector3 shapeMin, shapeMax;
  shape.getAabb(btTransform::getIdentity(), shapeMin, shapeMax);
  // Growing the collider boxes by the shape's half size lets the sweep be treated as a ray of its
  // centre. A sphere of radius 0.5 grows them by 0.51 on each side.
  const glm::vec3 grow = glm::max(glm::abs(ToGlm(shapeMin)), glm::abs(ToGlm(shapeMax))) + 0.01f;
  float best = length;
  bool found = false;
  auto visit = [&](const btBroadphaseProxy* proxy, float) {
    ForEachCollider(proxy, [&](Collider& c) {
      if (!Accepts(c, f)) return;
      // Cast only across the part of the path where the shape can reach this collider, which
      // keeps the fraction precise on long casts.
      const Bounds b = c.bounds();
      const auto span = shape::RayAabb(from, inv, best, b.min - grow, b.max + grow);
      if (!span) return;
      const float spanLength = span->exit - span->enter;
      if (!(spanLength > 0.f)) return;
      float distance = 0.f;
      glm::vec3 point(0.f), normal(0.f);
      const QueryShape& q = c.query_;
      // Spheres against primitives use the exact formulas; meshes and other moving shapes go
      // through Bullet below. A collider of Kind::None leaves h empty here and is skipped.
      if (exactSphere > 0.f && q.kind != QueryShape::Kind::Mesh) {
        std::optional<shape::RayShapeHit> h;
        if (q.kind == QueryShape::Kind::Box) {
          const glm::mat3 toLocal = glm::transpose(q.basis);
          h = shape::SphereSweepBox(toLocal * (from - q.position), toLocal * dir, best, q.halfExtents, exactSphere);
          if (h) h->normal = q.basis * h->normal;
        } else if (q.kind == QueryShape::Kind::Sphere) {
          h = shape::SphereSweepSphere(from, dir, best, q.position, q.radius, exactSphere);
        } else if (q.kind == QueryShape::Kind::Capsule) {
          const glm::vec3 axis = q.basis[q.axis] * q.halfHeight;
          h = shape::SphereSweepCapsule(from, dir, best, q.position - axis, q.position + axis, q.radius, exactSphere);
        }
        if (!h) return;
        distance = h->distance;
        normal = h->normal;
        // From the sphere's centre at impact, one radius back against the normal lies the surface.
        // A sphere of radius 0.5 falling from y = 3 onto a floor at y = 0 travels 2.5, stops at y
        // = 0.5 and gets a point at y = 0.
        point = from + dir * distance - normal * exactSphere;
      } else {
        const glm::vec3 start = from + dir * span->enter;
        SweepResult result(q.basis);
        btCollisionWorld::objectQuerySingle(&shape, btTransform(btQuaternion::getIdentity(), ToBt(start)),
                                            btTransform(btQuaternion::getIdentity(), ToBt(start + dir * spanLength)),
                                            ObjectOf(c), c.shape_.get(), PoseOf(q), result, 0.f);
        if (!result.hit) return;
        // Bullet's fraction covers only the clipped piece: entering at 4 with a span of 2, a
        // fraction of 0.5 means distance 5.
        distance = span->enter + result.m_closestHitFraction * spanLength;
        point = result.point;
        // Normalising a zero normal would give NaN, so the fallback faces back along the motion.
        normal = glm::length(result.normal) > 0.f ? glm::normalize(result.normal) : -dir;
      }
      // Touching at the start: a query does not count it, a mover is blocked by it.
      if (!blockAtStart && distance <= 0.f) return;
      // found is tested first because out.collider is null until a hit is stored.
      if (found && (distance > best || (distance == best && c.creationIndex() > out.collider->creationIndex())))
        return;
      found = true;
      best = distance;
      out.fraction = distance / length;
      out.point = point;
      out.normal = normal;
      out.collider = &c;
    });
  };
  WalkRay(from, dir, best, grow, visit);
  return found;
}

std::optional<RaycastHit> PhysicsWorld::SphereCast(glm::vec3 origin, float radius, glm::vec3 direction,
                                                   float maxDistance, LayerMask mask, QueryTriggers triggers) const {
  const auto dir = Unit(direction);
  if (!dir) return std::nullopt;
  // A zero, negative or NaN radius becomes a plain ray, counted under rays and not sphereCasts.
  if (!(radius > 0.f)) return Raycast(origin, *dir, maxDistance, mask, triggers);
  ++queries_.sphereCasts;
  const float reach = std::min(maxDistance, kMaxQueryDistance);
  if (!(reach > 0.f)) return std::nullopt;
  btSphereShape sphere(radius);
  SweepHit hit;
  if (!Sweep(sphere, origin, origin + *dir * reach, Filter{mask, triggers == QueryTriggers::Collide, {}}, false, hit,
             radius))
    return std::nullopt;
  // reach is the full length swept, so fraction times reach is how far the centre travelled.
  return RaycastHit{hit.point, hit.normal, hit.fraction * reach, hit.collider};
}

int PhysicsWorld::OverlapSphere(glm::vec3 center, float radius, std::span<Collider*> results, LayerMask mask,
                                QueryTriggers triggers) const {
  // Radius 0 is allowed and tests a single point; negative and NaN radii return 0 without being
  // counted.
  if (results.empty() || !(radius >= 0.f)) return 0;
  ++queries_.overlaps;
  const Filter f{mask, triggers == QueryTriggers::Collide, {}};
  const float r2 = radius * radius;
  size_t count = 0;
  auto touches = [&](const Collider& c) {
    const QueryShape& q = c.query_;
    switch (q.kind) {
      case QueryShape::Kind::Box: {
        const glm::vec3 local = glm::transpose(q.basis) * (center - q.position);
        // The closest point of the box to the centre. A centre inside the box clamps to itself,
        // giving distance 0 and so a touch.
        const glm::vec3 nearest = glm::clamp(local, -q.halfExtents, q.halfExtents);
        return glm::dot(local - nearest, local - nearest) <= r2;
      }
      case QueryShape::Kind::Sphere: return glm::length(center - q.position) <= radius + q.radius;
      case QueryShape::Kind::Capsule: {
        const glm::vec3 axis = q.basis[q.axis] * q.halfHeight;
        const glm::vec3 p = shape::ClosestPointOnSegment(center, q.position - axis, q.position + axis);
        return glm::length(center - p) <= radius + q.radius;
      }
      case QueryShape::Kind::Mesh: {
        const glm::vec3 local = glm::transpose(q.basis) * (center - q.position);
        bool hit = false;
        // A mesh counts as touched only through its triangles, so a sphere floating inside a
        // closed mesh without reaching a triangle is not reported.
        ForEachTriangle(*c.shape_, local - radius, local + radius, [&](glm::vec3 a, glm::vec3 b, glm::vec3 cc) {
          if (hit) return;
          const glm::vec3 p = shape::ClosestPointOnTriangle(local, a, b, cc);
          hit = glm::dot(local - p, local - p) <= r2;
        });
        return hit;
      }
      case QueryShape::Kind::None: break;
    }
    return false;
  };
  auto visit = [&](const btBroadphaseProxy* proxy) {
    ForEachCollider(proxy, [&](Collider& c) {
      if (!Accepts(c, f)) return;
      // Keep the lowest creation indices: full and later than the last kept means out.
      if (count == results.size() && c.creationIndex() > results[count - 1]->creationIndex()) return;
      if (!touches(c)) return;
      // Insertion into a sorted list that drops its last entry when full. With room for three and
      // indices 2, 5, 9 held, a new 4 gets at = 1 and end = 2: the 5 moves over the 9, leaving 2,
      // 4, 5.
      size_t at = count;
      while (at > 0 && results[at - 1]->creationIndex() > c.creationIndex()) --at;
      const size_t end = std::min(count, results.size() - 1);
      for (size_t i = end; i > at; --i) results[i] = results[i - 1];
      results[at] = &c;
      count = std::min(count + 1, results.size());
    });
  };
  AabbVisitor<decltype(visit)> visitor(visit);
  broadphase_->aabbTest(ToBt(center - radius), ToBt(center + radius), visitor);
  return static_cast<int>(count);
}

// ---- contact helpers for triggers and the character controller -----------------------------

btCollisionObject* PhysicsWorld::ObjectOf(const Collider& c) {
  // Such a collider is represented by its body's collision object, which is why the Bullet casts
  // also receive the collider's own shape and pose.
  if (c.child_ && c.rigidbody_) return c.rigidbody_->body_.get();
  return c.object_.get();
}

bool PhysicsWorld::Overlaps(const Collider& a, const Collider& b) const {
  if (!a.shape_ || !b.shape_) return false;
  const bool aMesh = a.query_.kind == QueryShape::Kind::Mesh;
  const bool bMesh = b.query_.kind == QueryShape::Kind::Mesh;
  // Two meshes never overlap here: the test below needs at least one convex side.
  if (aMesh && bMesh) return false;
  float distance = 0.f;
  btVector3 normal;
  if (!aMesh && !bMesh)
    return ConvexDistance(static_cast<const btConvexShape&>(*a.shape_), PoseOf(a.query_),
                          static_cast<const btConvexShape&>(*b.shape_), PoseOf(b.query_), distance, normal) &&
           distance <= 0.f;
  const Collider& mesh = aMesh ? a : b;
  const Collider& solid = aMesh ? b : a;
  const auto& convex = static_cast<const btConvexShape&>(*solid.shape_);
  // In the mesh's own frame, where its triangles are.
  const btTransform local = PoseOf(mesh.query_).inverse() * PoseOf(solid.query_);
  btVector3 min, max;
  // The solid's box in the mesh's frame limits the walk to triangles near it.
  convex.getAabb(local, min, max);
  bool hit = false;
  ForEachTriangle(*mesh.shape_, ToGlm(min), ToGlm(max), [&](glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) {
    if (hit) return;
    btTriangleShape triangle(ToBt(p0), ToBt(p1), ToBt(p2));
    triangle.setMargin(kTriangleMargin);
    hit = ConvexDistance(convex, local, triangle, btTransform::getIdentity(), distance, normal) && distance <= 0.f;
  });
  return hit;
}

// Each pass measures all nearby solids from the current centre but resolves only the deepest
// contact, then measures again. In a corner, one pass leaves the deeper wall and the next the
// other. After four passes the centre reached is returned as it is.
glm::vec3 PhysicsWorld::Depenetrate(const btConvexShape& shape, glm::vec3 centre, const Filter& f) const {
  constexpr float kSlop = 0.001f;  // resting contact is not a penetration
  for (int iteration = 0; iteration < 4; ++iteration) {
    const btTransform pose(btQuaternion::getIdentity(), ToBt(centre));
    btVector3 min, max;
    shape.getAabb(pose, min, max);
    // Starting at kSlop makes shallower contacts lose the comparison in consider, so push stays
    // zero for them.
    float deepest = kSlop;
    glm::vec3 push(0.f);
    auto consider = [&](float distance, glm::vec3 normal) {
      // A negative distance is a depth. The length check drops missing normals, which could not be
      // normalised.
      if (-distance > deepest && glm::length(normal) > 0.5f) {
        deepest = -distance;
        push = glm::normalize(normal);
      }
    };
    auto visit = [&](const btBroadphaseProxy* proxy) {
      ForEachCollider(proxy, [&](Collider& c) {
        // Triggers are skipped even when the filter admits them, since they are not solid.
        if (!Accepts(c, f) || c.registeredTrigger_) return;
        float distance = 0.f;
        btVector3 normal;
        if (c.query_.kind != QueryShape::Kind::Mesh) {
          if (ConvexDistance(shape, pose, static_cast<const btConvexShape&>(*c.shape_), PoseOf(c.query_), distance,
                             normal))
            consider(distance, ToGlm(normal));
          return;
        }
        const btTransform meshPose = PoseOf(c.query_);
        const btTransform local = meshPose.inverse() * pose;
        btVector3 lmin, lmax;
        shape.getAabb(local, lmin, lmax);
        ForEachTriangle(*c.shape_, ToGlm(lmin), ToGlm(lmax), [&](glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) {
          btTriangleShape triangle(ToBt(p0), ToBt(p1), ToBt(p2));
          triangle.setMargin(kTriangleMargin);
          // The test runs in the mesh's frame, so the normal must be rotated into world space
          // before it can move centre; the distance needs no change.
          if (ConvexDistance(shape, local, triangle, btTransform::getIdentity(), distance, normal))
            consider(distance, c.query_.basis * ToGlm(normal));
        });
      });
    };
    AabbVisitor<decltype(visit)> visitor(visit);
    broadphase_->aabbTest(min, max, visitor);
    if (push == glm::vec3(0.f)) break;
    // Moves slightly past the surface so the next pass does not find the same contact: a depth of
    // 0.05 moves the shape by 0.051.
    centre += push * (deepest + kSlop);
  }
  return centre;
}

}  // namespace bl
