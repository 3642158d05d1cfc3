/*
 * Routes each SDL event either to the interface or to the world's Input, depending on whether a
 * text input has the focus and whether the cursor is locked. Keys and touches take effect at once,
 * while mouse motion and the wheel add up until FinishFrame writes them as axes. The sets of held
 * keys, interface buttons and fingers record what was begun, so that a release goes where its
 * press went and ReleaseAll can undo the rest.
 */
#include "frontend/window/WindowEvents.h"

#include <SDL2/SDL.h>

#include "core/Tags.h"
#include "frontend/window/SdlKeys.h"
#include "platform/input/Input.h"
#include "platform/kits/PauseControl.h"

namespace bl::frontend {
namespace {

bool IsMoveKey(KeyCode k) {
  switch (k) {
    case KeyCode::W: case KeyCode::A: case KeyCode::S: case KeyCode::D:
    case KeyCode::UpArrow: case KeyCode::DownArrow: case KeyCode::LeftArrow: case KeyCode::RightArrow:
      return true;
    default:
      return false;
  }
}

bool Locked(World& world) { return Input::Of(world).cursorLockState() == CursorLockMode::Locked; }

}  // namespace

bool WindowEvents::Handle(const SDL_Event& event, World& world, const UiSpace& space) {
  Input& input = Input::Of(world);
  switch (event.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_MINIMIZED)
        ReleaseAll(world);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat is dropped before the typing check, so holding Backspace removes one character
      // only.
      if (event.key.repeat) break;
      const bool down = event.type == SDL_KEYDOWN;
      const auto key = KeyFromScancode(event.key.keysym.scancode);
      if (!key) break;
      if (typing()) {
        // While a text field has the typing, keys edit it and never reach the game.
        if (!down) break;
        if (*key == KeyCode::Backspace) pointer_.Backspace();
        if (*key == KeyCode::Return || *key == KeyCode::KeypadEnter || *key == KeyCode::Escape) pointer_.Unfocus();
        break;
      }
      // The cursor is freed and the pause begun before the game sees the key press itself.
      if (down && *key == KeyCode::Escape) Escape(world);
      Key(world, *key, down);
      break;
    }
    case SDL_TEXTINPUT:
      if (typing()) pointer_.Type(event.text.text);
      break;
    case SDL_MOUSEMOTION:
      // SDL also reports touches as mouse events under this id; taking them would handle each
      // finger twice.
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      if (Locked(world)) {
        // Several motion events can arrive in a frame, so they are summed. SDL counts y downwards,
        // hence the minus.
        motion_ += glm::vec2(static_cast<float>(event.motion.xrel), -static_cast<float>(event.motion.yrel));
      } else {
        const glm::vec2 at = space.FromWindow({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
        input.SetMousePosition(at);
        pointer_.Drag(at);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which != SDL_TOUCH_MOUSEID) MouseButton(world, event, space);
      break;
    case SDL_MOUSEWHEEL:
      wheel_ += static_cast<float>(event.wheel.y);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const glm::vec2 size = space.size();
      // SDL gives finger positions as fractions from the top-left. On a screen of 1920x1080 units,
      // (0.25, 0.25) becomes (480, 810).
      const glm::vec2 at(event.tfinger.x * size.x, (1.f - event.tfinger.y) * size.y);
      const int64_t sdlId = event.tfinger.fingerId;
      if (event.type == SDL_FINGERDOWN) {
        touchSeen_ = true;
        if (fingers_.contains(sdlId)) break;
        // SDL's 64-bit finger ids need not fit the 32-bit ones used here, so each new touch gets
        // the next number from 0 to 999999, then 0 again.
        fingers_[sdlId] = nextFinger_;
        input.BeginTouch(nextFinger_, at);
        nextFinger_ = (nextFinger_ + 1) % 1000000;
        break;
      }
      auto it = fingers_.find(sdlId);
      // A finger whose touch ReleaseAll has cancelled is ignored until it is put down again.
      if (it == fingers_.end()) break;
      if (event.type == SDL_FINGERMOTION) {
        input.MoveTouch(it->second, at);
      } else {
        input.EndTouch(it->second);
        fingers_.erase(it);
      }
      break;
    }
    default:
      break;
  }
  return true;
}

void WindowEvents::Key(World& world, KeyCode key, bool down) {
  Input& input = Input::Of(world);
  if (down) {
    held_.insert(key);
    input.PressKey(key);
  } else {
    held_.erase(key);
    input.ReleaseKey(key);
  }
  if (IsMoveKey(key)) UpdateMoveAxes(world);
}

