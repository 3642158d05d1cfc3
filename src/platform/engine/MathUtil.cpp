#include "platform/engine/MathUtil.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace bl::math {

float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

float Repeat(float t, float length) {
  if (!(length > 0.0f)) return 0.0f;
  // fmod is exact, so large t keeps its fractional part. Adding length back to a tiny
  // negative remainder can round up to length itself, which is the same place as 0.
  float r = std::fmod(t, length);
  if (r < 0.0f) r += length;
  if (r >= length) r = 0.0f;
  return r + 0.0f;  // no -0
}

float DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

glm::vec3 Slerp(const glm::vec3& a, const glm::vec3& b, float t) {
  t = Clamp01(t);
  const float lengthA = glm::length(a);
  const float lengthB = glm::length(b);
  if (lengthA < 1e-12f || lengthB < 1e-12f) return Lerp(a, b, t);

  const glm::vec3 from = a / lengthA;
  const glm::vec3 to = b / lengthB;
  const float length = LerpUnclamped(lengthA, lengthB, t);
  const float cosine = glm::dot(from, to);
  // Turn within the plane of the two directions: perpendicular is the unit vector at 90
  // degrees from `from` on the side of `to`.
  glm::vec3 perpendicular = to - from * cosine;
  float sine = glm::length(perpendicular);
  if (sine < 1e-6f) {
    if (cosine > 0.0f) return from * length;
    // Opposite: any perpendicular will do. Prefer turning about world up, so that a turn
    // from front to back goes round horizontally.
    perpendicular = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), from);
    if (glm::dot(perpendicular, perpendicular) < 1e-6f) {
      perpendicular = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
    }
    perpendicular = glm::normalize(perpendicular);
    sine = 0.0f;
  } else {
    perpendicular /= sine;
  }
  // atan2 stays accurate near 0 and 180 degrees, where acos of the dot product does not.
  const float angle = std::atan2(sine, cosine) * t;
  return (from * std::cos(angle) + perpendicular * std::sin(angle)) * length;
}

glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) {
  t = Clamp01(t);
  // q and -q are the same rotation; take the one within 90 degrees of a in quaternion space,
  // which is the short way round.
  const glm::quat to = glm::dot(a, b) < 0.0f ? -b : b;
  const glm::quat diff = a - to;
  const glm::quat sum = a + to;
  // The angle between a and to as 4-vectors (half the turn), well conditioned at every angle.
  const float theta =
      2.0f * std::atan2(std::sqrt(glm::dot(diff, diff)), std::sqrt(glm::dot(sum, sum)));
  if (theta < 1e-6f) return glm::normalize(a + (to - a) * t);
  const float sine = std::sin(theta);
  const float wa = std::sin((1.0f - t) * theta) / sine;
  const float wb = std::sin(t * theta) / sine;
  return glm::normalize(a * wa + to * wb);
}

namespace {

struct SpringStep {
  float omega;
  float decay;  // exp(-omega * dt), by the polynomial the smoothing is known for
};

SpringStep Spring(float smoothTime, float deltaTime) {
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  return {omega, 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x)};
}

}  // namespace

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float deltaTime, float maxSpeed) {
  // No time, no motion: return current exactly rather than through a rounding round trip.
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  const auto [omega, decay] = Spring(smoothTime, deltaTime);

  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  const float change = Clamp(current - target, -maxChange, maxChange);
  target = current - change;

  const float temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;

  // Reaching or passing the target ends the motion there: output = target, and the velocity
  // that would carry it on, (output - target) / dt, is zero.
  if ((current < originalTarget && output >= originalTarget) ||
      (current > originalTarget && output <= originalTarget)) {
    output = originalTarget;
    currentVelocity = 0.0f;
  }
  return output;
}

glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& currentVelocity,
                     float smoothTime, float deltaTime, float maxSpeed) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  const auto [omega, decay] = Spring(smoothTime, deltaTime);

  // The cap is on the distance, not per axis, so diagonal motion is no faster.
  glm::vec3 change = current - target;
  const float maxChange = maxSpeed * smoothTime;
  const float distanceSq = glm::dot(change, change);
  if (distanceSq > maxChange * maxChange) change *= maxChange / std::sqrt(distanceSq);
  const glm::vec3 pulledTarget = current - change;

  const glm::vec3 temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * decay;
  glm::vec3 output = pulledTarget + (change + temp) * decay;

  // Past the target along the way we were heading.
  if (glm::dot(target - current, output - target) > 0.0f) {
    output = target;
    currentVelocity = glm::vec3(0.0f);
  }
  return output;
}

glm::quat QuaternionFromEuler(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  const glm::quat pitch = glm::angleAxis(r.x, glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::quat yaw = glm::angleAxis(r.y, glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::quat roll = glm::angleAxis(r.z, glm::vec3(0.0f, 0.0f, 1.0f));
  return yaw * pitch * roll;
}

glm::vec3 EulerAngles(const glm::quat& rotation) {
  // Read off the matrix Ry * Rx * Rz:
  //   m12 = -sin(pitch)
  //   m02, m22 = cos(pitch) * (sin(yaw), cos(yaw))
  //   m10, m11 = cos(pitch) * (sin(roll), cos(roll))
  // in double, because near pitch +-90 the angles come from differences of tiny numbers.
  const double w = rotation.w, x = rotation.x, y = rotation.y, z = rotation.z;
  const double norm = w * w + x * x + y * y + z * z;
  if (norm == 0.0) return glm::vec3(0.0f);
  const double s = 2.0 / norm;  // tolerates quaternions that have drifted off unit length
  const double m00 = 1.0 - s * (y * y + z * z);
  const double m02 = s * (x * z + w * y);
  const double m10 = s * (x * y + w * z);
  const double m11 = 1.0 - s * (x * x + z * z);
  const double m12 = s * (y * z - w * x);
  const double m20 = s * (x * z - w * y);
  const double m22 = 1.0 - s * (x * x + y * y);

  const double cosPitch = std::hypot(m10, m11);
  const double pitch = std::atan2(-m12, cosPitch);
  double yaw, roll;
  if (cosPitch < 1e-6) {
    // Gimbal lock: yaw and roll turn about the same axis. With roll 0 the matrix keeps
    // m00 = cos(yaw), m20 = -sin(yaw).
    yaw = std::atan2(-m20, m00);
    roll = 0.0;
  } else {
    yaw = std::atan2(m02, m22);
    roll = std::atan2(m10, m11);
  }
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  return glm::vec3(Repeat(static_cast<float>(pitch * kDegrees), 360.0f),
                   Repeat(static_cast<float>(yaw * kDegrees), 360.0f),
                   Repeat(static_cast<float>(roll * kDegrees), 360.0f));
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  const float forwardSq = glm::dot(forward, forward);
  if (forwardSq < 1e-12f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::vec3 f = forward / std::sqrt(forwardSq);

  glm::vec3 right = glm::cross(up, f);
  // Up parallel to forward (or zero) gives no right; fall back on world up, and when looking
  // straight along world up, on world right.
  if (glm::dot(right, right) <= 1e-12f * glm::dot(up, up)) {
    right = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), f);
  }
  if (glm::dot(right, right) <= 1e-12f) right = glm::vec3(1.0f, 0.0f, 0.0f) - f * f.x;
  right = glm::normalize(right);
  const glm::vec3 realUp = glm::cross(f, right);
  return glm::normalize(glm::quat_cast(glm::mat3(right, realUp, f)));
}

float AngleBetween(const glm::quat& a, const glm::quat& b) {
  // The turn from a to b is conj(a) * b; its angle from the vector and scalar parts by atan2
  // stays accurate for small angles, which acos of the dot product does not.
  const glm::quat r = glm::conjugate(a) * b;
  const float v = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  return glm::degrees(2.0f * std::atan2(v, std::abs(r.w)));
}

float Angle(const glm::vec3& a, const glm::vec3& b) {
  return glm::degrees(std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b)));
}

glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
  const float angle = AngleBetween(from, to);
  if (angle <= maxDegrees) return to;
  if (maxDegrees <= 0.0f) return from;
  return Slerp(from, to, maxDegrees / angle);
}

}  // namespace bl::math
