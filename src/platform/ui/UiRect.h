#pragma once
// Where an interface element sits on the screen, for the window to lay out and for touch
// controls to hit-test. Screen space is pixels from the bottom-left corner, y up (as touches).
//
// The element's pivot point (0..1 across its own size) sits at `position` pixels from the
// anchor point (0..1 across the parent rectangle: the nearest ancestor with a UiRect, or the
// whole screen). The defaults centre a 160 × 30 element on its parent.
#include <glm/vec2.hpp>

#include "platform/engine/World.h"

namespace bl {

struct ScreenRect {
  glm::vec2 min{0.f};
  glm::vec2 max{0.f};
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  // Edges included.
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class UiRect : public Component {
  BL_COMPONENT(UiRect, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("anchor", anchor);
    v("pivot", pivot);
    v("position", position);
    v("size", size);
  }

  ScreenRect Rect(glm::vec2 screenSize) const;
  // On the screen size the world's Input reports.
  ScreenRect Rect() const;

  glm::vec2 anchor{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 position{0.f};
  glm::vec2 size{160.f, 30.f};
};

}  // namespace bl
