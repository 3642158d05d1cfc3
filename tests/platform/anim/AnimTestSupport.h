#pragma once
// Shared by the animation tests: controllers from JSON text, a component that records the
// animation events it receives, a scratch folder and a way to see what was warned about.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/anim/AnimationLibrary.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/World.h"

namespace bl::test {

inline std::shared_ptr<const AnimatorController> ParseController(std::string_view json,
                                                                 const std::string& file = "Test.json") {
  std::string error;
  auto controller = AnimatorController::Parse(json, file, error);
  if (!controller) throw std::runtime_error("the test controller does not load: " + error);
  return controller;
}

// Writes down every animation event it gets: "Mark", "MarkInt 3", "MarkFloat 0.5", "MarkText hi".
class EventLog : public Component {
  BL_COMPONENT(EventLog, Component)
 public:
  static void DeclareMethods(MethodRegistrar<EventLog>& m) {
    m.AnimationEvent("Mark", &EventLog::Mark);
    m.AnimationEvent("MarkInt", &EventLog::MarkInt);
    m.AnimationEvent("MarkFloat", &EventLog::MarkFloat);
    m.AnimationEvent("MarkText", &EventLog::MarkText);
    m.Button("Pressed", &EventLog::Pressed);
  }
  void Mark() { Note("Mark"); }
  void MarkInt(int32_t v) { Note(fmt::format("MarkInt {}", v)); }
  void MarkFloat(float v) { Note(fmt::format("MarkFloat {}", v)); }
  void MarkText(std::string v) { Note("MarkText " + v); }
  void Pressed() { Note("Pressed"); }

  std::vector<std::string> heard;
  std::function<void(const std::string&)> onEvent;  // runs inside the event

  std::vector<std::string> Take() { return std::exchange(heard, {}); }

 private:
  void Note(std::string what) {
    heard.push_back(what);
    if (onEvent) onEvent(what);
  }
};

// Records every warning or error the game's logger emits while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    log::Logger().sinks().push_back(sink_);
  }
  ~LogCapture() { std::erase(log::Logger().sinks(), sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& message : sink_->last_raw())
      if (message.level >= spdlog::level::warn) out.emplace_back(message.payload.data(), message.payload.size());
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// A fresh folder under the test's temp folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "bl-anim-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& relative, const std::string& text) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  std::filesystem::path path_;
};

// One world with frames of 0.1 s and a library whose controllers the test adds itself.
struct AnimWorld {
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  AnimationLibrary& library = world.AddService<AnimationLibrary>("/nonexistent-data-folder");

  struct Rig {
    SceneObject& object;
    EventLog& events;
    Animator& animator;
  };
  // An object with an event log and an animator on the controller; started, no time played.
  Rig Make(std::string_view json, const std::string& name = "Rig") {
    library.Add("Test", ParseController(json));
    SceneObject& o = world.CreateObject(name);
    EventLog& log = o.AddComponent<EventLog>();
    Animator& a = o.AddComponent<Animator>();
    a.controller = "Test";
    world.Step(0.f);  // Start runs; a frame of no time plays nothing
    return {o, log, a};
  }
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
};

inline std::string StateOf(Animator& a, int layer = 0) { return std::string(a.GetCurrentState(layer).name); }

}  // namespace bl::test