void WindowEvents::UpdateMoveAxes(World& world) {
  // Either key of a pair is enough and opposite directions cancel: W with the up arrow gives 1, A
  // with D gives 0. Letting go of W while the up arrow is held keeps 1.
  auto held = [this](KeyCode a, KeyCode b) { return held_.contains(a) || held_.contains(b); };
  const float h = (held(KeyCode::D, KeyCode::RightArrow) ? 1.f : 0.f) - (held(KeyCode::A, KeyCode::LeftArrow) ? 1.f : 0.f);
  const float v = (held(KeyCode::W, KeyCode::UpArrow) ? 1.f : 0.f) - (held(KeyCode::S, KeyCode::DownArrow) ? 1.f : 0.f);
  Input& input = Input::Of(world);
  input.SetAxis("Horizontal", h);
  input.SetAxis("Vertical", v);
}

void WindowEvents::Escape(World& world) {
  Input::Of(world).SetCursorLockState(CursorLockMode::None);
  for (const auto& o : world.objects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    // The first active PauseControl decides. If it is already paused, Escape does not resume it.
    if (PauseControl* pause = o->GetComponent<PauseControl>(); pause && pause->isActiveAndEnabled()) {
      if (!pause->IsPaused()) pause->Pause();
      return;
    }
  }
}

void WindowEvents::MouseButton(World& world, const SDL_Event& event, const UiSpace& space) {
  const auto key = KeyFromSdlButton(event.button.button);
  if (!key) return;
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  const glm::vec2 at = space.FromWindow({static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
  if (Locked(world)) {
    Key(world, *key, down);
    return;
  }
  if (!down) {
    // The release follows its press: a button that went down on the interface comes up there, even
    // if the pointer has since left it.
    if (uiButtons_.erase(*key)) {
      pointer_.Release(at);
      return;
    }
    Key(world, *key, false);
    return;
  }
  Input::Of(world).SetMousePosition(at);
  if (pointer_.Press(world, at)) {
    uiButtons_.insert(*key);
    return;
  }
  // A click on the game view of a level takes the mouse for looking; it is not a shot.
  if (world.FindWithTag(tags::kPlayer)) {
    Input::Of(world).SetCursorLockState(CursorLockMode::Locked);
    return;
  }
  Key(world, *key, true);
}

void WindowEvents::FinishFrame(World& world) {
  Input& input = Input::Of(world);
  // Twelve pixels to the right give "Mouse X" 1.2. In the first frame without motion both axes are
  // written as 0 once, then left alone so that a value set elsewhere stays.
  if (motion_ != glm::vec2(0.f)) {
    input.SetAxis("Mouse X", motion_.x * kMouseAxisPerPixel);
    input.SetAxis("Mouse Y", motion_.y * kMouseAxisPerPixel);
    mouseAxesSet_ = true;
  } else if (mouseAxesSet_) {
    input.SetAxis("Mouse X", 0.f);
    input.SetAxis("Mouse Y", 0.f);
    mouseAxesSet_ = false;
  }
  motion_ = glm::vec2(0.f);
  // The same rule as for the mouse axes: a notch writes 1, the next frame writes 0, and after that
  // nothing is written.
  if (wheel_ != 0.f || wheelSet_) {
    input.SetAxis("Mouse ScrollWheel", wheel_);
    wheelSet_ = wheel_ != 0.f;
  }
  wheel_ = 0.f;
}

void WindowEvents::ReleaseAll(World& world) {
  Input& input = Input::Of(world);
  bool moved = false;
  for (KeyCode key : held_) {
    input.ReleaseKey(key);
    moved = moved || IsMoveKey(key);
  }
  // Must come before UpdateMoveAxes, which reads held_ and would otherwise keep the old direction.
  held_.clear();
  uiButtons_.clear();
  if (moved) UpdateMoveAxes(world);
  for (const auto& [sdlId, finger] : fingers_) input.CancelTouch(finger);
  fingers_.clear();
  // Discards motion not yet delivered, so FinishFrame sets the mouse axes back to 0 if they were
  // in use.
  motion_ = glm::vec2(0.f);
  FinishFrame(world);
  // A point outside the screen, so a pressed on-screen button or toggle is let go without being
  // clicked.
  pointer_.Release({-1.f, -1.f});
  input.SetCursorLockState(CursorLockMode::None);
}

}  // namespace bl::frontend
