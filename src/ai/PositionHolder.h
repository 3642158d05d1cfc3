#pragma once
// Marked positions around a door and the set beside it, for an entry behaviour to read.
#include "platform/engine/World.h"
#include "world/DoorMain.h"

namespace bl {

class PositionHolder : public Component {
  BL_COMPONENT(PositionHolder, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("aPosition", aPosition);
    v("bPosition", bPosition);
    v("cPosition", cPosition);
    v("dPosition", dPosition);
    v("a1Position", a1Position);
    v("b1Position", b1Position);
    v("door", door);
    v("Neighbour", Neighbour);
  }

  Ref<SceneObject> aPosition, bPosition, cPosition, dPosition, a1Position, b1Position;
  Ref<DoorMain> door;
  Ref<PositionHolder> Neighbour;
};

}  // namespace bl
