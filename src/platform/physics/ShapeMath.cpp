/*
 * Answers ray, swept-sphere and closest-point questions in closed form, keeping no state between
 * calls. Each sweep becomes a ray test on the moving sphere's centre against the target grown by
 * the sphere's radius. RayCapsule builds on RaySphere, and SphereSweepBox on RayBox and
 * RayCapsule, taking the smallest distance found. The sphere and capsule equations leave out the
 * length of d, so it must be 1 for their results to hold.
 */
#include "platform/physics/ShapeMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace bl::shape {

std::optional<RayShapeHit> RayBox(glm::vec3 o, glm::vec3 d, float maxDistance, glm::vec3 h) {
  // A start exactly on a face counts as inside, so it gives no hit.
  if (std::abs(o.x) <= h.x && std::abs(o.y) <= h.y && std::abs(o.z) <= h.z) return std::nullopt;
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
    // them, otherwise the other axes decide.
    if (d[i] == 0.f) {
      if (std::abs(o[i]) > h[i]) return std::nullopt;
      continue;
    }
    const float inv = 1.f / d[i];
    float t1 = (-h[i] - o[i]) * inv;
    float t2 = (h[i] - o[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    // The ray is in the box once it has entered all three slabs, so the latest entry is the hit
    // and its axis gives the normal. From (-3,0,0) along +x with half extents of 1, x gives t1 = 2
    // and t2 = 4: a hit at 2 with normal (-1,0,0). On a tie the earlier axis keeps the normal.
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return std::nullopt;
  }
  if (axis < 0 || tNear < 0.f || tNear > maxDistance) return std::nullopt;
  glm::vec3 n(0.f);
  n[axis] = d[axis] > 0.f ? -1.f : 1.f;
  return RayShapeHit{tNear, n};
}

std::optional<RayShapeHit> RaySphere(glm::vec3 o, glm::vec3 d, float maxDistance, glm::vec3 c, float r) {
  const glm::vec3 oc = o - c;
  const float cc = glm::dot(oc, oc) - r * r;
  if (cc <= 0.f) return std::nullopt;  // starts inside
  const float b = glm::dot(oc, d);
  if (b >= 0.f) return std::nullopt;  // moving away
  // With d of unit length the hit solves t² + 2bt + cc = 0. From 5 units away, aimed at the centre
  // of a sphere of radius 1, b = -5 and cc = 24, so disc = 1 and t = 4.
  const float disc = b * b - cc;
  if (disc < 0.f) return std::nullopt;
  const float t = -b - std::sqrt(disc);
  if (t < 0.f || t > maxDistance) return std::nullopt;
  // A zero radius has no surface direction to divide out, so the normal faces back along the ray.
  return RayShapeHit{t, r > 0.f ? (oc + d * t) / r : -d};
}

std::optional<RayShapeHit> RayCapsule(glm::vec3 o, glm::vec3 d, float maxDistance, glm::vec3 a, glm::vec3 b, float r) {
  const glm::vec3 nearest = ClosestPointOnSegment(o, a, b);
  if (glm::dot(o - nearest, o - nearest) <= r * r) return std::nullopt;
  // The capsule is the union of its body and two end spheres; from outside, the first entry
  // into the union is the first entry into any of them.
  std::optional<RayShapeHit> best;
  auto take = [&](std::optional<RayShapeHit> h) {
    if (h && (!best || h->distance < best->distance)) best = h;
  };
  take(RaySphere(o, d, maxDistance, a, r));
  take(RaySphere(o, d, maxDistance, b, r));
  const glm::vec3 ba = b - a;
  const float baba = glm::dot(ba, ba);
  if (baba > 0.f) {
    const glm::vec3 oa = o - a;
    const float bard = glm::dot(ba, d);
    const float baoa = glm::dot(ba, oa);
    // This shrinks to 0 as the ray turns parallel to the segment; the check below then skips the
    // division, and the end spheres alone decide.
    const float qa = baba - bard * bard;
    const float qb = baba * glm::dot(d, oa) - baoa * bard;
    const float qc = baba * glm::dot(oa, oa) - baoa * baoa - r * r * baba;
    const float disc = qb * qb - qa * qc;
    if (qa > 1e-9f * baba && disc >= 0.f) {
      const float t = (-qb - std::sqrt(disc)) / qa;
      // Position along the segment scaled by baba, so 0 is a and baba is b. Outside that range the
      // root lies on the endless cylinder beyond the capsule's body, and is dropped.
      const float y = baoa + t * bard;
      if (t >= 0.f && t <= maxDistance && y >= 0.f && y <= baba) {
        const glm::vec3 p = o + d * t;
        const glm::vec3 axisPoint = a + ba * (y / baba);
        take(RayShapeHit{t, r > 0.f ? (p - axisPoint) / r : -d});
      }
    }
  }
  return best;
}

std::optional<RayShapeHit> SphereSweepBox(glm::vec3 o, glm::vec3 d, float maxDistance, glm::vec3 h, float r) {
  const glm::vec3 nearest = glm::clamp(o, -h, h);
  if (glm::dot(o - nearest, o - nearest) <= r * r) return std::nullopt;
  // The box grown by the sphere is the union of three boxes grown along one axis each and
  // twelve capsules round the edges; from outside, the first entry into any of them is the hit.
  std::optional<float> best;
  auto take = [&](std::optional<RayShapeHit> hit) {
    if (hit && (!best || hit->distance < *best)) best = hit->distance;
  };
  for (int axis = 0; axis < 3; ++axis) {
    // One axis at a time: growing all three at once would give square corners that stick out
    // further than r from the box.
    glm::vec3 grown = h;
    grown[axis] += r;
    take(RayBox(o, d, maxDistance, grown));
  }
  for (int axis = 0; axis < 3; ++axis) {
    // u and v are the two axes across the edge, and the bits of corner pick their signs. For axis
    // 0, corner 1 is the edge along x at +h.y, -h.z.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int corner = 0; corner < 4; ++corner) {
      glm::vec3 a(0.f);
      a[u] = (corner & 1) ? h[u] : -h[u];
      a[v] = (corner & 2) ? h[v] : -h[v];
      glm::vec3 b = a;
      a[axis] = -h[axis];
      b[axis] = h[axis];
      take(RayCapsule(o, d, maxDistance, a, b, r));
    }
  }
  if (!best) return std::nullopt;
  // Only the distance was kept, so the normal is worked out afresh, from the nearest point of the
  // box to the sphere's centre. With r = 0 the two can coincide, hence the fallback to -d.
  const glm::vec3 centre = o + d * *best;
  const glm::vec3 n = centre - glm::clamp(centre, -h, h);
  const float len = glm::length(n);
  return RayShapeHit{*best, len > 0.f ? n / len : -d};
}

