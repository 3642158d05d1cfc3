#pragma once
// Damage by distance, the same for the hostiles' guns and the players': the full damage up to
// rangeMin, the least from rangeMax on, and in between a straight fall shaped by the curve.
#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/engine/Curve.h"

namespace bl {

inline float DamageFalloff(float distance, float minDamage, float maxDamage, float rangeMin, float rangeMax,
                           const Curve& curve) {
  if (distance <= rangeMin) return maxDamage;
  if (distance >= rangeMax) return minDamage;
  const float t = (distance - rangeMin) / (rangeMax - rangeMin);
  return (1.f - curve.Evaluate(t)) * (minDamage + (1.f - t) * (maxDamage - minDamage));
}

// A hit's damage as the player's integer health takes it: truncated toward zero, with level
// values far out of range held inside the integer and NaN doing nothing.
inline int32_t TruncatedDamage(float damage) {
  if (!(std::abs(damage) < 2e9f)) return std::isnan(damage) ? 0 : (damage > 0.f ? INT32_MAX : INT32_MIN);
  return static_cast<int32_t>(damage);
}

}  // namespace bl
