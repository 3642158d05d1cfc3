/*
 * Moves a scene object over the nav mesh along a Detour path corridor. Place ties the agent to a
 * polygon, Plan fills the corridor, and each Update steers towards the next corners or crosses an
 * off-mesh link, then writes the result to the transform. position_ is the agent's point on the
 * mesh or link, and the transform follows it with the pivot offset added. lastWritten_ remembers
 * what was written, so a differing transform means that other code moved the object. Polygon
 * references hold for one mesh only, so OnMeshChanged places the agent and plans its path anew
 * after a bake.
 */
#include "platform/nav/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"

namespace bl {

namespace {

constexpr float kArrived = 0.01f;    // metres short of the stop point that count as there
constexpr float kLinkReach = 0.05f;  // how near a link's start the agent steps onto it
// Smaller differences between the transform and lastWritten_ do not count as a move.
constexpr float kMovedFromOutside = 1e-3f;
constexpr float kOutOfReach = 0.5f;  // an outside move further than this re-places the agent
constexpr int kCornersMaxAge = 6;    // frames
constexpr float kCornerNear = 0.5f;  // metres; nearer than this the corners are found afresh

// A hash over the polygon references in order, used to notice whether optimizing changed the
// corridor.
uint64_t Fingerprint(const dtPathCorridor& corridor) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < corridor.getPathCount(); ++i) h = (h ^ corridor.getPath()[i]) * 1099511628211ull;
  return h;
}

float* Ptr(glm::vec3& v) { return &v.x; }
const float* Ptr(const glm::vec3& v) { return &v.x; }

// Leaves height out, since the agent steers in the horizontal plane and the mesh supplies y.
float Distance2D(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Never overshoots: from the origin towards (3, 0, 4) with maxDelta 1 it gives (0.6, 0, 0.8), and
// within maxDelta it returns the target itself. The zero test keeps the division from running on a
// zero length.
glm::vec3 MoveTowards(glm::vec3 current, glm::vec3 target, float maxDelta) {
  const glm::vec3 d = target - current;
  const float length = glm::length(d);
  return length <= maxDelta || length == 0.f ? target : current + d / length * maxDelta;
}

}  // namespace

NavMeshAgent::NavMeshAgent() : corridor_(new dtPathCorridor) { corridor_->init(NavMesh::kMaxPathPolygons); }

NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::OnEnable() {
  nav_ = &NavMesh::Of(world());
  nav_->AddAgent(*this);
  // Recorded before placing, so if there is no mesh here, Update tries again only once the object
  // has moved.
  lastWritten_ = transform().position();
  if (Place(lastWritten_ - pivotOffset())) WriteTransform(0.f);
}

void NavMeshAgent::OnDisable() {
  if (nav_) nav_->RemoveAgent(*this);
  onMesh_ = false;
  hasPath_ = false;
  link_.reset();
  velocity_ = glm::vec3(0.f);
  remainingDistance_ = 0.f;
}

void NavMeshAgent::OnMeshChanged() {
  // An agent already on the old mesh goes on from its own point; one that was off it is looked up
  // from its transform.
  const glm::vec3 from = onMesh_ ? position_ : transform().position() - pivotOffset();
  const bool hadPath = hasPath_;
  link_.reset();
  velocity_ = glm::vec3(0.f);
  // After NavMesh::Clear this fails and Place has dropped the path, so a later bake puts the agent
  // back on the mesh but does not resume its walk.
  if (!Place(from)) return;
  WriteTransform(0.f);
  if (hadPath) Plan(destination_);
}

// Success or not, the current path is gone afterwards, so callers that want to keep walking save
// hasPath_ first and call Plan again. On success the corridor shrinks to the one polygon found.
bool NavMeshAgent::Place(glm::vec3 point) {
  glm::vec3 nearest;
  const dtPolyRef ref = nav_ ? nav_->Locate(point, NavMesh::kSnapExtents, nearest) : 0;
  onMesh_ = ref != 0;
  hasPath_ = false;
  remainingDistance_ = 0.f;
  if (!onMesh_) return false;
  corridor_->reset(ref, Ptr(nearest));
  corners_.valid = false;
  position_ = nearest;
  warnedUnplaced_ = false;
  return true;
}

bool NavMeshAgent::SetDestination(glm::vec3 target) {
  if (!isActiveAndEnabled() || !onMesh_) {
    // Callers often retry every frame; once is enough to say so.
    if (!warnedUnplaced_)
      log::Warn("NavMeshAgent on \"{}\" cannot take a destination: it is {}.", gameObject().path(),
                isActiveAndEnabled() ? "not on a nav mesh" : "disabled");
    warnedUnplaced_ = true;
    return false;
  }
  if (link_) {
    // The path starts again from the far end of the link.
    destination_ = target;
    // Read by CompleteOffMeshLink. The target has not been looked up on the mesh yet, so true
    // means only that it was stored.
    replanAfterLink_ = true;
    hasPath_ = true;
    return true;
  }
  return Plan(target);
}

