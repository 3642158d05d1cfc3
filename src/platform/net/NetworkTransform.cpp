/*
 * The controlling client samples its object's pose at intervals and sends it as seven raw floats.
 * Elsewhere the view passes those bytes to Receive, which checks them and stores a target that
 * LateUpdate then moves the object toward. Start has to hook Receive to the view first, or no
 * target is ever set. LateUpdate picks its role anew each frame from isMine, so control can change
 * hands while the object lives.
 */
#include "platform/net/NetworkTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"

namespace bl::net {

NetworkView* NetworkTransform::view() const { return gameObject().GetComponent<NetworkView>(); }

void NetworkTransform::Start() {
  NetworkView* v = view();
  if (!v) {
    log::Error("NetworkTransform on \"{}\" needs a NetworkView on the same object; its pose is not shared.",
               gameObject().path());
    return;
  }
  v->SetStateReceiver([this](std::span<const uint8_t> payload) { Receive(payload); });
}

void NetworkTransform::LateUpdate() {
  NetworkView* v = view();
  NetworkService* service = NetworkService::Of(world());
  if (!v || !service || service->offlineMode() || !service->InRoom()) return;
  Transform& t = gameObject().transform();
  if (v->isMine()) {
    hasRemote_ = false;  // a copy that becomes the controller starts from where it stands
    clock_ += world().time().unscaledDeltaTime;
    if (clock_ < sendInterval) return;
    // The excess is dropped, not carried over, so gaps round up to whole frames: with 0.02 s
    // frames and a 0.05 s interval, updates go out every 0.06 s.
    clock_ = 0.f;
    const glm::vec3 p = t.position();
    const glm::quat r = t.rotation();
    const float values[7] = {p.x, p.y, p.z, r.x, r.y, r.z, r.w};
    uint8_t bytes[kStateSize];
    std::memcpy(bytes, values, sizeof bytes);
    service->SendState(*v, bytes);
    return;
  }
  if (!hasRemote_) return;
  if (glm::distance(t.position(), remotePosition_) > snapDistance) {
    t.SetPosition(remotePosition_);
    t.SetRotation(remoteRotation_);
    return;
  }
  // With smoothing 15, a 0.02 s frame closes 0.3 of the gap; from 1/15 s upward the clamp holds
  // the share at 1, so a long frame lands on the target instead of overshooting.
  const float k = std::clamp(smoothing * world().time().deltaTime, 0.f, 1.f);
  t.SetPosition(glm::mix(t.position(), remotePosition_, k));
  t.SetRotation(glm::slerp(t.rotation(), remoteRotation_, k));
}

void NetworkTransform::Receive(std::span<const uint8_t> payload) {
  if (payload.size() != kStateSize) {
    log::Warn("NetworkTransform on \"{}\" dropped an update of {} bytes; it expects {}.", gameObject().path(),
              payload.size(), kStateSize);
    return;
  }
  float values[7];
  std::memcpy(values, payload.data(), sizeof values);
  for (float f : values)
    if (!std::isfinite(f)) {
      log::Warn("NetworkTransform on \"{}\" dropped an update with a number that is not finite.", gameObject().path());
      return;
    }
  // glm::quat takes w first, while the payload ends with it, hence index 6 up front.
  const glm::quat r{values[6], values[3], values[4], values[5]};
  const float length = glm::length(r);
  if (length < 1e-3f) {
    log::Warn("NetworkTransform on \"{}\" dropped an update whose rotation has no length.", gameObject().path());
    return;
  }
  remotePosition_ = {values[0], values[1], values[2]};
  remoteRotation_ = r / length;
  hasRemote_ = true;
}

}  // namespace bl::net
