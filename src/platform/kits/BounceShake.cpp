/*
 * Builds a random path of bounce points once, in the constructor, and then only interpolates along
 * it. Strength and axes are folded into two scales there, so Sample changes no state. Problem must
 * pass first, since the constructor divides by frequency and numBounces.
 */
#include "platform/kits/BounceShake.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "platform/engine/MathUtil.h"

namespace bl {

std::string BounceShakeParams::Problem() const {
  auto finite = [](glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  if (!(frequency > 0.f) || !std::isfinite(frequency)) return fmt::format("frequency must be above 0, not {}", frequency);
  if (numBounces < 1 || numBounces > 1000) return fmt::format("numBounces must be 1 to 1000, not {}", numBounces);
  if (!std::isfinite(positionStrength) || !std::isfinite(rotationStrength) || !finite(positionAxes) ||
      !finite(rotationAxes))
    return "the strengths and axes must be numbers";
  if (!(randomness >= 0.f && randomness <= 1.f)) return fmt::format("randomness must be 0 to 1, not {}", randomness);
  if (!(falloffDegree > 0.f) || !std::isfinite(falloffDistance) || !std::isfinite(fullStrengthDistance))
    return "the falloff must be numbers, with a degree above 0";
  return {};
}

// With fullStrengthDistance 3, falloffDistance 12 and degree 1, a source 9 m away is 6 m beyond,
// giving 1 - 6/12 = 0.5.
float BounceShakeParams::AttenuationAt(float distance) const {
  if (!(falloffDistance > 0.f)) return 1.f;
  const float beyond = std::max(0.f, distance - fullStrengthDistance);
  return std::pow(math::Clamp01(1.f - beyond / falloffDistance), falloffDegree);
}

// Each leg between points lasts 1/frequency seconds, and n bounces make n + 1 legs: 5 bounces at
// 25 per second take 6/25 = 0.24 s.
BounceShake::BounceShake(const BounceShakeParams& p, float strength, Random& random)
    : frequency_(p.frequency),
      duration_(static_cast<float>(p.numBounces + 1) / p.frequency),
      positionScale_(p.positionAxes * (p.positionStrength * strength)),
      rotationScale_(p.rotationAxes * (p.rotationStrength * strength)) {
  const int n = p.numBounces;
  points_.reserve(static_cast<size_t>(n) + 2);
  points_.emplace_back(0.f);
  glm::vec3 direction = random.OnUnitSphere();
  for (int k = 1; k <= n; ++k) {
    if (k > 1) {
      // Mostly back the other way, as a spring would, with some scatter.
      const glm::vec3 next = glm::mix(-direction, random.OnUnitSphere(), p.randomness);
      const float length = glm::length(next);
      // Opposed vectors can nearly cancel in the mix; turning straight back avoids dividing by
      // almost zero.
      direction = length > 1e-4f ? next / length : -direction;
    }
    // Falls linearly to 1/n: 1, 0.8, 0.6, 0.4, 0.2 for n = 5.
    const float envelope = static_cast<float>(n - k + 1) / static_cast<float>(n);
    points_.push_back(direction * envelope);
  }
  points_.emplace_back(0.f);
}

ShakeOffset BounceShake::Sample(float t) const {
  if (!(t > 0.f) || t >= duration_) return {};
  const float along = t * frequency_;
  // Rounding may lift the product to the last point's index; the cap keeps i + 1 inside points_.
  const size_t i = std::min(static_cast<size_t>(along), points_.size() - 2);
  const float u = along - static_cast<float>(i);
  const float eased = 0.5f - 0.5f * std::cos(u * 3.14159265358979f);
  const glm::vec3 at = glm::mix(points_[i], points_[i + 1], eased);
  return {at * positionScale_, at * rotationScale_};
}

}  // namespace bl
