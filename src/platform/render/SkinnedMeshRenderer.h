#pragma once
// A mesh bent by a skeleton: arms, bodies. A kind of its own so that code asking for a mesh
// renderer does not find one of these (and the other way round).
#include "platform/render/Renderer.h"

namespace bl {

class SkinnedMeshRenderer : public Renderer {
  BL_COMPONENT(SkinnedMeshRenderer, Renderer)
};

}  // namespace bl
