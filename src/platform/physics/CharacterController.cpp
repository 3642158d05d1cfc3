#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/PhysicsInternal.h"

namespace bl {

using namespace detail;

namespace {

constexpr int kSlideIterations = 4;

struct MoveHit {
  float fraction;
  glm::vec3 normal;
  glm::vec3 point;
};

struct Attempt {
  glm::vec3 position;
  CollisionFlags flags;
  bool badStep;  // the step lifted it onto ground too steep, or too high, to walk on
};

// One try at a move in three passes, as character movers usually do: up (the motion's rise
// plus the step height when walking), sideways with sliding, then down (the step again plus
// the motion's fall), which is what carries it onto a step or down a slope.
// Landing is judged by the slope of the surface under the contact (surfaceAt), not by the
// capsule's contact normal, which tilts on every edge a round bottom meets.
template <class SweepFn, class SurfaceFn>
Attempt TryMove(glm::vec3 start, glm::vec3 offset, float step, float cosSlopeLimit, float centreToBottom,
                SweepFn& sweep, SurfaceFn& surfaceAt) {
  Attempt out{start, CollisionFlags::None, false};
  auto walkable = [&](glm::vec3 n) { return n.y >= cosSlopeLimit - 1e-4f; };
  glm::vec3 p = start;
  MoveHit hit{};
  const float up = std::max(offset.y, 0.f);
  const float down = std::max(-offset.y, 0.f);
  const glm::vec3 side(offset.x, 0.f, offset.z);
  const bool sideways = glm::dot(side, side) > 1e-12f;
  const float lift = sideways && offset.y <= 0.f ? step : 0.f;

  float raised = 0.f;
  if (up + lift > 0.f) {
    const float want = up + lift;
    raised = sweep(p, glm::vec3(0.f, want, 0.f), hit) ? want * hit.fraction : want;
    if (up > 0.f && raised < up) out.flags |= CollisionFlags::Above;
    p.y += raised;
  }
  const float stepUsed = std::max(raised - up, 0.f);

  glm::vec3 rest = side;
  for (int i = 0; i < kSlideIterations && glm::dot(rest, rest) > 1e-12f; ++i) {
    if (!sweep(p, rest, hit)) {
      p += rest;
      break;
    }
    p += rest * hit.fraction;
    glm::vec3 n = hit.normal;
    if (walkable(n)) {
      out.flags |= CollisionFlags::Below;
    } else {
      // Too steep to walk: a wall, whatever its tilt.
      out.flags |= CollisionFlags::Sides;
      n.y = 0.f;
      const float len = glm::length(n);
      if (len < 1e-4f) break;
      n /= len;
    }
    rest *= 1.f - hit.fraction;
    rest -= n * glm::dot(rest, n);
    if (glm::dot(rest, side) <= 0.f) break;  // never slide back against the wish
  }

  rest = glm::vec3(0.f, -(stepUsed + down), 0.f);
  bool landed = false;
  glm::vec3 ground(0.f, 1.f, 0.f);
  float groundHeight = start.y - centreToBottom;
  for (int i = 0; i < kSlideIterations && rest.y < -1e-7f; ++i) {
    if (!sweep(p, rest, hit)) {
      p += rest;
      break;
    }
    p += rest * hit.fraction;
    out.flags |= CollisionFlags::Below;
    landed = true;
    ground = surfaceAt(hit, p);
    groundHeight = hit.point.y;
    if (walkable(ground)) break;
    // Steep ground: slide down along it.
    rest *= 1.f - hit.fraction;
    rest -= hit.normal * glm::dot(rest, hit.normal);
    if (rest.y >= 0.f) break;
  }
  out.position = p;
  const bool tooHigh = groundHeight > start.y - centreToBottom + step + 1e-3f;
  out.badStep = stepUsed > 0.f && landed && (!walkable(ground) || tooHigh) && p.y > start.y + 1e-4f;
  return out;
}

}  // namespace

CharacterController::CharacterController() { isCharacter_ = true; }

detail::ShapeKey CharacterController::Key(glm::vec3 scale) const {
  return {radius, height, scale.x, scale.y, scale.z, 0.f, 0.f, 0.f};
}

std::unique_ptr<btCollisionShape> CharacterController::BuildShape(glm::vec3 scale, detail::QueryShape& query) {
  const glm::vec3 s = glm::abs(scale);
  const float r = std::abs(radius) * std::max(s.x, s.z);
  const float total = std::max(std::abs(height) * s.y, 2.f * r);
  query.kind = QueryShape::Kind::Capsule;
  query.radius = r;
  query.halfHeight = (total - 2.f * r) * 0.5f;
  query.axis = 1;
  return std::make_unique<btCapsuleShape>(r, total - 2.f * r);
}

CollisionFlags CharacterController::Move(glm::vec3 offset) {
  if (!physics_ || !shape_) {
    if (!warnedInactive_)
      log::Warn("CharacterController on \"{}\" cannot move: it is disabled or its object is inactive.",
                gameObject().path());
    warnedInactive_ = true;
    return CollisionFlags::None;
  }
  warnedInactive_ = false;
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) {
    log::Warn("CharacterController on \"{}\" was asked to move by a vector that is not finite; it stays.",
              gameObject().path());
    return CollisionFlags::None;
  }
  physics_->SyncOwn(*this);  // a teleport or a new size since the last move

