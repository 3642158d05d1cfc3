#pragma once
// Marks an object as a hostile's sensor for level data; it has no behaviour of its own.
#include "platform/engine/World.h"

namespace bl {

class AISensor : public Component {
  BL_COMPONENT(AISensor, Component)
};

}  // namespace bl
