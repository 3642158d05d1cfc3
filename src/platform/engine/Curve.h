#pragma once
// Animation-style curves: recoil kick over time, damage falloff over distance, the weight of a
// door swing. Keys are joined by cubic Hermite segments, as in the usual engines' animation
// curves, so curves authored there read the same here.
#include <initializer_list>
#include <vector>

namespace bl {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  // Slopes in value per unit of time, arriving at and leaving the key. An infinite slope on
  // either side of a segment makes it a step that holds the left key's value.
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

class Curve {
 public:
  Curve() = default;
  Curve(std::initializer_list<Keyframe> keys) : Curve(std::vector<Keyframe>(keys)) {}
  // Keys in any order. As with AddKey, a key whose time is taken by an earlier key in the
  // list, or is not finite, is left out.
  explicit Curve(std::vector<Keyframe> keys);

  // Straight line from (t0, v0) to (t1, v1); a single key when t0 == t1.
  static Curve Linear(float t0, float v0, float t1, float v1);
  // Flat at both ends: v0 + (v1 - v0) * (3s^2 - 2s^3) for s the fraction of the way.
  static Curve EaseInOut(float t0, float v0, float t1, float v1);
  static Curve Constant(float t0, float t1, float value);

  // Inserts the key in time order and returns its index. Returns -1 and leaves the curve as it
  // was when a key already sits at that time or the time is not finite.
  int AddKey(const Keyframe& key);

  // Constant before the first key and after the last; 0 for an empty curve. NaN reads as the
  // first key. Binary search, no allocation.
  float Evaluate(float t) const;
  // The keys' span repeated without end, for shapes run over an ever-growing phase (a gait's
  // bob). A curve of one key, or none, reads as Evaluate.
  float EvaluateLooped(float t) const;

  const std::vector<Keyframe>& keys() const { return keys_; }

 private:
  std::vector<Keyframe> keys_;  // strictly increasing time
};

}  // namespace bl
