#pragma once
// Scalar, vector and rotation helpers with the behaviour gameplay code expects from the
// common engines, so tuning values carried over from prototypes mean the same thing here.
//
// Euler angles are (pitch, yaw, roll) = (x, y, z) in degrees, each a rotation about the fixed
// world axis of that name. They apply roll first, then pitch, then yaw:
//   QuaternionFromEuler(e) == qY(e.y) * qX(e.x) * qZ(e.z)
// With +z forward and +y up, a positive pitch tips the nose down and a positive yaw turns it
// right (towards +x). EulerAngles reads each component back wrapped into [0, 360): a pitch
// of -10 reads 350. Straight up or down (pitch +-90) yaw and roll act about the same axis; the
// whole turn is then reported as yaw with roll 0.
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace bl::math {

inline float Clamp(float value, float min, float max) {
  return value < min ? min : (value > max ? max : value);
}
inline float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float Lerp(float a, float b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
// Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
inline float InverseLerp(float a, float b, float value) {
  return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}
// Steps from current towards target by at most maxDelta, landing exactly on target.
float MoveTowards(float current, float target, float maxDelta);

// t wrapped into [0, length) for length > 0; 0 for any other length.
float Repeat(float t, float length);
// Shortest signed turn from current to target in degrees, in [-180, 180].
float DeltaAngle(float current, float target);
// Lerp that takes the short way round; t clamped to [0, 1]. The result is not wrapped.
float LerpAngle(float a, float b, float t);

inline glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) {
  return a + (b - a) * Clamp01(t);
}
// Turns direction a towards b by the fraction t (clamped) of the angle between them, while the
// length goes linearly from |a| to |b|. Opposite directions turn about an axis perpendicular to
// a; a zero vector on either side degrades to Lerp.
glm::vec3 Slerp(const glm::vec3& a, const glm::vec3& b, float t);
// Shortest path, t clamped to [0, 1]; the result is normalised.
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);

// Critically damped spring towards target that arrives in about smoothTime seconds without
// overshooting (Lowe, "Critically Damped Ease-In/Ease-Out Smoothing", Game Programming Gems 4).
// currentVelocity carries the spring's state from one call to the next; maxSpeed caps how far
// behind target the spring may pull. A step that would pass target lands on it and stops.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float deltaTime, float maxSpeed = std::numeric_limits<float>::infinity());
glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& currentVelocity,
                     float smoothTime, float deltaTime,
                     float maxSpeed = std::numeric_limits<float>::infinity());

// Degrees (pitch, yaw, roll); see the top of this file for the order.
glm::quat QuaternionFromEuler(const glm::vec3& degrees);
glm::vec3 EulerAngles(const glm::quat& rotation);

// The rotation that takes +z to forward and +y as close to up as forward allows. Identity for a
// zero forward. When forward is parallel to up, +x stays as close to world +x as it can (looking
// straight up or down reads as pitch -90 or 90 with no yaw or roll).
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));

// Angle of the turn from a to b in degrees, in [0, 180].
float AngleBetween(const glm::quat& a, const glm::quat& b);
// Angle between two vectors in degrees, in [0, 180]; 0 if either is zero.
float Angle(const glm::vec3& a, const glm::vec3& b);
// Turns from towards to by at most maxDegrees, landing exactly on to. Negative steps count
// as zero.
glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees);

}  // namespace bl::math
