/*
 * Answers on which side of a door a point lies by asking the door's DoorMain.
 */
#include "ai/EntryController.h"

#include "ai/PositionHolder.h"
#include "world/DoorMain.h"

namespace bl {

void EntryController::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("door", door);
  v("positionHolder1", positionHolder1);
  v("positionHolder2", positionHolder2);
}

bool EntryController::GetDoorSide(glm::vec3 position) const {
  // An unset door and a door object without a DoorMain both give false, like the negative side.
  const DoorMain* d = door ? door->GetComponent<DoorMain>() : nullptr;
  return d && d->plane.GetSide(position);
}

}  // namespace bl
