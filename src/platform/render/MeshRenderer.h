#pragma once
// A rigid mesh: a gun, a sight, a door.
#include "platform/render/Renderer.h"

namespace bl {

class MeshRenderer : public Renderer {
  BL_COMPONENT(MeshRenderer, Renderer)
};

}  // namespace bl
