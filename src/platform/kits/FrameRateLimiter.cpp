/*
 * Applies the stored rate on enable; a later rate is stored only if QualitySettings accepts it.
 */
#include "platform/kits/FrameRateLimiter.h"

#include "platform/render/QualitySettings.h"

namespace bl {

void FrameRateLimiter::OnEnable() { QualitySettings::Of(world()).SetTargetFrameRate(targetFrameRate); }

void FrameRateLimiter::SetTargetFrameRate(int32_t fps) {
  if (QualitySettings::Of(world()).SetTargetFrameRate(fps)) targetFrameRate = fps;
}

}  // namespace bl
