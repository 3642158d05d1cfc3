#pragma once
// Small value types shared by the physics components and queries.
#include <cstdint>

#include <glm/vec3.hpp>

namespace bl {

class Collider;
class Rigidbody;
class SceneObject;
class Transform;

enum class ForceMode : int32_t {
  Force,           // newtons, spread over the frame
  Acceleration,    // m/s², spread over the frame, mass ignored
  Impulse,         // newton-seconds, at once
  VelocityChange,  // m/s, at once, mass ignored
};

// Whether trigger colliders take part in a query. They never block rays unless asked.
enum class QueryTriggers : int32_t { Ignore, Collide };

// What a CharacterController touched during its last Move.
enum class CollisionFlags : uint32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
constexpr bool Any(CollisionFlags f) { return f != CollisionFlags::None; }

// An axis-aligned box in world space.
struct Bounds {
  glm::vec3 min{0.f};
  glm::vec3 max{0.f};
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 size() const { return max - min; }
  glm::vec3 extents() const { return (max - min) * 0.5f; }
  bool Contains(glm::vec3 p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
  }
  bool Intersects(const Bounds& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

struct RaycastHit {
  glm::vec3 point{0.f};
  glm::vec3 normal{0.f};  // faces back along the ray (or the sweep)
  float distance = 0.f;   // along the unit direction from the origin
  Collider* collider = nullptr;

  SceneObject& gameObject() const;
  Transform& transform() const;
  Rigidbody* rigidbody() const;
};

}  // namespace bl
