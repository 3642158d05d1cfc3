#include "platform/engine/Curve.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/MathUtil.h"

namespace bl {

namespace {

bool EarlierThan(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

}  // namespace

Curve::Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  std::erase_if(keys_, [](const Keyframe& k) { return !std::isfinite(k.time); });
  // Stable, so that of several keys at one time the first in the list is the one kept.
  std::stable_sort(keys_.begin(), keys_.end(), EarlierThan);
  keys_.erase(std::unique(keys_.begin(), keys_.end(),
                          [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
              keys_.end());
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return Curve{{t0, v0}};
  const float slope = (v1 - v0) / (t1 - t0);
  return Curve{{t0, v0, slope, slope}, {t1, v1, slope, slope}};
}

Curve Curve::EaseInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return Curve{{t0, v0}};
  return Curve{{t0, v0}, {t1, v1}};
}

Curve Curve::Constant(float t0, float t1, float value) { return Linear(t0, value, t1, value); }

int Curve::AddKey(const Keyframe& key) {
  if (!std::isfinite(key.time)) return -1;
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key, EarlierThan);
  if (at != keys_.end() && at->time == key.time) return -1;
  const auto index = at - keys_.begin();  // before insert, which may move the storage
  keys_.insert(at, key);
  return static_cast<int>(index);
}

float Curve::Evaluate(float t) const {
  if (keys_.empty()) return 0.0f;
  const Keyframe& first = keys_.front();
  if (!(t > first.time)) return first.value;
  const Keyframe& last = keys_.back();
  if (t >= last.time) return last.value;

  // first.time < t < last.time, so the key after t exists and is not the first.
  const auto next = std::upper_bound(keys_.begin() + 1, keys_.end(), t,
                                     [](float time, const Keyframe& k) { return time < k.time; });
  const Keyframe& a = next[-1];
  const Keyframe& b = *next;
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;

  // Tangents are per unit of time; the Hermite basis wants them per segment.
  const float span = b.time - a.time;
  const float s = (t - a.time) / span;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = 3.0f * s2 - 2.0f * s3;
  const float h11 = s3 - s2;
  return h00 * a.value + h10 * (a.outTangent * span) + h01 * b.value + h11 * (b.inTangent * span);
}

float Curve::EvaluateLooped(float t) const {
  if (keys_.size() < 2 || !std::isfinite(t)) return Evaluate(t);
  const float start = keys_.front().time;
  return Evaluate(start + math::Repeat(t - start, keys_.back().time - start));
}

}  // namespace bl
