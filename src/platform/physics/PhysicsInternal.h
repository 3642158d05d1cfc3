#pragma once
// Shared by the physics sources only: Bullet, conversions and the collision groups.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace bl::detail {

inline btVector3 ToBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(glm::vec3 p, glm::quat r) { return btTransform(ToBt(r), ToBt(p)); }

// What a Bullet collision object's user pointer is.
enum ObjectTag : int { kTagCollider = 1, kTagBody = 2 };

// A joint's user id while it is in the dynamics world; a joint whose body left is taken out
// first and marked removed, so that its owner does not take it out again.
enum JointState : int { kJointRemoved = 0, kJointLive = 1 };

// Bullet collision groups: who the dynamics pairs with whom. Queries and triggers do their own
// filtering, so triggers are in no pair at all and never push or get pushed.
enum Group : int {
  kGroupStatic = 1 << 0,
  kGroupDynamic = 1 << 1,
  kGroupKinematic = 1 << 2,
  kGroupCharacter = 1 << 3,
  kGroupTrigger = 1 << 4,
};
constexpr int kMaskDynamic = kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupCharacter;
constexpr int kMaskFixed = kGroupDynamic;  // static, kinematic and character objects meet dynamic bodies only

// Mesh triangles get a thin skin so that sweeps and overlaps against them have some volume.
constexpr float kTriangleMargin = 0.005f;
// Rays and sweeps without an end stop here.
constexpr float kMaxQueryDistance = 100000.f;

}  // namespace bl::detail

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace bl {

// Every collider behind a broadphase entry: one for a collider's own object, the children for
// a rigid body.
template <class Fn>
void PhysicsWorld::ForEachCollider(const btBroadphaseProxy* proxy, Fn&& fn) const {
  const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  if (object->getUserIndex() == detail::kTagCollider) {
    fn(*static_cast<Collider*>(object->getUserPointer()));
  } else if (object->getUserIndex() == detail::kTagBody) {
    for (Collider* c : static_cast<Rigidbody*>(object->getUserPointer())->children_) fn(*c);
  }
}

template <class Fn>
void PhysicsWorld::WalkRay(glm::vec3 origin, glm::vec3 dir, const float& reach, glm::vec3 grow, Fn&& fn) const {
  // Finite stand-ins for 1/0, so that no slab test meets 0 * inf.
  glm::vec3 inv;
  for (int i = 0; i < 3; ++i) inv[i] = dir[i] != 0.f ? 1.f / dir[i] : 1e30f;
#if defined(__SSE2__)
  // The slab test of every node visited is most of a ray's cost: all three axes at once.
  const __m128 o4 = _mm_setr_ps(origin.x, origin.y, origin.z, 0.f);
  const __m128 inv4 = _mm_setr_ps(inv.x, inv.y, inv.z, 0.f);
  const __m128 grow4 = _mm_setr_ps(grow.x, grow.y, grow.z, 0.f);
  const __m128 lane3 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
  const __m128 farAway = _mm_set1_ps(1e30f);
  auto enter = [&](const btDbvtNode* node, float& t) {
    const __m128 mn = _mm_loadu_ps(&node->volume.Mins().x());
    const __m128 mx = _mm_loadu_ps(&node->volume.Maxs().x());
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(mn, grow4), o4), inv4);
    const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(mx, grow4), o4), inv4);
    // The unused fourth lane must not count: 0 for the entry, far away for the exit.
    __m128 lo = _mm_andnot_ps(lane3, _mm_min_ps(t1, t2));
    __m128 hi = _mm_or_ps(_mm_and_ps(lane3, farAway), _mm_andnot_ps(lane3, _mm_max_ps(t1, t2)));
    lo = _mm_max_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 3, 0, 1)));
    lo = _mm_max_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm_min_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_min_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    const float l = _mm_cvtss_f32(lo);
    t = l;
    return (l <= _mm_cvtss_f32(hi)) & (l <= reach);
  };
#else
  auto enter = [&](const btDbvtNode* node, float& t) {
    const btVector3& mn = node->volume.Mins();
    const btVector3& mx = node->volume.Maxs();
    float t1 = (mn.x() - grow.x - origin.x) * inv.x, t2 = (mx.x() + grow.x - origin.x) * inv.x;
    float lo = std::min(t1, t2), hi = std::max(t1, t2);
    t1 = (mn.y() - grow.y - origin.y) * inv.y;
    t2 = (mx.y() + grow.y - origin.y) * inv.y;
    lo = std::max(lo, std::min(t1, t2));
    hi = std::min(hi, std::max(t1, t2));
    t1 = (mn.z() - grow.z - origin.z) * inv.z;
    t2 = (mx.z() + grow.z - origin.z) * inv.z;
    lo = std::max(lo, std::min(t1, t2));
    hi = std::min(hi, std::max(t1, t2));
    lo = std::max(lo, 0.f);
    t = lo;
    return (lo <= hi) & (lo <= reach);
  };
#endif
  struct Entry {
    const btDbvtNode* node;
    float enter;
  };
  constexpr int kFixed = 64;
  Entry fixed[kFixed];
  int count = 0;
  std::vector<Entry> spill;  // only for very deep trees
  auto push = [&](const btDbvtNode* node, float t) {
    if (count < kFixed && spill.empty())
      fixed[count++] = {node, t};
    else
      spill.push_back({node, t});
  };
  auto pop = [&](Entry& e) {
    if (!spill.empty()) {
      e = spill.back();
      spill.pop_back();
      return true;
    }
    if (count == 0) return false;
    e = fixed[--count];
    return true;
  };
  for (const btDbvt& tree : broadphase_->m_sets) {
    float t = 0.f;
    if (!tree.m_root || !enter(tree.m_root, t)) continue;
    push(tree.m_root, t);
    Entry e;
    while (pop(e)) {
      if (e.enter > reach) continue;
      const btDbvtNode* node = e.node;
      if (node->isleaf()) {
        fn(static_cast<const btBroadphaseProxy*>(node->data), e.enter);
        continue;
      }
      float ta = 0.f, tb = 0.f;
      const bool a = enter(node->childs[0], ta);
      const bool b = enter(node->childs[1], tb);
      if (a && b) {
        // The nearer child goes on top.
        if (ta <= tb) {
          push(node->childs[1], tb);
          push(node->childs[0], ta);
        } else {
          push(node->childs[0], ta);
          push(node->childs[1], tb);
        }
      } else if (a) {
        push(node->childs[0], ta);
      } else if (b) {
        push(node->childs[1], tb);
      }
    }
  }
}

namespace detail {

template <class Fn>
struct AabbVisitor final : btBroadphaseAabbCallback {
  explicit AabbVisitor(Fn& f) : fn(f) {}
  bool process(const btBroadphaseProxy* proxy) override {
    fn(proxy);
    return true;
  }
  Fn& fn;
};

inline btTransform PoseOf(const QueryShape& q) { return ToBt(q.position, q.rotation); }

// Signed distance between two convex shapes (negative when they overlap) and the normal on b
// pointing towards a.
bool ConvexDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                    float& distance, btVector3& normalOnB);

}  // namespace detail
}  // namespace bl
