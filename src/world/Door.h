#pragma once
// A plain door swung with the E key while a player stands in its trigger; the leaf eases
// towards its target every frame. Each client swings its own copy.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class Collider;
class Label;

class Door : public Component {
  BL_COMPONENT(Door, Component)
 public:
  void Visit(FieldVisitor& v) override;

  bool trig = false;  // a player is inside the trigger
  bool open = false;  // the door should be open
  float smooth = 2.f;
  float DoorOpenAngle = 90.f;  // degrees added to the yaw
  glm::vec3 defaulRot{0.f};    // closed world Euler angles, taken at start
  glm::vec3 openRot{0.f};
  Ref<Label> txt;  // the prompt

 protected:
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
};

}  // namespace bl
