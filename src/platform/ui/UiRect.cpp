/*
 * Works out a rectangle by recursing up through the ancestors that have a UiRect.
 */
#include "platform/ui/UiRect.h"

#include "platform/input/Input.h"

namespace bl {

ScreenRect UiRect::Rect(glm::vec2 screenSize) const {
  ScreenRect parentRect{{0.f, 0.f}, screenSize};
  if (SceneObject* parent = gameObject().parent())
    if (const UiRect* up = parent->GetComponentInParent<UiRect>()) parentRect = up->Rect(screenSize);
  // Defaults on a 1920 by 1080 screen: at is (960, 540), min (880, 525), max (1040, 555).
  const glm::vec2 at = parentRect.min + anchor * parentRect.size() + position;
  const glm::vec2 min = at - pivot * size;
  return {min, min + size};
}

ScreenRect UiRect::Rect() const { return Rect(Input::Of(world()).screenSize()); }

}  // namespace bl
