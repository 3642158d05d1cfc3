/*
 * Keeps a list of running shakes with their start times and writes their summed offset over a
 * saved rest pose. Adding a shake saves the pose if needed, LateUpdate drops ended shakes and then
 * calls Apply, and Apply restores the pose once the list is empty.
 */
#include "platform/kits/CameraShaker.h"

#include <glm/geometric.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"

namespace bl {

bool CameraShaker::AddShake(const BounceShakeParams& params, glm::vec3 sourcePosition) {
  if (std::string problem = params.Problem(); !problem.empty()) {
    log::Warn("CameraShaker on \"{}\" ignored a shake: {}.", gameObject().path(), problem);
    return false;
  }
  const float strength = params.AttenuationAt(glm::distance(sourcePosition, transform().position()));
  // Beyond the falloff the strength is 0, so the shake is refused before it draws any random
  // numbers.
  if (strength <= 0.f || !isActiveAndEnabled()) return false;
  AddShake(BounceShake(params, strength, world().random()));
  return true;
}

void CameraShaker::AddShake(const BounceShake& shake) {
  if (!isActiveAndEnabled()) return;
  Begin();
  shakes_.push_back({shake, world().time().time});
}

// While posed_ is set the transform already holds an offset, so saving it again would make that
// offset part of the rest pose.
void CameraShaker::Begin() {
  if (posed_ || !applyToTransform) return;
  restPosition_ = transform().localPosition();
  restRotation_ = transform().localRotation();
  posed_ = true;
}

ShakeOffset CameraShaker::CurrentOffset() const {
  // The subtraction stays in double and only the small difference becomes float, which keeps short
  // shakes precise late in a long game.
  const double now = world().time().time;
  ShakeOffset sum;
  for (const Running& r : shakes_) sum += r.shake.Sample(static_cast<float>(now - r.start));
  return sum;
}

void CameraShaker::Apply() {
  if (!posed_) return;
  Transform& t = transform();
  if (shakes_.empty()) {
    t.SetLocalPosition(restPosition_);
    t.SetLocalRotation(restRotation_);
    posed_ = false;
    return;
  }
  const ShakeOffset offset = CurrentOffset();
  t.SetLocalPosition(restPosition_ + restRotation_ * offset.position);
  t.SetLocalRotation(restRotation_ * math::QuaternionFromEuler(offset.eulerAngles));
}

void CameraShaker::LateUpdate() {
  const double now = world().time().time;
  // Within a microsecond of the end counts as ended, as delayed calls do.
  std::erase_if(shakes_, [now](const Running& r) { return now - r.start >= r.shake.duration() - 1e-6; });
  Apply();
}

void CameraShaker::StopAll() {
  shakes_.clear();
  Apply();
}

}  // namespace bl
