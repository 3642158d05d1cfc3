#pragma once
// An animation controller as loaded from data/animation/<Name>.json: parameters, layers, and in
// each layer a state machine of clip-playing states and the transitions between them. The
// asset is immutable and shared by every Animator that uses it; all per-object state lives in
// the Animator. The file format is described in docs/animation-format.md.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Value.h"

namespace bl {

// Keep in step with the "type" names of docs/animation-format.md and the loader.
enum class AnimatorParameterType : int32_t { Bool, Float, Int, Trigger };
std::string_view AnimatorParameterTypeName(AnimatorParameterType type);

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  bool defaultBool = false;
  float defaultFloat = 0.f;
  int32_t defaultInt = 0;
};

// Keep in step with the "mode" names of docs/animation-format.md and the loader.
enum class AnimatorConditionMode : int32_t { True, False, Greater, Less, Equals, NotEquals, Trigger };
std::string_view AnimatorConditionModeName(AnimatorConditionMode mode);

struct AnimatorCondition {
  int parameter = -1;  // index in AnimatorController::parameters()
  AnimatorConditionMode mode = AnimatorConditionMode::True;
  float threshold = 0.f;      // float parameters
  int32_t intThreshold = 0;   // int parameters
};

struct AnimatorTransition {
  int target = -1;  // index in the layer's states
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  double exitTime = 0.0;  // normalized time of the source state
  float duration = 0.f;   // crossfade, seconds
  bool canTransitionToSelf = false;  // any-state transitions only
};

// A method called by name on the object's components when the clip's time passes `time`.
struct ClipEvent {
  double time = 0.0;  // seconds within the clip
  std::string method;
  std::optional<Value> argument;  // int, float or text
};

// Where a clip with a path puts its object at `time` (local position).
struct PathKey {
  double time = 0.0;  // seconds within the clip
  glm::vec3 position{0.f};
};

// One key of a part's pose: its local position and rotation at `time`. A track keys the same
// channels in every key; a channel it does not key is left to the layers below.
struct PoseKey {
  double time = 0.0;  // seconds within the clip
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
};

struct PoseTrack {
  int part = -1;  // index in AnimatorController::poseParts()
  bool hasPosition = false;
  bool hasRotation = false;
  std::vector<PoseKey> keys;  // at least one, rising times

  // The pose at a clip time within [0, length]: linear (and spherical for the rotation)
  // between keys, held before the first and after the last.
  PoseKey Sample(double time) const;
};

struct AnimationClip {
  std::string name;
  double length = 1.0;  // seconds, > 0
  bool loop = false;
  std::vector<ClipEvent> events;  // sorted by time; equal times keep the file's order
  std::vector<PathKey> path;      // rising times; empty for a clip that moves nothing
  std::vector<PoseTrack> poses;   // at most one track per part

  // The path's position at a clip time within [0, length]: linear between keys, held before
  // the first and after the last.
  glm::vec3 PathPosition(double time) const;
  // Where a state's time (which keeps counting past the end) falls within the clip.
  double ClipTime(double stateTime) const;
};

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  float speed = 1.f;
  int speedParameter = -1;  // a float parameter that multiplies speed, or -1
  std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
  std::string name;
  float defaultWeight = 1.f;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyStateTransitions;

  // -1 for an unknown name.
  int FindState(std::string_view stateName) const;
};

class AnimatorController {
 public:
  // Reads one controller file. On failure returns null and puts one sentence in `error` that
  // names the file, the JSON path of the bad value and what was expected.
  static std::shared_ptr<const AnimatorController> Load(const std::string& path, std::string& error);
  // The same from text; `fileName` names the source in messages and gives the controller its
  // name (the file name without folder and ".json").
  static std::shared_ptr<const AnimatorController> Parse(std::string_view json, const std::string& fileName,
                                                         std::string& error);

  const std::string& name() const { return name_; }
  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorLayer>& layers() const { return layers_; }
  // The file it was read from, for messages.
  const std::string& file() const { return file_; }
  // Every child path any clip poses, each once, relative to the animated object.
  const std::vector<std::string>& poseParts() const { return poseParts_; }

  // -1 for an unknown name.
  int FindParameter(std::string_view parameterName) const;
  int FindLayer(std::string_view layerName) const;

 private:
  // Built by the loader only, so that every index in it is known to be valid.
  friend class AnimatorControllerLoader;
  AnimatorController(std::string name, std::string file, std::vector<AnimatorParameter> parameters,
                     std::vector<AnimatorLayer> layers, std::vector<std::string> poseParts);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string name_;
  std::string file_;
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorLayer> layers_;
  std::vector<std::string> poseParts_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> parameterIndex_;
};

}  // namespace bl