  const float skin = std::max(skinWidth, 0.001f);
  btCapsuleShape cast(query_.radius + skin, 2.f * query_.halfHeight);
  // Objects it is wedged into (after the push out, say standing up under a beam) stop blocking
  // it for this move, so that it can walk out instead of sticking.
  std::array<const SceneObject*, 8> ignored{&gameObject()};
  size_t ignoredCount = 1;
  PhysicsWorld::Filter filter{static_cast<LayerMask>(collisionMask), false,
                              std::span<const SceneObject* const>(ignored.data(), ignoredCount)};
  const auto& body = static_cast<const btConvexShape&>(*shape_);
  auto sunkInto = [&](const Collider& c, glm::vec3 centre) {
    if (c.query_.kind == QueryShape::Kind::Mesh || !c.shape_) return false;
    float distance = 0.f;
    btVector3 normal;
    return ConvexDistance(body, btTransform(btQuaternion::getIdentity(), ToBt(centre)),
                          static_cast<const btConvexShape&>(*c.shape_), PoseOf(c.query_), distance, normal) &&
           distance < -0.01f;
  };
  auto sweep = [&](glm::vec3 from, glm::vec3 delta, MoveHit& hit) {
    for (;;) {
      PhysicsWorld::SweepHit h;
      if (!physics_->Sweep(cast, from, from + delta, filter, true, h)) return false;
      if (h.fraction <= 1e-4f && ignoredCount < ignored.size() && sunkInto(*h.collider, from)) {
        ignored[ignoredCount++] = &h.collider->gameObject();
        filter.ignore = std::span<const SceneObject* const>(ignored.data(), ignoredCount);
        continue;
      }
      hit = {h.fraction, h.normal, h.point};
      return true;
    }
  };
  // The normal of what lies right under a contact point: a short ray down from just above it,
  // a hair outwards from the capsule. Off an edge it falls back to the contact normal.
  auto surfaceAt = [&](const MoveHit& hit, glm::vec3 centre) {
    glm::vec3 out(hit.point.x - centre.x, 0.f, hit.point.z - centre.z);
    const float len = glm::length(out);
    out = len > 1e-5f ? out / len : glm::vec3(0.f);
    std::optional<RaycastHit> below;
    physics_->RayQuery(hit.point + glm::vec3(0.f, 0.05f, 0.f) + out * 0.01f, glm::vec3(0.f, -1.f, 0.f), 0.1f,
                       filter, PhysicsWorld::RayMode::Closest, nullptr, below);
    return below ? below->normal : hit.normal;
  };

  const glm::vec3 start = query_.position;
  const glm::vec3 from = physics_->Depenetrate(body, start, filter);
  const float cosLimit = std::cos(glm::radians(std::clamp(slopeLimit, 0.f, 90.f)));
  const float step = std::max(stepOffset, 0.f);
  const float centreToBottom = query_.halfHeight + query_.radius + skin;
  Attempt a = TryMove(from, offset, step, cosLimit, centreToBottom, sweep, surfaceAt);
  if (a.badStep) {
    a = TryMove(from, offset, 0.f, cosLimit, centreToBottom, sweep, surfaceAt);
  } else if (step > 0.f && Any(a.flags & CollisionFlags::Sides)) {
    // Lifted by the step it may meet what it would pass under (a low beam): keep the better.
    const Attempt flat = TryMove(from, offset, 0.f, cosLimit, centreToBottom, sweep, surfaceAt);
    const glm::vec3 wish(offset.x, 0.f, offset.z);
    if (glm::dot(flat.position - from, wish) > glm::dot(a.position - from, wish) + 1e-5f) a = flat;
  }

  const glm::vec3 moved = a.position - start;
  Transform& t = transform();
  t.SetPosition(t.position() + moved);
  physics_->SyncOwn(*this);
  const float dt = world().time().deltaTime;
  velocity_ = dt > 0.f ? moved / dt : glm::vec3(0.f);
  flags_ = a.flags;
  grounded_ = Any(a.flags & CollisionFlags::Below);
  return flags_;
}

}  // namespace bl
