// One frame of 100 animators on a 3-state, 6-transition controller: idle / walk / run by a float
// "speed", as the player's arms and the AI's legs will be, with footstep events on the way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationLibrary.h"
#include "platform/anim/Animator.h"
#include "platform/engine/World.h"

namespace {

const char* const kLocomotion = R"({
  "parameters": [{"name": "speed", "type": "float"}, {"name": "aim", "type": "bool"}],
  "layers": [{"name": "Base", "defaultState": "idle", "states": [
    {"name": "idle", "clip": {"name": "Idle", "length": 2, "loop": true,
                              "events": [{"time": 1.0, "method": "Breathe"}]},
     "transitions": [
       {"to": "run", "conditions": [{"parameter": "speed", "mode": "greater", "threshold": 4.5}], "duration": 0.2},
       {"to": "walk", "conditions": [{"parameter": "speed", "mode": "greater", "threshold": 0.1},
                                     {"parameter": "aim", "mode": "false"}], "duration": 0.2}]},
    {"name": "walk", "clip": {"name": "Walk", "length": 1, "loop": true,
                              "events": [{"time": 0.25, "method": "Step"}, {"time": 0.75, "method": "Step"}]},
     "speedParameter": "speed",
     "transitions": [
       {"to": "idle", "conditions": [{"parameter": "speed", "mode": "less", "threshold": 0.1}], "duration": 0.2},
       {"to": "run", "conditions": [{"parameter": "speed", "mode": "greater", "threshold": 4.5}], "exitTime": 0.5}]},
    {"name": "run", "clip": {"name": "Run", "length": 0.7, "loop": true},
     "transitions": [
       {"to": "idle", "conditions": [{"parameter": "speed", "mode": "less", "threshold": 0.1}], "duration": 0.2},
       {"to": "walk", "conditions": [{"parameter": "speed", "mode": "less", "threshold": 4.5}], "duration": 0.2}]}]}]})";

class Footsteps : public bl::Component {
  BL_COMPONENT(Footsteps, bl::Component)
 public:
  static void DeclareMethods(bl::MethodRegistrar<Footsteps>& m) {
    m.AnimationEvent("Step", &Footsteps::Step);
    m.AnimationEvent("Breathe", &Footsteps::Breathe);
  }
  void Step() { ++steps; }
  void Breathe() { ++breaths; }
  int steps = 0;
  int breaths = 0;
};

// What the hostile's walking and firing clips call.
class HostileEvents : public bl::Component {
  BL_COMPONENT(HostileEvents, bl::Component)
 public:
  static void DeclareMethods(bl::MethodRegistrar<HostileEvents>& m) {
    m.AnimationEvent("AIPlayFootStepSound", &HostileEvents::Step);
    m.AnimationEvent("Shoot", &HostileEvents::Shoot);
  }
  void Step() { ++steps; }
  void Shoot() { ++shots; }
  int steps = 0;
  int shots = 0;
};

struct Crowd {
  static constexpr int kCount = 100;
  bl::World world;
  std::vector<bl::Animator*> animators;
  std::vector<Footsteps*> feet;

  std::string error;  // set when the controller above does not load

  Crowd() {
    auto& library = world.AddService<bl::AnimationLibrary>(bl::AnimationLibrary::DefaultDataFolder());
    library.Add("Locomotion", bl::AnimatorController::Parse(kLocomotion, "Locomotion.json", error));
    for (int i = 0; i < kCount; ++i) {
      bl::SceneObject& o = world.CreateObject("Walker" + std::to_string(i));
      feet.push_back(&o.AddComponent<Footsteps>());
      auto& a = o.AddComponent<bl::Animator>();
      a.controller = "Locomotion";
      animators.push_back(&a);
    }
    world.Step();
  }
  // Speeds spread over idle, walk and run, changing now and then so that transitions happen.
  void Steer(int frame) {
    for (int i = 0; i < kCount; ++i) animators[i]->SetFloat("speed", static_cast<float>((i + frame / 30) % 7));
  }
};

