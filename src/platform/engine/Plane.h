#pragma once
// A plane as a unit normal and a distance: the points p with dot(normal, p) + distance == 0.
// Sides are told by the signed distance; a point on the plane counts as the negative side.
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Field.h"

namespace bl {

struct Plane {
  glm::vec3 normal{0.f, 1.f, 0.f};
  float distance = 0.f;

  // The plane through `point` facing `inNormal` (normalised here).
  static Plane FromNormalAndPoint(glm::vec3 inNormal, glm::vec3 point) {
    const glm::vec3 n = glm::normalize(inNormal);
    return {n, -glm::dot(n, point)};
  }
  float GetDistanceToPoint(glm::vec3 point) const { return glm::dot(normal, point) + distance; }
  bool GetSide(glm::vec3 point) const { return GetDistanceToPoint(point) > 0.f; }

  void Visit(FieldVisitor& v) {
    v("normal", normal);
    v("distance", distance);
  }
};

}  // namespace bl
