#pragma once
// What the player's throw asks of the object it created: the thrown grenade implements it, and
// the player finds it on the new object without knowing the grenade's class.
#include <glm/vec3.hpp>

namespace bl {

class ThrownObject {
 public:
  virtual ~ThrownObject() = default;
  // The same push on every client's copy, so that each copy's own physics flies it alike.
  virtual void LaunchRPC(glm::vec3 impulse) = 0;
};

}  // namespace bl