std::optional<RayShapeHit> SphereSweepSphere(glm::vec3 o, glm::vec3 d, float maxDistance, glm::vec3 c, float radius,
                                             float r) {
  return RaySphere(o, d, maxDistance, c, radius + r);
}

std::optional<RayShapeHit> SphereSweepCapsule(glm::vec3 o, glm::vec3 d, float maxDistance, glm::vec3 a, glm::vec3 b,
                                              float radius, float r) {
  return RayCapsule(o, d, maxDistance, a, b, radius + r);
}

std::optional<Span> RayAabb(glm::vec3 o, glm::vec3 inv, float maxDistance, glm::vec3 min, glm::vec3 max) {
  float tNear = 0.f;
  float tFar = maxDistance;
  for (int i = 0; i < 3; ++i) {
    // A zero direction component arrives as an infinite inv. Between the faces that gives -inf and
    // +inf, which limits nothing; outside them both have the same sign, which ends in a miss.
    float t1 = (min[i] - o[i]) * inv[i];
    float t2 = (max[i] - o[i]) * inv[i];
    if (std::isnan(t1) || std::isnan(t2)) {  // 0 * inf: the ray runs along this face plane
      if (o[i] < min[i] || o[i] > max[i]) return std::nullopt;
      continue;
    }
    if (t1 > t2) std::swap(t1, t2);
    tNear = std::max(tNear, t1);
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return std::nullopt;
  }
  return Span{tNear, tFar};
}

glm::vec3 ClosestPointOnSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
  const glm::vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // A segment of no length would divide by zero below.
  if (len2 <= 0.f) return a;
  const float t = std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f);
  return a + ab * t;
}

// Ericson, Real-Time Collision Detection, 5.1.5.
glm::vec3 ClosestPointOnTriangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  // Finds which part of the triangle is nearest: corners first, then edges, then the face. d1 to
  // d6 project p, as seen from a, b and c, onto the edges ab and ac.
  const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0.f && d2 <= 0.f) return a;
  const glm::vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0.f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // d1 - d3 is the squared length of ab, so the quotient is the fraction along it. With ab 4 long
  // and p 1 along, d1 = 4 and d3 = -12, giving 0.25.
  if (vc <= 0.f && d1 >= 0.f && d3 <= 0.f) return a + ab * (d1 / (d1 - d3));
  const glm::vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0.f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.f && d2 >= 0.f && d6 <= 0.f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.f && (d4 - d3) >= 0.f && (d5 - d6) >= 0.f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // p is over the face: va, vb and vc are the weights of the corners, scaled here to add up to 1.
  const float denom = 1.f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace bl::shape
