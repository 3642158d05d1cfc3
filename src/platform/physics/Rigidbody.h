#pragma once
// A body moved by the physics. It takes the solid colliders of its own object as its shape
// and writes its pose into the object's transform after each physics phase; setting the
// transform meanwhile teleports it. A kinematic body instead follows its transform (moving
// through the frame's sub-steps, so that it pushes dynamic bodies at the speed it moves).
// Fields may be changed at any time; they apply at the next physics phase or body call.
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Component.h"
#include "platform/physics/PhysicsTypes.h"

class btCollisionShape;
class btCompoundShape;
class btRigidBody;

namespace bl {

class Collider;
class PhysicsWorld;

class Rigidbody : public Component {
  BL_COMPONENT(Rigidbody, Component)
 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass = 1.f;           // kg
  float drag = 0.f;           // velocity lost per second: dv/dt = -drag * v
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("mass", mass);
    v("drag", drag);
    v("angularDrag", angularDrag);
    v("useGravity", useGravity);
    v("isKinematic", isKinematic);
  }

  glm::vec3 velocity() const;
  // Ignored by kinematic bodies, which move with their transform.
  void SetVelocity(glm::vec3 velocity);
  glm::vec3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(glm::vec3 velocity);
  // Force and Acceleration act over the next physics phase; Impulse and VelocityChange at once.
  // Kinematic bodies ignore forces.
  void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
  // The same as setting isKinematic, applied at once. Either way the body starts from rest.
  void SetKinematic(bool kinematic);
  bool IsSleeping() const;
  void WakeUp();
  bool inWorld() const { return physics_ != nullptr; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend class Ragdoll;

  void Create();
  void Destroy();
  void AddToWorld();
  void RemoveFromWorld();
  void RebuildShape();
  void ApplySettings();
  void ApplyKinematic();
  void ApplyMass();
  void ApplyGravity();
  void UpdateChildPoses();
  void AddChild(Collider& c);
  void RemoveChild(Collider& c);
  // The physics phase.
  void Sync();
  void BeginFrame();
  void BeforeSubStep(float t);
  void EndFrame();

  PhysicsWorld* physics_ = nullptr;
  std::unique_ptr<btRigidBody> body_;
  std::unique_ptr<btCollisionShape> shape_;  // compound of the children, or empty
  std::vector<Collider*> children_;           // creation order
  bool inDynamics_ = false;
  bool hasShape_ = false;
  glm::mat4 syncedMatrix_{0.f};
  glm::vec3 pendingVelocity_{0.f};  // set before the body existed
  glm::vec3 pendingForce_{0.f};
  glm::vec3 pendingAcceleration_{0.f};
  glm::vec3 kinematicFrom_{0.f}, kinematicTo_{0.f};
  glm::quat kinematicFromRotation_{1.f, 0.f, 0.f, 0.f}, kinematicToRotation_{1.f, 0.f, 0.f, 0.f};
  // What the Bullet body was last given, to apply changed fields only.
  float appliedMass_ = -1.f, appliedDrag_ = -1.f, appliedAngularDrag_ = -1.f;
  bool appliedKinematic_ = false, appliedGravity_ = true;
  glm::vec3 lastPosition_{0.f};  // the pose last written into the transform
  glm::quat lastRotation_{1.f, 0.f, 0.f, 0.f};
};

}  // namespace bl
