#pragma once
// Marks the root of a training zombie figure; the figure's parts do the work.
#include "platform/engine/World.h"

namespace bl {

class ZombieAI : public Component {
  BL_COMPONENT(ZombieAI, Component)
};

}  // namespace bl
