/*
 * Collects raw input events and turns them into a picture that stays the same until the next
 * Network phase. The feeding methods write only the pending side: the live and pressed flags of
 * each key, the pending axes and mouse position, and the touch tracks. TakePicture, run as a frame
 * hook, carries these over to the side that the getters read. Links take a separate path: OpenUrl
 * checks the link, then logs or launches it at once, without waiting for a frame.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"

namespace bl {

// The launcher reads options_ and not the parameter, which has been moved from by then; this
// relies on options_ being declared before launcher_.
Input::Input(World& world, InputOptions options)
    : world_(world), options_(std::move(options)), launcher_(options_.urlOpener) {
  hook_ = world_.AddFrameHook(FramePhase::Network, [this] { TakePicture(); });
}

// The hook captured this object's address, so it has to go before the object does, and the world
// must still exist here.
Input::~Input() { world_.RemoveFrameHook(hook_); }

// The first call fixes the options to their defaults, so a program that wants links launched must
// add its own Input before anything calls this.
Input& Input::Of(World& world) {
  if (Input* input = world.GetService<Input>()) return *input;
  return world.AddService<Input>(world);
}

int Input::AxisIndex(std::string_view name) const {
  for (size_t i = 0; i < kAxisCount; ++i)
    if (kAxisNames[i] == name) return static_cast<int>(i);
  return -1;
}

bool Input::SetAxis(std::string_view name, float value) {
  int i = AxisIndex(name);
  if (i < 0) {
    std::string known;
    for (std::string_view axis : kAxisNames) known += (known.empty() ? "\"" : ", \"") + std::string(axis) + "\"";
    log::Warn("Input of world \"{}\": there is no axis \"{}\"; the axes are {}.", world_.name(), name, known);
    return false;
  }
  if (!std::isfinite(value)) {
    log::Warn("Input of world \"{}\": axis \"{}\" cannot be set to {}.", world_.name(), name, value);
    return false;
  }
  // The value is neither clamped nor reset by a picture: an axis set to 1 reads 1 in each later
  // frame until it is set again.
  pendingAxes_[i] = value;
  return true;
}

float Input::GetAxis(std::string_view name) const {
  int i = AxisIndex(name);
  if (i >= 0) return axes_[i];
  // The insert succeeds only the first time, which limits the warning to once per name. The prefix
  // keeps an axis and a key of the same name apart in the shared set.
  if (warned_.insert(std::string("axis ") + std::string(name)).second)
    log::Warn("Input of world \"{}\": there is no axis \"{}\"; it reads 0.", world_.name(), name);
  return 0.f;
}

bool Input::PressKey(std::string_view name) {
  auto key = KeyFromName(name);
  if (!key) {
    log::Warn("Input of world \"{}\": there is no key \"{}\" to press.", world_.name(), name);
    return false;
  }
  PressKey(*key);
  return true;
}

bool Input::ReleaseKey(std::string_view name) {
  auto key = KeyFromName(name);
  if (!key) {
    log::Warn("Input of world \"{}\": there is no key \"{}\" to release.", world_.name(), name);
    return false;
  }
  ReleaseKey(*key);
  return true;
}

// The pressed flag stays set until the next picture even if the key goes up first. Press, release
// and press again between two pictures leaves live, pressed and released all true, so the frame
// reads held, down and up together.
void Input::PressKey(KeyCode key) {
  KeySlot& k = keys_[Index(key)];
  if (k.live) return;
  k.live = true;
  k.pressed = true;
}

void Input::ReleaseKey(KeyCode key) {
  KeySlot& k = keys_[Index(key)];
  if (!k.live) return;
  k.live = false;
  k.released = true;
}

const Input::KeySlot* Input::SlotByName(std::string_view name) const {
  if (auto key = KeyFromName(name)) return &keys_[Index(*key)];
  if (warned_.insert(std::string("key ") + std::string(name)).second)
    log::Warn("Input of world \"{}\": there is no key \"{}\"; it reads as not pressed.", world_.name(), name);
  return nullptr;
}

bool Input::GetKey(std::string_view name) const {
  const KeySlot* k = SlotByName(name);
  return k && k->held;
}
bool Input::GetKeyDown(std::string_view name) const {
  const KeySlot* k = SlotByName(name);
  return k && k->down;
}
bool Input::GetKeyUp(std::string_view name) const {
  const KeySlot* k = SlotByName(name);
  return k && k->up;
}

// A number outside the button range gives no key and reads false without a warning.
bool Input::GetMouseButton(int button) const {
  auto key = MouseButtonKey(button);
  return key && GetKey(*key);
}
bool Input::GetMouseButtonDown(int button) const {
  auto key = MouseButtonKey(button);
  return key && GetKeyDown(*key);
}
bool Input::GetMouseButtonUp(int button) const {
  auto key = MouseButtonKey(button);
  return key && GetKeyUp(*key);
}

// Finished tracks are skipped, so a finger can touch again while its earlier touch still waits to
// report its end. The pointer is good only until tracks_ changes.
Input::TouchTrack* Input::LiveTrack(int32_t fingerId) {
  for (TouchTrack& t : tracks_)
    if (t.fingerId == fingerId && !t.finished) return &t;
  return nullptr;
}

bool Input::BeginTouch(int32_t fingerId, glm::vec2 position) {
  if (LiveTrack(fingerId)) {
    log::Warn("Input of world \"{}\": finger {} is already down; end it before it touches again.", world_.name(),
              fingerId);
    return false;
  }
  tracks_.push_back({fingerId, position});
  return true;
}

bool Input::MoveTouch(int32_t fingerId, glm::vec2 position) {
  TouchTrack* t = LiveTrack(fingerId);
  if (!t) {
    log::Warn("Input of world \"{}\": finger {} is not down, so it cannot move.", world_.name(), fingerId);
    return false;
  }
  t->position = position;
  return true;
}

bool Input::FinishTouch(int32_t fingerId, TouchPhase end) {
  TouchTrack* t = LiveTrack(fingerId);
  if (!t) {
    log::Warn("Input of world \"{}\": finger {} is not down, so it cannot be lifted.", world_.name(), fingerId);
    return false;
  }
  // The track is only marked here; TakePicture still has to report the end before it can be
  // dropped.
  t->finished = true;
  t->end = end;
  return true;
}

bool Input::EndTouch(int32_t fingerId) { return FinishTouch(fingerId, TouchPhase::Ended); }
bool Input::CancelTouch(int32_t fingerId) { return FinishTouch(fingerId, TouchPhase::Canceled); }

Touch Input::GetTouch(int index) const {
  if (index >= 0 && index < touchCount()) return touches_[static_cast<size_t>(index)];
  log::Warn("Input of world \"{}\": there is no touch {} this frame ({} touches).", world_.name(), index,
            touchCount());
  return Touch{};
}

void Input::TakePicture() {
  for (KeySlot& k : keys_) {
    k.down = k.pressed;
    k.up = k.released;
    // A tap has live false but pressed true, so it still counts as held for this one picture.
    k.held = k.live || k.pressed;
    k.pressed = k.released = false;
  }
  std::copy(std::begin(pendingAxes_), std::end(pendingAxes_), std::begin(axes_));
  mouse_ = pendingMouse_;

  // Tracks whose end went out in the previous picture are dropped before the new list is built, so
  // an end shows in exactly one frame. A touch that begins and ends between two frames gives
  // Began, then Ended, and is gone in the third.
  std::erase_if(tracks_, [](const TouchTrack& t) { return t.endReported; });
  touches_.clear();
  for (TouchTrack& t : tracks_) {
    // The movement is measured from the last picture, not the last event: reported at (100, 50)
    // and now at (104, 50) gives (4, 0) and the phase Moved, however many moves came between.
    Touch out{t.fingerId, TouchPhase::Stationary, t.position, t.position - t.reported};
    if (!t.announced) {
      // An end that came in the same interval waits for the next frame, so both are seen.
      out.phase = TouchPhase::Began;
      // Nothing has been reported for a new track yet, so the difference above would be its whole
      // distance from the corner.
      out.deltaPosition = glm::vec2(0.f);
      t.announced = true;
    } else if (t.finished) {
      out.phase = t.end;
      t.endReported = true;
    } else if (out.deltaPosition != glm::vec2(0.f)) {
      out.phase = TouchPhase::Moved;
    }
    t.reported = t.position;
    touches_.push_back(out);
  }
  // Collects opener processes that have exited since the last frame, without waiting for those
  // still running.
  launcher_.Reap();
}

// True means the link was accepted and, in launch mode, that the opener started, not that a page
// was shown. Refused links and failed launches are not added to openedUrls_.
bool Input::OpenUrl(std::string_view url) {
  std::string why;
  if (!IsOpenableUrl(url, &why)) {
    log::Warn("Input of world \"{}\" refused to open a link: {}", world_.name(), why);
    return false;
  }
  std::string link(url);
  if (options_.urlMode == UrlMode::Log) {
    log::Info("Input of world \"{}\" would open {} (links are only logged in this run).", world_.name(), link);
  } else {
    std::string error;
    if (!launcher_.Launch(link, error)) {
      log::Warn("Input of world \"{}\": {}", world_.name(), error);
      return false;
    }
  }
  openedUrls_.push_back(std::move(link));
  return true;
}

}  // namespace bl
