/*
 * Stores a local pose and works out the world pose on demand. Local setters call MarkDirty, which
 * flags the whole subtree; position and rotation getters go through Refresh, which first brings
 * the parent up to date and then rebuilds the cached matrix and rotation. World setters convert
 * into the parent's space and end in the local setters.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/MathUtil.h"
#include "platform/engine/SceneObject.h"

namespace bl {

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

size_t Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  return static_cast<size_t>(std::find(s.begin(), s.end(), this) - s.begin());
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  // For "Arm/Hand" the first round looks for "Arm" and leaves "Hand". An empty path gives this
  // transform itself. Among children of the same name only the first is followed, even if the rest
  // of the path exists below another.
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (const Transform* c : t->children_)
      if (c->owner_.name() == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // A transform cannot hang below itself.
  if (parent && parent->IsChildOf(*this)) return;
  // Read before the link changes, since these getters go through the old parent.
  glm::vec3 p = position();
  glm::quat r = rotation();
  glm::vec3 s = lossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    glm::vec3 parentScale = parent_ ? parent_->lossyScale() : glm::vec3(1.f);
    // lossyScale is a product per axis, so the local scale is the quotient: world scale 6 under a
    // parent of 2 gives 3. Where the parent's axis is 0, the world value is taken over to avoid
    // the division.
    localScale_ = glm::vec3(parentScale.x != 0 ? s.x / parentScale.x : s.x,
                            parentScale.y != 0 ? s.y / parentScale.y : s.y,
                            parentScale.z != 0 ? s.z / parentScale.z : s.z);
    localRotation_ = parent_ ? glm::inverse(parent_->rotation()) * r : r;
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  }
  // Must come before OnParentChanged, whose hooks may read the world pose at once.
  MarkDirty();
  owner_.OnParentChanged();
}

glm::vec3 Transform::localEulerAngles() const { return math::EulerAngles(localRotation_); }

void Transform::SetLocalPosition(glm::vec3 p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(glm::quat r) {
  localRotation_ = glm::normalize(r);
  MarkDirty();
}
void Transform::SetLocalScale(glm::vec3 s) {
  localScale_ = s;
  MarkDirty();
}
void Transform::SetLocalEulerAngles(glm::vec3 degrees) { SetLocalRotation(math::QuaternionFromEuler(degrees)); }

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }
glm::quat Transform::rotation() const {
  Refresh();
  return worldRotation_;
}
glm::vec3 Transform::eulerAngles() const { return math::EulerAngles(rotation()); }
// Multiplies axis by axis and ignores rotations between the levels, so below a rotated parent with
// unequal scales it is only an approximation.
glm::vec3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::SetPosition(glm::vec3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }
void Transform::SetRotation(glm::quat r) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}
void Transform::SetEulerAngles(glm::vec3 degrees) { SetRotation(math::QuaternionFromEuler(degrees)); }
void Transform::SetPositionAndRotation(glm::vec3 p, glm::quat r) {
  SetPosition(p);
  SetRotation(r);
}

const glm::mat4& Transform::localToWorldMatrix() const {
  Refresh();
  return localToWorld_;
}
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
glm::vec3 Transform::TransformPoint(glm::vec3 p) const { return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.f)); }
glm::vec3 Transform::InverseTransformPoint(glm::vec3 p) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.f));
}
// Uses the rotation alone, so the length of d is kept whatever the scale.
glm::vec3 Transform::InverseTransformDirection(glm::vec3 d) const { return glm::inverse(rotation()) * d; }
// The 0 in w drops the translation but keeps rotation and scale.
glm::vec3 Transform::TransformVector(glm::vec3 v) const { return glm::vec3(localToWorldMatrix() * glm::vec4(v, 0.f)); }

void Transform::LookAt(glm::vec3 target, glm::vec3 worldUp) {
  glm::vec3 dir = target - position();
  // Closer than about 1e-6 units there is no usable direction, and the rotation stays as it is.
  if (glm::dot(dir, dir) < 1e-12f) return;
  SetRotation(math::LookRotation(dir, worldUp));
}

void Transform::Rotate(glm::vec3 eulerDegrees, Space relativeTo) {
  glm::quat q = math::QuaternionFromEuler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation_ * q);
  else
    SetRotation(q * rotation());
}

void Transform::Translate(glm::vec3 offset, Space relativeTo) {
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(offset) : offset));
}

void Transform::MarkDirty() {
  if (dirty_) return;  // descendants are dirty already
  dirty_ = true;
  // Counts steps from clean to dirty: two setters with no read between them add 1. A reader that
  // compares counts must therefore fetch the pose through position, rotation or the matrix, which
  // clears the flag.
  ++worldChanges_;
  for (Transform* c : children_) c->MarkDirty();
}

void Transform::Refresh() const {
  if (!dirty_) return;
  // Read from right to left: a point is scaled, then rotated, then moved.
  glm::mat4 local = glm::translate(glm::mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(glm::mat4(1.f), localScale_);
  if (parent_) {
    localToWorld_ = parent_->localToWorldMatrix() * local;
    // Kept apart from the matrix, where scale is mixed in; normalizing stops rounding errors from
    // growing down the chain.
    worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
  } else {
    localToWorld_ = local;
    worldRotation_ = localRotation_;
  }
  dirty_ = false;
}

}  // namespace bl
