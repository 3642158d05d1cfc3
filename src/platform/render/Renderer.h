#pragma once
// What the meshes of an object share: the mesh the frontend draws and its colour. Headless
// runs keep only the state; the window draws every renderer that IsDrawn().
#include <string>

#include <glm/vec4.hpp>

#include "platform/engine/World.h"

namespace bl {

class Renderer : public Component {
  BL_COMPONENT(Renderer, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("mesh", mesh);
    v("color", color);
    v("castShadows", castShadows);
  }

  // Drawn while enabled and its object is active in the hierarchy.
  bool IsDrawn() const { return enabled() && gameObject().activeInHierarchy(); }

  std::string mesh;  // a mesh name the frontend knows
  glm::vec4 color{1.f, 1.f, 1.f, 1.f};  // RGBA, 0 to 1
  // False lets the sun through (a ceiling that should not darken the rooms under it).
  bool castShadows = true;

 protected:
  // Only the kinds below go on objects.
  Renderer() = default;
};

}  // namespace bl
