#pragma once
// A perspective camera on a scene object. The object's transform places it: it looks along
// its +z (forward) with +y up, so no flip is needed in game code. Viewport coordinates run
// from (0, 0) at the bottom-left of the picture to (1, 1) at the top-right; their z is the
// distance along the camera's forward.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

struct Ray {
  glm::vec3 origin{0.f};
  glm::vec3 direction{0.f, 0.f, 1.f};  // unit length
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
  BL_COMPONENT(Camera, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("fieldOfView", fieldOfView);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("aspect", aspect);
    v("depth", depth);
  }

  // The ray from the near plane through a viewport point (z is ignored).
  Ray ViewportPointToRay(glm::vec3 viewport) const;
  // x and y in viewport coordinates, z the distance in front of the camera (negative behind).
  glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
  glm::vec3 ViewportToWorldPoint(glm::vec3 viewport) const;

  // For the frontend's OpenGL: the view matrix of a camera looking down -z in its own
  // right-handed frame, and the matching projection.
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;

  // The active camera with the highest depth (the first of equals in creation order), or null.
  static Camera* Main(const World& world);

  float fieldOfView = 60.f;  // vertical, degrees
  float nearClipPlane = 0.1f;
  float farClipPlane = 1000.f;
  float aspect = 16.f / 9.f;  // width / height; the window sets it from its size
  float depth = 0.f;          // cameras draw from low to high; the highest is the main one

 private:
  float TanHalfFov() const;
};

}  // namespace bl
