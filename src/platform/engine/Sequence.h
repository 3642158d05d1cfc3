#pragma once
// Timed sequences: C++20 coroutines owned by a component, resumed by the world once per frame
// after the delayed calls.
//
//   bl::Sequence Door::Swing(float from, float to) {
//     for (float t = 0; t < duration; t += world().time().deltaTime) {
//       ...
//       co_await bl::nextFrame();
//     }
//     co_await bl::seconds(0.5f);
//   }
//   StartSequence(Swing(0, 90));
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "platform/engine/Ref.h"

namespace bl {

class Component;
using SequenceId = uint64_t;

class Sequence {
 public:
  enum class Wait : uint8_t { None, NextFrame, Seconds };
  struct promise_type {
    Wait wait = Wait::None;
    float seconds = 0.f;
    std::exception_ptr error;
    Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Sequence() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Sequence(Handle h) : handle_(h) {}
  Handle handle_;
};

struct NextFrameAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept { h.promise().wait = Sequence::Wait::NextFrame; }
  void await_resume() const noexcept {}
};

struct SecondsAwaiter {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept {
    h.promise().wait = Sequence::Wait::Seconds;
    h.promise().seconds = seconds;
  }
  void await_resume() const noexcept {}
};

// Resume in the next frame.
inline NextFrameAwaiter nextFrame() { return {}; }
// Resume in the first frame whose game time is at least this much later.
inline SecondsAwaiter seconds(float s) { return {s}; }

// The world's running sequences, in the order they were started.
class SequenceRunner {
 public:
  SequenceRunner() = default;
  SequenceRunner(const SequenceRunner&) = delete;
  SequenceRunner& operator=(const SequenceRunner&) = delete;
  ~SequenceRunner();

  SequenceId Start(Component& owner, Sequence sequence, uint64_t frame, double now);
  void Stop(SequenceId id);
  void StopAll(const Component& owner);
  bool IsRunning(SequenceId id) const;
  // Resumes every sequence that is due and was not run yet in this frame.
  void Resume(uint64_t frame, double now);
  // Frees the frames of finished, stopped and orphaned sequences.
  void Compact();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    SequenceId id;
    Ref<Component> owner;
    Sequence::Handle handle;
    double until = 0;
    uint64_t lastFrame = 0;
    bool finished = false;
  };
  void Run(size_t index, uint64_t frame, double now);

  std::vector<Entry> entries_;
  SequenceId nextId_ = 1;
  int running_ = 0;  // nesting depth of resumes; frames are only freed at depth 0
};

}  // namespace bl
