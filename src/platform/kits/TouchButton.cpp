#include "platform/kits/TouchButton.h"

#include "platform/input/Input.h"
#include "platform/kits/TouchArea.h"
#include "platform/ui/UiCall.h"

namespace bl {

void TouchButton::Refresh() {
  const uint64_t frame = world().time().frameCount;
  if (frame == frame_) return;
  frame_ = frame;
  if (!isActiveAndEnabled()) {
    OnDisable();
    return;
  }
  bool pressEdge = consolePressed_;
  bool releaseEdge = consoleReleased_;
  consolePressed_ = consoleReleased_ = false;

  // Every finger that landed on the button holds it, so thumbs can take over from each other.
  const Input& input = Input::Of(world());
  const bool hadFinger = !fingers_.empty();
  std::erase_if(fingers_, [&input](int32_t finger) {
    for (const Touch& t : input.touches())
      if (t.fingerId == finger) return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    return true;
  });
  const ScreenRect area = TouchAreaOf(*this);
  for (const Touch& t : input.touches())
    if (t.phase == TouchPhase::Began && area.Contains(t.position)) fingers_.push_back(t.fingerId);
  if (!hadFinger && !fingers_.empty()) pressEdge = true;
  if (hadFinger && fingers_.empty()) releaseEdge = true;

  const bool holding = consoleHeld_ || !fingers_.empty();
  // A second finger or the console joining a held button is no new press.
  pressed_ = pressEdge && !wasHeld_;
  released_ = releaseEdge && !holding;
  held_ = holding || pressed_;
  wasHeld_ = holding;
  // A tap within one frame presses and releases: both calls run, in that order.
  for (const std::string* method : {pressed_ ? &onPress : nullptr, released_ ? &onRelease : nullptr}) {
    if (!method || method->empty()) continue;
    UiCall call;
    call.target = target;
    call.method = *method;
    RunUiCall(call, gameObject(), "TouchButton");
  }
}

bool TouchButton::Pressed() {
  Refresh();
  return pressed_;
}

bool TouchButton::Held() {
  Refresh();
  return held_;
}

bool TouchButton::Released() {
  Refresh();
  return released_;
}

void TouchButton::Press() {
  if (consoleHeld_) return;
  consoleHeld_ = true;
  consolePressed_ = true;
}

void TouchButton::Release() {
  if (!consoleHeld_) return;
  consoleHeld_ = false;
  consoleReleased_ = true;
}

void TouchButton::OnDisable() {
  fingers_.clear();
  consoleHeld_ = consolePressed_ = consoleReleased_ = false;
  wasHeld_ = pressed_ = held_ = released_ = false;
}

}  // namespace bl