// Works from position_ and the corridor's first polygon. The members change only after the search
// has succeeded, so a failed call leaves the earlier path as it was.
bool NavMeshAgent::Plan(glm::vec3 target) {
  glm::vec3 end;
  const dtPolyRef endRef = nav_->Locate(target, NavMesh::kSnapExtents, end);
  if (!endRef) return false;
  dtNavMeshQuery& query = *nav_->detourQuery();
  dtPolyRef path[NavMesh::kMaxPathPolygons];
  int count = 0;
  // One less than the corridor's capacity, because setCorridor requires a path shorter than that.
  const dtStatus status = query.findPath(corridor_->getFirstPoly(), endRef, Ptr(position_), Ptr(end),
                                         nav_->detourFilter(), path, &count, NavMesh::kMaxPathPolygons - 1);
  if (dtStatusFailed(status) || count == 0) return false;
  const bool complete = path[count - 1] == endRef && !dtStatusDetail(status, DT_PARTIAL_RESULT);
  // Keeps the wanted point even when the path ends short of it, so that planning again aims at the
  // real goal.
  destination_ = end;
  if (!complete) query.closestPointOnPoly(path[count - 1], Ptr(end), Ptr(end), nullptr);
  corridor_->setCorridor(Ptr(end), path, count);
  hasPath_ = true;
  replanAfterLink_ = false;
  pathStatus_ = complete ? NavPathStatus::Complete : NavPathStatus::Partial;

  corners_.valid = false;
  // Done at once so that remainingDistance_ is right before the next Update.
  FindCorners(0.f);
  remainingDistance_ = RemainingDistance();
  return true;
}

void NavMeshAgent::ResetPath() {
  hasPath_ = false;
  replanAfterLink_ = false;
  remainingDistance_ = 0.f;
  velocity_ = glm::vec3(0.f);
  corners_.valid = false;
  // On a link the corridor already starts at the far end while position_ does not, so it is left
  // alone there. Elsewhere it shrinks to the polygon underfoot.
  if (onMesh_ && !link_) corridor_->reset(corridor_->getFirstPoly(), Ptr(position_));
}

bool NavMeshAgent::Warp(glm::vec3 position) {
  link_.reset();
  velocity_ = glm::vec3(0.f);
  // A failed placement leaves the agent off the mesh and without a path, and the transform is not
  // moved.
  if (!isActiveAndEnabled() || !Place(position)) return false;
  WriteTransform(0.f);
  return true;
}

std::optional<NavLinkTraversal> NavMeshAgent::currentOffMeshLinkData() const {
  if (!link_) return std::nullopt;
  return link_->data;
}

// Called by TraverseLink at the far end, or from outside when autoTraverseOffMeshLink is off and
// other code moves the object across.
void NavMeshAgent::CompleteOffMeshLink() {
  if (!link_) return;
  // Past the link the corridor already starts at its far end.
  position_ = link_->data.end;
  link_.reset();
  corners_.valid = false;
  velocity_ = glm::vec3(0.f);
  WriteTransform(0.f);
  if (replanAfterLink_) Plan(destination_);
}

void NavMeshAgent::Update() {
  if (!onMesh_) {
    // Moved somewhere the mesh may reach: try again there.
    if (glm::distance(transform().position(), lastWritten_) > kMovedFromOutside) {
      lastWritten_ = transform().position();
      if (Place(lastWritten_ - pivotOffset())) WriteTransform(0.f);
    }
    return;
  }
  // Skipped on a link, so other code may move the object there. Elsewhere it comes before
  // steering, so that the step starts from the new place.
  if (!link_ && glm::distance(transform().position(), lastWritten_) > kMovedFromOutside) FollowTransform();
  const float dt = world().time().deltaTime;
  // Steer and TraverseLink divide by dt. A move from outside has been followed by now, even while
  // time stands still.
  if (dt <= 0.f) return;
  if (link_) {
    if (isStopped || !autoTraverseOffMeshLink) {
      velocity_ = glm::vec3(0.f);
      return;
    }
    TraverseLink(dt);
  } else if (hasPath_ && !isStopped) {
    Steer(dt);
  } else {
    velocity_ = glm::vec3(0.f);
    return;
  }
  WriteTransform(dt);
}

