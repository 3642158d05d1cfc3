/*
 * Shows the volume on each enable and hides it in the first update whose summed frame time exceeds
 * fadeInTimer.
 */
#include "world/UDCamera.h"

namespace bl {

void UDCamera::OnEnable() {
  if (VolumeObject) VolumeObject->SetActive(true);
  timer = 0.f;
  fading_ = true;
}

void UDCamera::Update() {
  if (!fading_) return;
  timer += world().time().deltaTime;
  if (timer <= fadeInTimer) return;
  if (VolumeObject) VolumeObject->SetActive(false);
  fading_ = false;
}

}  // namespace bl
