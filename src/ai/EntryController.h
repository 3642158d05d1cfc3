#pragma once
// Tells on which side of its door a point lies, with the door's own plane test, and holds
// the position sets on either side.
#include <glm/vec3.hpp>

#include "platform/engine/World.h"

namespace bl {

class PositionHolder;

class EntryController : public Component {
  BL_COMPONENT(EntryController, Component)
 public:
  void Visit(FieldVisitor& v) override;

  // True on the positive side of the door's plane; false without a door.
  bool GetDoorSide(glm::vec3 position) const;

  Ref<SceneObject> door;  // carries a DoorMain
  Ref<PositionHolder> positionHolder1, positionHolder2;
};

}  // namespace bl
