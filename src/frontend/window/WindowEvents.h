#pragma once
// SDL's events into the shown world: keys and mouse buttons into Input, W-A-S-D and the arrows
// into the "Horizontal"/"Vertical" axes, mouse motion into "Mouse X"/"Mouse Y" while the cursor
// is locked, the wheel into "Mouse ScrollWheel", fingers into touches, and clicks and typing
// into the interface (UiPointer) while it is free.
//
// Axes are only written when the keyboard or the mouse changes them, so a console script that
// sets an axis keeps it until the player touches those keys.
//
// Escape frees the cursor and pauses through the scene's PauseControl, when it has one; a click
// on the game view (not on the interface) in a level with a player locks it again. Losing the
// focus releases every key and button the window pressed.
#include <cstdint>
#include <map>
#include <set>

#include <glm/vec2.hpp>

#include "frontend/window/UiPointer.h"
#include "frontend/window/UiSpace.h"
#include "platform/engine/World.h"
#include "platform/input/KeyCode.h"

union SDL_Event;

namespace bl::frontend {

class WindowEvents {
 public:
  // Unity's input manager scales a pixel of mouse motion to a tenth of an axis unit.
  static constexpr float kMouseAxisPerPixel = 0.1f;

  // Takes one event for `world`; false when the window was asked to close.
  bool Handle(const SDL_Event& event, World& world, const UiSpace& space);
  // After the events of a frame, before the world steps: the frame's mouse motion into the
  // mouse axes (0 again once the mouse rests).
  void FinishFrame(World& world);
  // Lets go of every key and button the window holds (focus lost, world changed).
  void ReleaseAll(World& world);
  // Whether a text input has the typing.
  bool typing() const { return pointer_.focus() != nullptr; }
  UiPointer& pointer() { return pointer_; }
  // A finger has touched the window: the on-screen controls are worth drawing.
  bool touchSeen() const { return touchSeen_; }

 private:
  void Key(World& world, KeyCode key, bool down);
  void UpdateMoveAxes(World& world);
  void Escape(World& world);
  void MouseButton(World& world, const SDL_Event& event, const UiSpace& space);

  UiPointer pointer_;
  std::set<KeyCode> held_;        // pressed through the window and not yet released
  std::set<KeyCode> uiButtons_;   // mouse buttons whose press went to the interface
  std::map<int64_t, int32_t> fingers_;  // SDL finger ids to the game's small ones
  int32_t nextFinger_ = 0;
  glm::vec2 motion_{0.f};
  float wheel_ = 0.f;
  bool mouseAxesSet_ = false;
  bool wheelSet_ = false;
  bool touchSeen_ = false;
};

}  // namespace bl::frontend
