#pragma once
// The base of every collider. A collider follows its object's transform (world scale applies
// to the shape) and takes part while the component is enabled and the object active; its layer
// is the object's layer. On an object with a Rigidbody the solid colliders move with the body.
#include <array>
#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Component.h"
#include "platform/physics/PhysicsTypes.h"

class btCollisionObject;
class btCollisionShape;

namespace bl {

class PhysicsWorld;
class Rigidbody;

namespace detail {
// Where a collider's shape is in the world and how big, for the exact queries.
struct QueryShape {
  enum class Kind : uint8_t { None, Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::None;
  glm::vec3 position{0.f};  // world centre of the shape
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  glm::mat3 basis{1.f};     // rotation as a matrix
  glm::vec3 halfExtents{0.f};
  float radius = 0.f;
  float halfHeight = 0.f;  // capsule: half the length of its core segment
  int axis = 1;            // capsule: 0, 1, 2 = x, y, z
};
// The values a built shape depends on; a change rebuilds it.
using ShapeKey = std::array<float, 8>;
}  // namespace detail

class Collider : public Component {
  BL_COMPONENT(Collider, Component)
 public:
  Collider();
  ~Collider() override;

  bool isTrigger = false;
  glm::vec3 center{0.f};  // offset of the shape in the object's local space

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("isTrigger", isTrigger);
    v("center", center);
  }

  // The world box round the shape as the physics last saw it; empty at the object's position
  // when the collider is not taking part.
  Bounds bounds() const;
  // The body this collider moves with, if any.
  Rigidbody* attachedRigidbody() const { return rigidbody_; }
  // True while the collider is in the physics world (enabled, on an active object).
  bool inWorld() const { return physics_ != nullptr; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

  virtual detail::ShapeKey Key(glm::vec3 scale) const = 0;
  // Builds the shape for this world scale and fills its query description; null (after a
  // warning naming the object and field) when the fields describe no valid shape.
  virtual std::unique_ptr<btCollisionShape> BuildShape(glm::vec3 scale, detail::QueryShape& query) = 0;
  // Convex shapes may join a rigid body; meshes stay on their own.
  virtual bool convex() const { return true; }
  // Trigger flag as the physics should use it (a character controller is never one).
  virtual bool trigger() const { return isTrigger; }

 private:
  friend class PhysicsWorld;
  friend class Rigidbody;
  friend class CharacterController;

  PhysicsWorld* physics_ = nullptr;            // set while in the world
  std::unique_ptr<btCollisionShape> shape_;    // null when the fields describe no shape
  std::unique_ptr<btCollisionObject> object_;  // own collision object; unused while a body child
  Rigidbody* rigidbody_ = nullptr;             // the live body of the same object
  bool child_ = false;                         // shape_ is part of rigidbody_'s compound
  bool inBroadphase_ = false;                  // object_ is in the Bullet world
  bool registeredTrigger_ = false;
  bool isCharacter_ = false;                   // a CharacterController's capsule
  detail::ShapeKey key_{};
  glm::mat4 syncedMatrix_{0.f};
  uint32_t syncedChanges_ = 0;                 // the transform's worldChanges() at the last sync
  glm::vec3 syncedCenter_{0.f};
  glm::vec3 scale_{1.f};
  detail::QueryShape query_{};
};

}  // namespace bl
