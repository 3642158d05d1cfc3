#pragma once
// The keyboard, mouse and touch state of one world. The window frontend (or the console)
// feeds raw events in at any time; the game reads a picture of them that holds still for the
// whole frame.
//
// Timing: at the start of every frame (the first Network-phase hook, so add this service
// before the network service) the events that arrived since the previous frame's start are
// taken in. During frame N:
//   GetKeyDown(k)  k was pressed at least once since the start of frame N-1 (after the previous
//                  picture was taken);
//   GetKeyUp(k)    k was released at least once in that time;
//   GetKey(k)      k is down now, or was pressed in that time, so a tap shorter than a frame
//                  (press and release between two frames) still reads as held for one frame,
//                  together with its GetKeyDown and GetKeyUp.
// Pressing a key that is already down, or releasing one that is up, changes nothing.
// Axes, the mouse position and touches are taken in at the same moment.
//
// Touches: a touch reports Began in the first frame it is seen, then Moved or Stationary, and
// Ended or Canceled in one last frame after which it is gone. A touch that begins and ends
// between two frames still reports Began in one frame and Ended in the next.
//
// Screen positions are pixels from the bottom-left corner, y up; the frontend flips its own.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/engine/World.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"
#include "platform/input/UrlLauncher.h"

namespace bl {

enum class CursorLockMode : int32_t { None, Locked, Confined };

// Log: OpenUrl only writes a line and keeps the link in openedUrls() (tests, headless runs).
// Launch: it also starts the desktop's opener (the window).
enum class UrlMode { Log, Launch };

struct InputOptions {
  UrlMode urlMode = UrlMode::Log;
  std::string urlOpener = "xdg-open";  // a program found on PATH, run without a shell
};

class Input : public WorldService {
 public:
  static constexpr std::string_view kAxisNames[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y",
                                                    "Mouse ScrollWheel"};

  explicit Input(World& world, InputOptions options = {});
  ~Input() override;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The world's input; added in log mode when the world has none yet.
  static Input& Of(World& world);

  // ---- fed by the frontend or the console; seen from the next frame on ----
  // False (and a warning) for a name that is not an axis or a key.
  bool SetAxis(std::string_view name, float value);
  bool PressKey(std::string_view name);
  bool ReleaseKey(std::string_view name);
  void PressKey(KeyCode key);
  void ReleaseKey(KeyCode key);
  void SetMousePosition(glm::vec2 position) { pendingMouse_ = position; }
  // False (and a warning) when the finger is already down, or not down, respectively.
  bool BeginTouch(int32_t fingerId, glm::vec2 position);
  bool MoveTouch(int32_t fingerId, glm::vec2 position);
  bool EndTouch(int32_t fingerId);
  bool CancelTouch(int32_t fingerId);
  void SetScreenSize(glm::vec2 size) { screenSize_ = size; }

  // ---- read by the game: constant through a frame ----
  // Unknown names read 0 (false for keys) with one warning per name.
  float GetAxis(std::string_view name) const;
  bool GetKey(KeyCode key) const { return keys_[Index(key)].held; }
  bool GetKeyDown(KeyCode key) const { return keys_[Index(key)].down; }
  bool GetKeyUp(KeyCode key) const { return keys_[Index(key)].up; }
  bool GetKey(std::string_view name) const;
  bool GetKeyDown(std::string_view name) const;
  bool GetKeyUp(std::string_view name) const;
  // 0 left, 1 right, 2 middle, 3 and 4 the side buttons; false for any other number.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  glm::vec2 mousePosition() const { return mouse_; }

  int touchCount() const { return static_cast<int>(touches_.size()); }
  // A touch of this frame by index (in the order the fingers went down); out of range gives a
  // Canceled touch with finger id -1 and a warning.
  Touch GetTouch(int index) const;
  const std::vector<Touch>& touches() const { return touches_; }

  // The drawable size in pixels, reported by the frontend (headless: 1920 × 1080).
  glm::vec2 screenSize() const { return screenSize_; }

  // Set by the game, honoured by the frontend.
  CursorLockMode cursorLockState() const { return cursorLockState_; }
  void SetCursorLockState(CursorLockMode mode) { cursorLockState_ = mode; }
  bool cursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }

  // Opens a web link (see UrlMode). Links other than http(s) are refused with a warning.
  bool OpenUrl(std::string_view url);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  UrlMode urlMode() const { return options_.urlMode; }

 private:
  struct KeySlot {
    bool live = false;      // as the events left it
    bool pressed = false;   // since the last picture
    bool released = false;
    bool held = false;      // the picture
    bool down = false;
    bool up = false;
  };
  struct TouchTrack {
    int32_t fingerId;
    glm::vec2 position;
    glm::vec2 reported{0.f};  // position in the last picture
    bool announced = false;   // Began has been reported
    bool finished = false;
    TouchPhase end = TouchPhase::Ended;
    bool endReported = false;
  };

  static size_t Index(KeyCode key) { return static_cast<size_t>(key); }
  void TakePicture();
  TouchTrack* LiveTrack(int32_t fingerId);
  bool FinishTouch(int32_t fingerId, TouchPhase end);
  const KeySlot* SlotByName(std::string_view name) const;
  int AxisIndex(std::string_view name) const;

  World& world_;
  InputOptions options_;
  World::HookId hook_ = 0;

  static constexpr size_t kAxisCount = std::size(kAxisNames);
  float pendingAxes_[kAxisCount] = {};
  float axes_[kAxisCount] = {};
  KeySlot keys_[kKeyCodeCount] = {};
  glm::vec2 pendingMouse_{0.f};
  glm::vec2 mouse_{0.f};
  std::vector<TouchTrack> tracks_;
  std::vector<Touch> touches_;
  glm::vec2 screenSize_{1920.f, 1080.f};
  CursorLockMode cursorLockState_ = CursorLockMode::None;
  bool cursorVisible_ = true;

  UrlLauncher launcher_;
  std::vector<std::string> openedUrls_;
  mutable std::set<std::string, std::less<>> warned_;  // names already warned about
};

}  // namespace bl
