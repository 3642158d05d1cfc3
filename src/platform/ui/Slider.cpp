/*
 * Holds a slider's value to its range and reports changes. Both notifying setters end in SetValue,
 * which stores the constrained value before sending the notice, so the called method already sees
 * it.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"
#include "platform/ui/UiCall.h"

namespace bl {

float Slider::Constrain(float v) const {
  // Designers sometimes enter the ends the other way round; the range is the same.
  const float lo = std::min(minValue, maxValue);
  const float hi = std::max(minValue, maxValue);
  if (!std::isfinite(v)) v = lo;
  v = math::Clamp(v, lo, hi);
  if (!wholeNumbers) return v;
  // Whole ends round inward: a range of 0.5 to 2.5 allows 1 and 2, so 2.5, which rounds to 3,
  // comes back as 2.
  const float wholeLo = std::ceil(lo);
  const float wholeHi = std::floor(hi);
  if (wholeLo > wholeHi) return lo;  // no whole number in range
  return math::Clamp(std::round(v), wholeLo, wholeHi);
}

void Slider::SetValueWithoutNotify(float newValue) {
  if (std::isfinite(newValue)) value = Constrain(newValue);
}

bool Slider::SetValue(float newValue) {
  if (!std::isfinite(newValue)) {
    log::Warn("Slider on \"{}\" cannot take the value {}: it must be a number.", gameObject().path(), newValue);
    return false;
  }
  // The public field may lie outside a range changed since, so the constrained old value is what
  // counts as a change.
  const float before = Constrain(value);
  value = Constrain(newValue);
  if (value == before) return false;
  SendUiNotice(gameObject(), target, onValueChanged, sendValue ? std::optional<Value>(value) : std::nullopt, "Slider");
  return true;
}

float Slider::NormalizedValue() const {
  return maxValue == minValue ? 0.f : math::Clamp01((Constrain(value) - minValue) / (maxValue - minValue));
}

bool Slider::SetNormalizedValue(float t) {
  if (!std::isfinite(t)) return SetValue(t);
  return SetValue(math::LerpUnclamped(minValue, maxValue, math::Clamp01(t)));
}

}  // namespace bl
