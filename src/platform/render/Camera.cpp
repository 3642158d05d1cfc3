#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace bl {
namespace {
constexpr float kMinDepth = 1e-6f;
}

float Camera::TanHalfFov() const {
  const float fov = std::clamp(fieldOfView, 1e-3f, 179.f);
  return std::tan(glm::radians(fov) * 0.5f);
}

Ray Camera::ViewportPointToRay(glm::vec3 viewport) const {
  const float t = TanHalfFov();
  // The point on a plane one unit in front, in the camera's frame.
  const glm::vec3 local((viewport.x * 2.f - 1.f) * t * aspect, (viewport.y * 2.f - 1.f) * t, 1.f);
  const Transform& tr = transform();
  const glm::quat rotation = tr.rotation();
  return {tr.position() + rotation * (local * nearClipPlane), glm::normalize(rotation * local)};
}

glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const {
  const Transform& tr = transform();
  const glm::vec3 local = glm::inverse(tr.rotation()) * (world - tr.position());
  const float t = TanHalfFov();
  // Points on the camera's own plane have no picture position; keep them finite.
  const float z = std::abs(local.z) < kMinDepth ? std::copysign(kMinDepth, local.z) : local.z;
  return {(local.x / (z * t * aspect) + 1.f) * 0.5f, (local.y / (z * t) + 1.f) * 0.5f, local.z};
}

glm::vec3 Camera::ViewportToWorldPoint(glm::vec3 viewport) const {
  const float t = TanHalfFov();
  const glm::vec3 local((viewport.x * 2.f - 1.f) * t * aspect * viewport.z, (viewport.y * 2.f - 1.f) * t * viewport.z,
                        viewport.z);
  const Transform& tr = transform();
  return tr.position() + tr.rotation() * local;
}

glm::mat4 Camera::ViewMatrix() const {
  const Transform& tr = transform();
  const glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.f), tr.position()) * glm::mat4_cast(tr.rotation());
  // Our frame looks along +z; OpenGL's eye space looks along -z.
  return glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, -1.f)) * glm::inverse(cameraToWorld);
}

glm::mat4 Camera::ProjectionMatrix() const {
  return glm::perspective(2.f * std::atan(TanHalfFov()), aspect, nearClipPlane, farClipPlane);
}

Camera* Camera::Main(const World& world) {
  Camera* best = nullptr;
  for (const auto& o : world.objects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    for (const auto& component : o->components())  // no list made: this runs several times a frame
      if (auto* c = dynamic_cast<Camera*>(component.get());
          c && !c->destroyed() && c->isActiveAndEnabled() && (!best || c->depth > best->depth))
        best = c;
  }
  return best;
}

}  // namespace bl
