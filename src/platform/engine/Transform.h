#pragma once
// Position, rotation and scale of a scene object, local to its parent, and the hierarchy.
// Rotations are quaternions; Euler angles are degrees applied roll (z) first, then pitch (x),
// then yaw (y), and read back in [0, 360) per axis (see MathUtil.h).
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace bl {

class SceneObject;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& gameObject() const { return owner_; }
  Transform* parent() const { return parent_; }
  Transform& root();
  size_t childCount() const { return children_.size(); }
  Transform* GetChild(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  size_t GetSiblingIndex() const;
  // A child path relative to this transform, names separated by '/'.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;
  // Keeps the world pose by default, like the common engines.
  void SetParent(Transform* parent, bool worldPositionStays = true);

  glm::vec3 localPosition() const { return localPosition_; }
  glm::quat localRotation() const { return localRotation_; }
  glm::vec3 localScale() const { return localScale_; }
  glm::vec3 localEulerAngles() const;
  void SetLocalPosition(glm::vec3 p);
  void SetLocalRotation(glm::quat r);
  void SetLocalScale(glm::vec3 s);
  void SetLocalEulerAngles(glm::vec3 degrees);

  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 eulerAngles() const;
  glm::vec3 lossyScale() const;
  void SetPosition(glm::vec3 p);
  void SetRotation(glm::quat r);
  void SetEulerAngles(glm::vec3 degrees);
  void SetPositionAndRotation(glm::vec3 p, glm::quat r);

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

  const glm::mat4& localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;
  glm::vec3 TransformPoint(glm::vec3 p) const;
  glm::vec3 InverseTransformPoint(glm::vec3 p) const;
  glm::vec3 TransformDirection(glm::vec3 d) const { return rotation() * d; }
  glm::vec3 InverseTransformDirection(glm::vec3 d) const;
  glm::vec3 TransformVector(glm::vec3 v) const;

  // Grows whenever the world pose may have changed (this transform's or an ancestor's), so a
  // reader that keeps a copy of the pose knows without comparing matrices that it still holds.
  uint32_t worldChanges() const { return worldChanges_; }

  void LookAt(glm::vec3 target, glm::vec3 worldUp = {0, 1, 0});
  void Rotate(glm::vec3 eulerDegrees, Space relativeTo = Space::Self);
  void Translate(glm::vec3 offset, Space relativeTo = Space::Self);

 private:
  friend class World;
  void MarkDirty();
  void Refresh() const;

  SceneObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  glm::vec3 localPosition_{0.f};
  glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
  glm::vec3 localScale_{1.f};
  mutable glm::mat4 localToWorld_{1.f};
  mutable glm::quat worldRotation_{1.f, 0.f, 0.f, 0.f};
  mutable bool dirty_ = false;
  uint32_t worldChanges_ = 0;
};

}  // namespace bl