void NavMeshAgent::FollowTransform() {
  const glm::vec3 target = transform().position() - pivotOffset();
  // Slides along the surface and stops at its edges, which keeps the corridor and the path. A push
  // of 0.3 m over an edge just brings the agent back to that edge.
  corridor_->movePosition(Ptr(target), nav_->detourQuery(), nav_->detourFilter());
  position_ = glm::vec3(corridor_->getPos()[0], corridor_->getPos()[1], corridor_->getPos()[2]);
  corners_.valid = false;
  // The corridor could not follow this far, as after a jump to another floor, so the agent is
  // looked up anew at the target.
  if (Distance2D(position_, target) > kOutOfReach || std::fabs(position_.y - target.y) > height) {
    const bool hadPath = hasPath_;
    if (Place(target) && hadPath) Plan(destination_);
  }
  WriteTransform(0.f);
}

void NavMeshAgent::FindCorners(float dt) {
  Corners& c = corners_;
  const dtPolyRef first = corridor_->getFirstPoly();
  // The corners found last are reused for up to six calls while the agent stays on the same
  // polygon and the first corner is not close. Close means 0.5 m or three frames of travel: at
  // speed 6 and dt 0.1 that is 1.8 m.
  const bool fresh = c.valid && c.firstPoly == first && c.age < kCornersMaxAge && c.count > 0 &&
                     Distance2D(position_, glm::vec3(c.points[0], c.points[1], c.points[2])) >
                         std::max(kCornerNear, 3.f * speed * dt);
  if (fresh) {
    ++c.age;
    return;
  }
  dtNavMeshQuery* query = nav_->detourQuery();
  const dtQueryFilter* filter = nav_->detourFilter();
  c.count = corridor_->findCorners(c.points, c.flags, c.polys, kMaxCorners, query, filter);
  if (c.count > 1) {
    // A* runs over polygon centres; shortcut what the straight line on the mesh allows.
    const uint64_t before = Fingerprint(*corridor_);
    // Looks towards the second corner, which starts at float 3, over 30 radii but at least 3 m: a
    // radius of 0.5 gives 15 m.
    corridor_->optimizePathVisibility(&c.points[3], 30.f * std::max(radius, 0.1f), query, filter);
    if (Fingerprint(*corridor_) != before)
      c.count = corridor_->findCorners(c.points, c.flags, c.polys, kMaxCorners, query, filter);
  }
  c.firstPoly = first;
  c.age = 0;
  c.valid = true;
}

float NavMeshAgent::RemainingDistance() const {
  const Corners& c = corners_;
  float remaining = 0.f;
  glm::vec3 at = position_;
  for (int i = 0; i < c.count; ++i) {
    const glm::vec3 corner(c.points[i * 3], c.points[i * 3 + 1], c.points[i * 3 + 2]);
    remaining += glm::distance(at, corner);
    at = corner;
  }
  // The corners stop short of the target when there are too many or a link comes first. The rest
  // is then counted as a straight line, so the sum can be too small until the end is in view.
  if (c.count > 0 && !(c.flags[c.count - 1] & DT_STRAIGHTPATH_END)) {
    const float* end = corridor_->getTarget();
    remaining += glm::distance(at, glm::vec3(end[0], end[1], end[2]));
  }
  return remaining;
}

void NavMeshAgent::Steer(float dt) {
  FindCorners(dt);
  const int n = corners_.count;
  const float* corners = corners_.points;
  const unsigned char* flags = corners_.flags;
  const uint32_t* polys = corners_.polys;
  // Detour drops corners the agent is already standing on, so none left means it is at the target.
  if (n == 0) {
    Arrive(true);
    return;
  }
  auto corner = [&](int i) { return glm::vec3(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]); };
  const bool endInView = (flags[n - 1] & DT_STRAIGHTPATH_END) != 0;
  const bool linkNext = (flags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
  const float remaining = RemainingDistance();
  remainingDistance_ = remaining;
  const float stopAt = std::max(0.f, stoppingDistance);
  if (endInView && remaining <= stopAt + kArrived) {
    Arrive(remaining <= kArrived);
    return;
  }

  glm::vec3 toward = corner(0) - position_;
  toward.y = 0.f;
  float length = glm::length(toward);
  // Standing on the first corner gives no direction, so the second one is used.
  if (length < 1e-4f && n > 1) {
    toward = corner(1) - position_;
    toward.y = 0.f;
    length = glm::length(toward);
  }
  const glm::vec3 direction = length > 1e-6f ? toward / length : glm::vec3(0.f);
  float desiredSpeed = std::max(0.f, speed);
  // The highest speed that can still brake to zero in the distance left, v = sqrt(2ad): with
  // acceleration 8 and 1 m to go it is 4.
  if (autoBraking && endInView)
    desiredSpeed = std::min(desiredSpeed, std::sqrt(2.f * std::max(0.f, acceleration) * (remaining - stopAt)));
  glm::vec3 planned = velocity_;
  planned.y = 0.f;
  // Speed and direction change by at most acceleration * dt, so turns are rounded and starts
  // gradual.
  planned = MoveTowards(planned, direction * desiredSpeed, std::max(0.f, acceleration) * dt);

  glm::vec3 step = planned * dt;
  float stepLength = glm::length(step);
  // Neither run past the stop point nor past the start of a link.
  float limit = endInView ? remaining - stopAt : std::numeric_limits<float>::max();
  if (linkNext) limit = std::min(limit, Distance2D(position_, corner(0)));
  if (stepLength > limit && stepLength > 0.f) {
    step *= limit / stepLength;
    stepLength = limit;
  }
  const glm::vec3 before = position_;
  const glm::vec3 wanted = position_ + step;
  corridor_->movePosition(Ptr(wanted), nav_->detourQuery(), nav_->detourFilter());
  position_ = glm::vec3(corridor_->getPos()[0], corridor_->getPos()[1], corridor_->getPos()[2]);
  // Taken from the way really covered, so an agent held back by an edge slows down and accelerates
  // again from there.
  velocity_ = (position_ - before) / dt;

  remainingDistance_ = std::max(0.f, remaining - stepLength);
  // polys[0] is the link's own polygon here, because the first corner is where the link begins.
  if (linkNext && Distance2D(position_, corner(0)) <= kLinkReach) {
    StartLink(polys[0]);
  } else if (endInView && remainingDistance_ <= stopAt + kArrived) {
    Arrive(remainingDistance_ <= kArrived);
  }
}

