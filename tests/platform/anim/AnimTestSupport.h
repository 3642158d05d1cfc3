#pragma once
// Shared by the animation tests: controllers from JSON text, a component that records the
// animation events it receives, and a world to play them in.
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/anim/AnimationLibrary.h"
#include "platform/anim/Animator.h"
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
