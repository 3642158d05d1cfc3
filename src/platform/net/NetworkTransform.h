#pragma once
// Streams its object's position and rotation from the client that controls the view (the
// owner, or the master client for a scene object) to the copies, which glide toward the
// latest pose. For objects that every client also moves by itself (a hostile walking its own
// path on each client), the controller's pose wins, so all clients show it in the same place.
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Component.h"

namespace bl::net {

class NetworkView;

class NetworkTransform : public Component {
  BL_COMPONENT(NetworkTransform, Component)
 public:
  float sendInterval = 0.05f;    // seconds between updates (20 a second)
  float smoothing = 15.f;        // per second: the share of the gap closed each frame is this times the frame time
  float snapDistance = 3.f;      // metres; farther than this the copy jumps instead of gliding

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("sendInterval", sendInterval);
    v("smoothing", smoothing);
    v("snapDistance", snapDistance);
  }

  // The bytes of one update: position then rotation (x, y, z, w), as floats.
  static constexpr size_t kStateSize = 7 * sizeof(float);

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  NetworkView* view() const;
  void Receive(std::span<const uint8_t> payload);

  float clock_ = 0.f;
  bool hasRemote_ = false;
  glm::vec3 remotePosition_{0.f};
  glm::quat remoteRotation_{1.f, 0.f, 0.f, 0.f};
};

}  // namespace bl::net
