#pragma once
// How one shake feels: a few quick bounces of the camera that die away, as from a nearby
// explosion, a door kicked in beside you or a shot fired. A field of the component that
// causes the shake (a grenade's "explosionShake"), so designers tune it in data:
//
//   {"positionStrength": 0.08, "rotationStrength": 3, "frequency": 20, "numBounces": 6,
//    "randomness": 0.4, "fullStrengthDistance": 3, "falloffDistance": 12}
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/Field.h"

namespace bl {

struct BounceShakeParams {
  float positionStrength = 0.05f;  // metres at the first bounce
  float rotationStrength = 2.f;    // degrees at the first bounce
  float frequency = 25.f;          // bounces per second
  int32_t numBounces = 5;          // each smaller than the last; then back to rest
  float randomness = 0.5f;         // 0: straight back and forth; 1: each bounce anywhere
  glm::vec3 positionAxes{1.f, 1.f, 0.4f};  // x right, y up, z forward, in the camera's frame
  glm::vec3 rotationAxes{1.f, 1.f, 0.4f};  // pitch, yaw, roll
  // Distance from the source: full strength up to fullStrengthDistance, then down to none
  // over falloffDistance more metres, along (1 - share)^falloffDegree. A falloffDistance of 0
  // shakes the same at any distance.
  float fullStrengthDistance = 0.f;
  float falloffDistance = 0.f;
  float falloffDegree = 1.f;

  void Visit(FieldVisitor& v) {
    v("positionStrength", positionStrength);
    v("rotationStrength", rotationStrength);
    v("frequency", frequency);
    v("numBounces", numBounces);
    v("randomness", randomness);
    v("positionAxes", positionAxes);
    v("rotationAxes", rotationAxes);
    v("fullStrengthDistance", fullStrengthDistance);
    v("falloffDistance", falloffDistance);
    v("falloffDegree", falloffDegree);
  }

  // Empty when usable, else what is wrong, as a phrase ("frequency must be above 0").
  std::string Problem() const;
  // The strength multiplier, 0 to 1, at that distance from the source.
  float AttenuationAt(float distance) const;
};

}  // namespace bl
