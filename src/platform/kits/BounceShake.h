#pragma once
// One running shake: a path through a few bounce points, decided when it starts, that the
// camera follows with eased swings and that ends exactly at rest. Sampled by time since its
// start; the same shake sampled at the same time gives the same offset.
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/Random.h"
#include "platform/kits/BounceShakeParams.h"

namespace bl {

struct ShakeOffset {
  glm::vec3 position{0.f};     // metres, in the camera's frame
  glm::vec3 eulerAngles{0.f};  // degrees (pitch, yaw, roll)
  ShakeOffset& operator+=(const ShakeOffset& o) {
    position += o.position;
    eulerAngles += o.eulerAngles;
    return *this;
  }
};

class BounceShake {
 public:
  // The parameters must be usable (params.Problem() empty); strength scales the whole shake.
  BounceShake(const BounceShakeParams& params, float strength, Random& random);

  ShakeOffset Sample(float secondsSinceStart) const;
  float duration() const { return duration_; }

 private:
  std::vector<glm::vec3> points_;  // first and last at rest
  float frequency_;
  float duration_;
  glm::vec3 positionScale_;
  glm::vec3 rotationScale_;
};

}  // namespace bl