void Report(benchmark::State& state) {
  state.counters["ns_per_animator"] = benchmark::Counter(static_cast<double>(state.iterations()) * Crowd::kCount,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Animator::Advance alone: the animation cost of one frame.
void BM_AdvanceHundredAnimators(benchmark::State& state) {
  Crowd crowd;
  if (!crowd.error.empty()) return state.SkipWithError(crowd.error.c_str());
  const float dt = 1.f / 60.f;
  int frame = 0;
  for (auto _ : state) {
    if (frame % 30 == 0) crowd.Steer(frame);
    for (bl::Animator* a : crowd.animators) a->Advance(dt);
    ++frame;
  }
  int events = 0;
  for (Footsteps* f : crowd.feet) events += f->steps + f->breaths;
  // Ten seconds of play must have sounded footsteps, or the loop measured an idle animator.
  if (frame >= 600 && events == 0) state.SkipWithError("no animation event fired");
  Report(state);
}
BENCHMARK(BM_AdvanceHundredAnimators);

// A whole world frame with 100 animated objects (and their event receivers), as the game runs it.
void BM_WorldFrameHundredAnimators(benchmark::State& state) {
  Crowd crowd;
  if (!crowd.error.empty()) return state.SkipWithError(crowd.error.c_str());
  int frame = 0;
  for (auto _ : state) {
    if (frame % 30 == 0) crowd.Steer(frame);
    crowd.world.Step();
    ++frame;
  }
  Report(state);
}
BENCHMARK(BM_WorldFrameHundredAnimators);

// 100 hostiles on the shipped controller, whose clips pose eleven body parts each: walking with
// the firing layer blended in half the time, so that every frame blends two layers and the
// transitions crossfade now and then.
void BM_AdvanceHundredPosedHostiles(benchmark::State& state) {
  bl::World world;
  auto& library = world.AddService<bl::AnimationLibrary>(bl::AnimationLibrary::DefaultDataFolder());
  std::string error;
  auto controller = library.Get("Hostile", &error);
  if (!controller) return state.SkipWithError(error.c_str());
  if (controller->poseParts().empty()) return state.SkipWithError("the hostile's controller poses nothing");
  std::vector<bl::Animator*> hostiles;
  std::vector<bl::SceneObject*> arms;
  for (int i = 0; i < Crowd::kCount; ++i) {
    bl::SceneObject& o = world.CreateObject("Hostile" + std::to_string(i));
    for (const std::string& path : controller->poseParts()) {
      bl::SceneObject* at = &o;
      for (size_t from = 0; from <= path.size();) {
        const size_t slash = std::min(path.find('/', from), path.size());
        const std::string name = path.substr(from, slash - from);
        bl::Transform* child = at->transform().Find(name);
        at = child ? &child->gameObject() : &world.CreateObject(name, at);
        from = slash + 1;
      }
    }
    o.AddComponent<HostileEvents>();
    bl::Transform* arm = o.transform().Find("Body/LeftArm");
    arms.push_back(arm ? &arm->gameObject() : &o);
    auto& a = o.AddComponent<bl::Animator>();
    a.controller = "Hostile";
    hostiles.push_back(&a);
  }
  world.Step();
  const float dt = 1.f / 60.f;
  int frame = 0;
  const glm::quat rest = arms[0]->transform().localRotation();
  for (auto _ : state) {
    if (frame % 30 == 0)
      for (int i = 0; i < Crowd::kCount; ++i) {
        const bool walking = (i + frame / 30) % 3 != 0;
        hostiles[i]->SetFloat("vInput", walking ? 1.f : 0.f);
        hostiles[i]->SetLayerWeight(1, (i + frame / 60) % 2 ? 1.f : 0.f);
        hostiles[i]->SetBool("shoot", (i + frame / 90) % 2 == 0);
      }
    for (bl::Animator* a : hostiles) a->Advance(dt);
    ++frame;
  }
  // The arms must have moved, or the loop measured animators that pose nothing.
  if (arms[0]->transform().localRotation() == rest) state.SkipWithError("no part was posed");
  state.counters["ns_per_animator"] = benchmark::Counter(static_cast<double>(state.iterations()) * Crowd::kCount,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdvanceHundredPosedHostiles);

}  // namespace
