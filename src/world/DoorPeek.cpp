#include "world/DoorPeek.h"

#include "world/DoorMain.h"

namespace bl {

void DoorPeek::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("door", door);
  v("udc", udc);
}

bool DoorPeek::DoorClosed() const { return door && door->closed; }

void DoorPeek::ShotgunOpenDoorRPC(SceneObject& player) {
  if (door) door->ShotgunOpenDoorRPC(player);
}

void DoorPeek::SetPrompt() {
  if (door) interactionMessage = door->closed ? "PEEK" : "CLOSE";
}

void DoorPeek::Start() { SetPrompt(); }

void DoorPeek::Update() {
  canInteract = door && !door->opened && !cameraCheck_.Placed(udc);
  SetPrompt();
}

void DoorPeek::Interact(int32_t viewId) {
  if (door) door->PeekInteractDoorRPC(viewId);
}

}  // namespace bl
