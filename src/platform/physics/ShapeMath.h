#pragma once
// Exact ray and overlap tests for the primitive shapes. Queries use these instead of Bullet's
// general convex casts: they are several times faster and give exact points and normals.
// Directions are unit length; a ray that starts inside a solid does not hit it (as in the
// common engines), so a gun ray from inside the shooter's own capsule passes through it.
#include <optional>

#include <glm/vec3.hpp>

namespace bl::shape {

struct RayShapeHit {
  float distance;
  glm::vec3 normal;
};

// A box centred on the origin of its own frame; the ray is given in that frame.
std::optional<RayShapeHit> RayBox(glm::vec3 origin, glm::vec3 dir, float maxDistance, glm::vec3 halfExtents);
std::optional<RayShapeHit> RaySphere(glm::vec3 origin, glm::vec3 dir, float maxDistance, glm::vec3 centre,
                                     float radius);
// A capsule round the segment a-b.
std::optional<RayShapeHit> RayCapsule(glm::vec3 origin, glm::vec3 dir, float maxDistance, glm::vec3 a, glm::vec3 b,
                                      float radius);

// A sphere of radius r moving from origin along dir: where its centre is when it first touches
// the shape, and the shape's normal there. Nothing if it misses or touches at the start.
std::optional<RayShapeHit> SphereSweepBox(glm::vec3 origin, glm::vec3 dir, float maxDistance, glm::vec3 halfExtents,
                                          float r);
std::optional<RayShapeHit> SphereSweepSphere(glm::vec3 origin, glm::vec3 dir, float maxDistance, glm::vec3 centre,
                                             float radius, float r);
std::optional<RayShapeHit> SphereSweepCapsule(glm::vec3 origin, glm::vec3 dir, float maxDistance, glm::vec3 a,
                                              glm::vec3 b, float radius, float r);

// Where a ray runs through an axis-aligned box, given 1/dir per axis and clipped to
// [0, maxDistance]; a ray starting inside enters at 0.
struct Span {
  float enter;
  float exit;
};
std::optional<Span> RayAabb(glm::vec3 origin, glm::vec3 invDir, float maxDistance, glm::vec3 min, glm::vec3 max);

glm::vec3 ClosestPointOnSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b);
glm::vec3 ClosestPointOnTriangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c);

}  // namespace bl::shape
