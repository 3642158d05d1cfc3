/*
 * Keeps the fill fraction finite and within 0 to 1 when set and again when read.
 */
#include "platform/ui/Image.h"

#include <cmath>

#include "platform/engine/MathUtil.h"

namespace bl {

void Image::SetFillAmount(float amount) {
  if (std::isfinite(amount)) fillAmount = math::Clamp01(amount);
}

float Image::FillAmount() const { return std::isfinite(fillAmount) ? math::Clamp01(fillAmount) : 1.f; }

}  // namespace bl
