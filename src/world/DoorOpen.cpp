#include "world/DoorOpen.h"

#include "world/DoorMain.h"

namespace bl {

void DoorOpen::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("door", door);
  v("udc", udc);
}

void DoorOpen::SetPrompt() {
  if (door) interactionMessage = door->closed || door->halfOpened ? "OPEN" : "CLOSE";
}

void DoorOpen::Start() { SetPrompt(); }

void DoorOpen::Update() {
  if (udc) canInteract = !cameraCheck_.Placed(udc);
  SetPrompt();
}

void DoorOpen::Interact(int32_t viewId) {
  if (door) door->OpenInteractDoorRPC(viewId);
}

}  // namespace bl