void NavMeshAgent::Arrive(bool atEnd) {
  velocity_ = glm::vec3(0.f);
  if (!atEnd) return;  // within stopping distance: keep the path, stand still
  hasPath_ = false;
  remainingDistance_ = 0.f;
}

void NavMeshAgent::StartLink(uint32_t polygon) {
  dtPolyRef refs[2];
  glm::vec3 start, end;
  // Cuts the corridor so that it begins beyond the link. refs[1] is the link's polygon, and start
  // and end come in walking direction, swapped when a two-way link is entered from its end.
  if (!corridor_->moveOverOffmeshConnection(polygon, refs, Ptr(start), Ptr(end), nav_->detourQuery())) {
    ResetPath();
    return;
  }
  corners_.valid = false;
  Link link;
  link.data.start = start;
  link.data.end = end;
  if (const dtOffMeshConnection* con = nav_->detourMesh()->getOffMeshConnectionByRef(refs[1])) {
    link.data.linkId = static_cast<int32_t>(con->userId);
    if (const NavOffMeshLink* baked = nav_->FindBakedLink(link.data.linkId)) link.data.component = baked->component;
  }
  link_ = link;
}

void NavMeshAgent::TraverseLink(float dt) {
  const glm::vec3 before = position_;
  float travel = std::max(0.f, speed) * dt;
  bool done = false;
  // Two legs, first to the link's start and then to its end, share the travel of one frame. With
  // 0.4 m to go and the start 0.05 m away, 0.35 m is spent on the link itself.
  while (travel > 0.f) {
    const glm::vec3 target = link_->reachedStart ? link_->data.end : link_->data.start;
    const float d = glm::distance(position_, target);
    if (d > travel) {
      position_ += (target - position_) * (travel / d);
      break;
    }
    position_ = target;
    travel -= d;
    if (link_->reachedStart) {
      done = true;
      break;
    }
    link_->reachedStart = true;
  }
  velocity_ = (position_ - before) / dt;
  if (done) {
    // CompleteOffMeshLink sets the velocity to zero, which would make the agent start from a
    // standstill.
    const glm::vec3 v = velocity_;
    CompleteOffMeshLink();
    velocity_ = v;  // still walking on
  }
}

// With dt 0 only the position is written; turning needs time and a horizontal velocity, so a
// standing agent keeps its rotation.
void NavMeshAgent::WriteTransform(float dt) {
  Transform& t = transform();
  t.SetPosition(position_ + pivotOffset());
  // Read back instead of reusing the sum, so that rounding in the transform does not look like a
  // move from outside.
  lastWritten_ = t.position();
  const glm::vec3 flat(velocity_.x, 0.f, velocity_.z);
  const float length = glm::length(flat);
  if (dt <= 0.f || length <= 1e-3f) return;
  const glm::vec3 heading = flat / length;
  const glm::quat rotation = t.rotation();
  if (glm::dot(rotation * glm::vec3(0.f, 0.f, 1.f), heading) > 0.99999f) return;  // already facing it
  t.SetRotation(math::RotateTowards(rotation, math::LookRotation(heading), std::max(0.f, angularSpeed) * dt));
}

}  // namespace bl
