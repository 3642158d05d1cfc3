/*
 * Walks a character controller and looks around from the input axes. Start finds the mover on the
 * same object and takes the cursor; without a mover, Update still looks but does not walk. The
 * step uses the facing from before this frame's turn.
 */
#include "effects/SimplePlayerController.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/input/Input.h"
#include "platform/physics/CharacterController.h"
#include "platform/render/Camera.h"

namespace bl {

void SimplePlayerController::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("playerCamera", playerCamera);
  v("walkSpeed", walkSpeed);
  v("runSpeed", runSpeed);
  v("lookSpeed", lookSpeed);
  v("lookXLimit", lookXLimit);
  v("gravity", gravity);
  v("characterController", characterController);
  v("moveDirection", moveDirection);
  v("rotationX", rotationX);
  v("canMove", canMove);
}

void SimplePlayerController::Start() {
  characterController = gameObject().GetComponent<CharacterController>();
  Input& input = Input::Of(world());
  input.SetCursorLockState(CursorLockMode::Locked);
  input.SetCursorVisible(false);
}

void SimplePlayerController::Update() {
  const Input& input = Input::Of(world());
  Transform& body = gameObject().transform();
  const float dt = world().time().deltaTime;
  const glm::vec3 forward = body.forward();
  const glm::vec3 right = body.right();
  const float speed = input.GetKey(KeyCode::LeftShift) ? runSpeed : walkSpeed;
  const float a = canMove ? input.GetAxis("Vertical") * speed : 0.f;
  const float b = canMove ? input.GetAxis("Horizontal") * speed : 0.f;
  // Rebuilt every frame, so gravity lowers the walker without building up speed.
  moveDirection = forward * a + right * b;
  if (CharacterController* mover = characterController.get()) {
    // Only this frame's fall: with gravity 150 and a frame of 0.02 s, y becomes -3 and the move
    // drops 0.06.
    if (!mover->isGrounded()) moveDirection.y -= gravity * dt;
    mover->Move(moveDirection * dt);
  }
  // With `canMove` off the axes are ignored, but the fall above has still been applied.
  if (!canMove) return;
  // The limit is a size: a negative one from a data file is taken as its magnitude.
  const float limit = std::abs(lookXLimit);
  // A positive axis lowers the angle. From 50, an axis of -10 at `lookSpeed` 2 asks for 70 and
  // stops at 60.
  rotationX = std::clamp(rotationX - input.GetAxis("Mouse Y") * lookSpeed, -limit, limit);
  if (Camera* camera = playerCamera.get()) camera->gameObject().transform().SetLocalEulerAngles({rotationX, 0.f, 0.f});
  const float turn = input.GetAxis("Mouse X") * lookSpeed;
  body.SetRotation(body.rotation() * glm::angleAxis(glm::radians(turn), glm::vec3(0.f, 1.f, 0.f)));
}

}  // namespace bl
