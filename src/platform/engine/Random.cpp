#include "platform/engine/Random.h"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {

constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Below this squared length a sample is thrown away before normalising: it would carry too
// few significant bits of direction.
constexpr float kMinNormalisable = 1e-4f;

}  // namespace

uint64_t Random::SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

void Random::Seed(uint64_t seed) {
  // Four consecutive splitmix64 outputs are distinct, so the state is never all zero.
  for (uint64_t& word : state_) word = SplitMix64(seed);
}

uint64_t Random::NextU64() {
  uint64_t* s = state_;
  const uint64_t result = Rotl(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Lemire's multiply-and-reject: the high half of x * span is uniform once the few low
  // halves that would favour some results are rejected. The span of any two ints fits 32 bits.
  const uint32_t span = static_cast<uint32_t>(int64_t{max} - int64_t{min});
  uint64_t m = uint64_t{NextU32()} * span;
  auto low = static_cast<uint32_t>(m);
  if (low < span) {
    const uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      m = uint64_t{NextU32()} * span;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<int>(int64_t{min} + static_cast<int64_t>(m >> 32));
}

float Random::Value() {
  // 24 bits, the precision of a float, divided so that the largest draw is exactly 1.
  return static_cast<float>(NextU64() >> 40) / 16777215.0f;
}

float Random::Range(float min, float max) {
  // In double so that wide ranges (-FLT_MAX to FLT_MAX) do not overflow; the clamp absorbs
  // the last rounding so the result never leaves the range.
  const double v = Value();
  const double r = double{min} + (double{max} - double{min}) * v;
  const auto [lo, hi] = std::minmax(min, max);
  return std::clamp(static_cast<float>(r), lo, hi);
}

float Random::Signed() {
  // 25 bits centred on zero: exact multiples of 2^-24 in [-1, 1).
  const auto u = static_cast<int32_t>(NextU64() >> 39);
  return static_cast<float>(u - (1 << 24)) * (1.0f / 16777216.0f);
}

glm::vec3 Random::InsideUnitSphere() {
  // Rejection from the cube keeps the ball uniform; about half of the draws are kept.
  for (;;) {
    const glm::vec3 p(Signed(), Signed(), Signed());
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

glm::vec3 Random::OnUnitSphere() {
  // A uniform point in the ball, pushed out to the surface, is uniform on the surface.
  for (;;) {
    const glm::vec3 p(Signed(), Signed(), Signed());
    const float d = glm::dot(p, p);
    if (d <= 1.0f && d >= kMinNormalisable) return p / std::sqrt(d);
  }
}

glm::vec2 Random::InsideUnitCircle() {
  for (;;) {
    const glm::vec2 p(Signed(), Signed());
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

glm::quat Random::RotationUniform() {
  // Unit quaternions uniform on the 3-sphere are rotations uniform over orientation; the
  // sphere is reached the same way as in OnUnitSphere, one dimension up (a third is kept).
  for (;;) {
    const float w = Signed(), x = Signed(), y = Signed(), z = Signed();
    const float d = w * w + x * x + y * y + z * z;
    if (d <= 1.0f && d >= kMinNormalisable) {
      const float inv = 1.0f / std::sqrt(d);
      return glm::quat(w * inv, x * inv, y * inv, z * inv);
    }
  }
}

}  // namespace bl
