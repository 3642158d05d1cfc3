#pragma once
// Damage by distance, the same for the hostiles' guns and the players': the full damage up to
// rangeMin, the least from rangeMax on, and in between a straight fall shaped by the curve.
#include "platform/engine/Curve.h"

namespace bl {

inline float DamageFalloff(float distance, float minDamage, float maxDamage, float rangeMin, float rangeMax,
                           const Curve& curve) {
  if (distance <= rangeMin) return maxDamage;
  if (distance >= rangeMax) return minDamage;
  const float t = (distance - rangeMin) / (rangeMax - rangeMin);
  return (1.f - curve.Evaluate(t)) * (minDamage + (1.f - t) * (maxDamage - minDamage));
}

}  // namespace bl
