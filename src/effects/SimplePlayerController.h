#pragma once
// A desktop walker for trying a level with keyboard and mouse: "Vertical" and "Horizontal"
// walk (left shift runs), "Mouse X" turns the body and "Mouse Y" tilts the camera within
// `lookXLimit`. It takes the mouse when it starts.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class Camera;
class CharacterController;

class SimplePlayerController : public Component {
  BL_COMPONENT(SimplePlayerController, Component)
 public:
  void Visit(FieldVisitor& v) override;

  Ref<Camera> playerCamera;
  float walkSpeed = 1.15f;
  float runSpeed = 4.f;
  float lookSpeed = 2.f;
  float lookXLimit = 60.f;  // degrees
  float gravity = 150.f;
  Ref<CharacterController> characterController;
  glm::vec3 moveDirection{0.f};
  float rotationX = 0.f;  // degrees
  bool canMove = true;

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace bl
