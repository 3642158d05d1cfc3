#pragma once
// Plays an animation controller on its object: parameters, one state machine per layer, layer
// weights, and animation events sent by name to the object's components.
//
// Once per frame, in LateUpdate (so parameters set in this frame's Update, delayed calls and
// sequences count at once), each layer in order:
//   1. its state's time advances by game time × speed × the state's speed (× its multiplier
//      parameter);
//   2. the clip events passed in that time fire in time order, several loops' worth in a long
//      frame, each once (an event exactly on the loop point fires once per loop);
//   3. the transitions are tested: the layer's any-state transitions first, then the current
//      state's, each list in file order; the first whose conditions (and exit time) hold is
//      taken and consumes the triggers it tested. At most one transition per layer and frame.
// The target of a transition becomes the current state at once, from its start; the crossfade
// is only reported (IsInTransition, GetTransitionInfo) for its duration. While it runs, only
// any-state transitions may cut in; the new state's own transitions wait for it to end.
// Events fire on every layer, whatever its weight; the state faded out of fires none.
// After the layers, a current clip with a path puts the object at the path's local position
// for its clip time (a later layer's path wins), and the clips' poses set the local position
// and rotation of the child parts they name: each layer blends its pose over the layers
// below by its weight, and a crossfade blends from the pose of the state it left. Parts no
// state poses at the moment go back to where the template put them.
// A frame of no game time (time scale 0, speed 0) moves nothing: no time, events or
// transitions; set triggers wait for time to move again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace bl {

struct AnimatorStateInfo {
  std::string_view name;      // empty when there is no such layer or no controller
  std::string_view clip;
  float normalizedTime = 0.f; // the integer part counts loops; keeps growing past 1 on a clip that does not loop
  float length = 0.f;         // the clip's length in seconds
  bool loop = false;
  float speed = 0.f;          // the state's speed with its multiplier parameter
};

struct AnimatorTransitionInfo {
  std::string_view from;  // the state faded out of; empty when no crossfade runs
  std::string_view to;
  float duration = 0.f;        // seconds
  float normalizedTime = 0.f;  // how far the crossfade is, 0 to 1
};

class Animator : public Component {
  BL_COMPONENT(Animator, Component)
 public:
  // Designer-set: the controller's name (data/animation/<controller>.json) and playback speed.
  std::string controller;
  float speed = 1.f;

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("controller", controller);
    v("speed", speed);
  }

  // Parameters. A name the controller does not have, or of another type, logs one warning per
  // name and does nothing (getters return false / 0).
  // SetBool on a trigger sets or clears the trigger.
  void SetBool(std::string_view name, bool value);
  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int32_t value);
  // A trigger stays set until a transition that tests it is taken, or ResetTrigger.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name);
  float GetFloat(std::string_view name);
  int32_t GetInteger(std::string_view name);
  bool GetTrigger(std::string_view name);

  // Layers: 0 always plays at weight 1; weights are clamped to 0..1.
  int layerCount();
  int GetLayerIndex(std::string_view layerName);  // -1 for an unknown name
  void SetLayerWeight(int layer, float weight);
  float GetLayerWeight(int layer);

  // Names in the returned infos point into the controller asset, which lives as long as an
  // animator or the library uses it.
  AnimatorStateInfo GetCurrentState(int layer);
  bool IsInTransition(int layer);
  AnimatorTransitionInfo GetTransitionInfo(int layer);
  // Jumps to a state at once (no crossfade). Layer -1: the first layer with a state of that
  // name. False, with a warning, for an unknown state or layer.
  bool Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.f);

  // Swaps the controller at run time. Every layer restarts in its default state at its default
  // weight; parameters of the same name and type keep their values (set triggers included),
  // the others take the new defaults. By name: false, keeping the current controller, when
  // it cannot be loaded. A null pointer leaves the animator without a controller.
  bool SetController(std::string_view name);
  void SetController(std::shared_ptr<const AnimatorController> replacement);
  const AnimatorController* runtimeController();

  // One frame of game time (before `speed`); LateUpdate calls it. Tools and benchmarks may
  // drive an animator directly.
  void Advance(float deltaTime);

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  struct LayerPlayback {
    int state = 0;
    double time = 0.0;     // seconds of clip time since the state began; keeps counting past the end
    bool entered = true;   // nothing played yet: events and exit times at the entry time still count
    float weight = 1.f;
    int fadeFrom = -1;     // the state faded out of while a crossfade runs
    double fadeFromTime = 0.0;  // where that state stopped: its pose holds there while it fades
    float fadeDuration = 0.f;
    float fadeElapsed = 0.f;
    uint32_t playEpoch = 0;  // bumped by Play, so that a step notices an event that called it
  };
  // Bool and trigger use `on`, float `number`, int `whole`.
  struct ParameterValue {
    bool on = false;
    float number = 0.f;
    int32_t whole = 0;
  };
  enum class StepResult { Continue, LayerRestarted, Stop };
  // What an event handler may change under a running step.
  struct StepScope {
    uint32_t controllerEpoch;
    bool live;
    bool destroyed;
  };

  void EnsureBound();
  void Bind(std::shared_ptr<const AnimatorController> next);
  ParameterValue* Parameter(std::string_view name, AnimatorParameterType type, std::string_view caller);
  const AnimatorLayer* Layer(int layer, std::string_view caller);
  // True the first time a (kind, name) comes up, so that each mistake is told once.
  bool FirstWarning(std::string_view kind, std::string_view name);
  std::string Describe() const;

  // A child part some clip of the controller poses, found once when the controller is bound.
  struct PosedPart {
    Ref<SceneObject> object;
    glm::vec3 restPosition{0.f};  // as the template left it
    glm::quat restRotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 position{0.f};  // this frame's pose, built layer by layer
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 layerPosition{0.f};  // the pose of the layer being blended in
    glm::quat layerRotation{1.f, 0.f, 0.f, 0.f};
    uint8_t layerMarks = 0;  // which of the layer's two states pose it (kFromPose, kToPose)
  };

  // Finds the controller's posed parts below the object. False, with one error per world
  // naming the file, the clip and the path, when a path names no child.
  bool FindParts(const AnimatorController& next);
  // Puts every posed part back where the template put it.
  void RestoreParts();
  // Sets the posed parts from the layers' current clips and crossfades.
  void ApplyPoses();

  StepResult StepLayer(size_t layer, double deltaTime, const StepScope& scope);
  // Puts the object where the paths of the layers' current clips say; a later layer wins.
  void FollowPaths();
  StepResult FireEvents(size_t layer, const AnimationClip& clip, double from, double to, bool entered,
                        const StepScope& scope);
  bool Holds(const AnimatorCondition& c) const;
  void Take(size_t layer, const AnimatorTransition& t);

  std::shared_ptr<const AnimatorController> runtime_;
  std::string boundName_;  // the `controller` value runtime_ was resolved from
  bool bound_ = false;
  std::vector<ParameterValue> values_;
  std::vector<LayerPlayback> layers_;
  std::vector<PosedPart> parts_;  // in the order of the controller's poseParts()
  uint32_t controllerEpoch_ = 0;
  struct Warned {
    std::string kind;
    std::string name;
  };
  std::vector<Warned> warned_;
};

}  // namespace bl
