// The Animator's parameters, layers and controller binding; the frame step is in
// AnimatorStep.cpp.
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/anim/AnimationLibrary.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"

namespace bl {

void Animator::Awake() { EnsureBound(); }  // a bad controller file shows at load, not at first use

void Animator::LateUpdate() { Advance(world().time().deltaTime); }

namespace {
std::string_view WithArticle(AnimatorParameterType type) {
  switch (type) {
    case AnimatorParameterType::Bool: return "a bool";
    case AnimatorParameterType::Float: return "a float";
    case AnimatorParameterType::Int: return "an int";
    case AnimatorParameterType::Trigger: return "a trigger";
  }
  return "?";
}
}  // namespace

std::string Animator::Describe() const {
  return runtime_ ? fmt::format("Animator on \"{}\" (controller \"{}\")", gameObject().path(), runtime_->name())
                  : fmt::format("Animator on \"{}\"", gameObject().path());
}

// Compares by kind and name only, so the same name misused through two different calls warns once.
// Bind empties the list.
bool Animator::FirstWarning(std::string_view kind, std::string_view name) {
  for (const Warned& w : warned_)
    if (w.kind == kind && w.name == name) return false;
  warned_.push_back({std::string(kind), std::string(name)});
  return true;
}

// The `controller` field may be set by a loader before Awake or by code at any time; the
// controller follows it the next time the animator is used.
void Animator::EnsureBound() {
  // Nearly every public call comes through here, so the usual case costs one string comparison.
  // bound_ tells "never bound" apart from "bound to an empty name".
  if (bound_ && controller == boundName_) return;
  // Recorded before the lookup, so a name that fails to load is not tried again on every call,
  // only once `controller` changes. Unlike SetController by name, a failure here drops the
  // controller that was playing.
  bound_ = true;
  boundName_ = controller;
  Bind(controller.empty() ? nullptr : AnimationLibrary::Of(world()).Get(controller));
}

void Animator::RestoreParts() {
  for (PosedPart& part : parts_)
    if (SceneObject* o = part.object.get()) {
      o->transform().SetLocalPosition(part.restPosition);
      o->transform().SetLocalRotation(part.restRotation);
    }
  parts_.clear();
}

// All or nothing: either parts_ ends up with one entry per path, at the same index as in
// poseParts(), or it is left empty. Bind must have called RestoreParts first, because the current
// local transforms are taken as the rest pose.
bool Animator::FindParts(const AnimatorController& next) {
  const std::vector<std::string>& paths = next.poseParts();
  parts_.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    Transform* t = gameObject().transform().Find(paths[i]);
    if (t) {
      PosedPart part;
      part.object.Reset(&t->gameObject());
      part.restPosition = part.position = t->localPosition();
      part.restRotation = part.rotation = t->localRotation();
      parts_.push_back(std::move(part));
      continue;
    }
    // Name the first clip that poses it, so the designer knows where to look.
    std::string_view clip;
    for (const AnimatorLayer& l : next.layers())
      for (const AnimatorState& s : l.states)
        for (const PoseTrack& track : s.clip.poses)
          if (clip.empty() && track.part == static_cast<int>(i)) clip = s.clip.name;
    // The key holds the file and the path but not the object, so many copies of one object with
    // the same missing part give one message, naming the first of them.
    AnimationLibrary::Of(world()).ReportOnce(
        fmt::format("{}: clip \"{}\" poses the part \"{}\", which is not a child of \"{}\"; the animator plays "
                    "nothing.", next.file(), clip, paths[i], gameObject().path()),
        fmt::format("{}|{}", next.file(), paths[i]));
    // Nothing has been posed since these entries were made, so they can be dropped without
    // restoring.
    parts_.clear();
    return false;
  }
  return true;
}

// Replaces everything that depends on the controller in one go. The new values and layers are
// built in locals first, because carrying parameters over still reads the old runtime_ and
// values_.
void Animator::Bind(std::shared_ptr<const AnimatorController> next) {
  // Must come before FindParts, which would otherwise record a half-played pose as the rest pose.
  RestoreParts();
  // One missing part rejects the whole controller. `controller` and boundName_ keep the name, so
  // EnsureBound does not try it again.
  if (next && !FindParts(*next)) next = nullptr;
  std::vector<ParameterValue> values;
  if (next) {
    values.reserve(next->parameters().size());
    for (const AnimatorParameter& p : next->parameters()) {
      ParameterValue v{p.defaultBool, p.defaultFloat, p.defaultInt};
      if (runtime_) {
        int old = runtime_->FindParameter(p.name);
        // Both name and type must match: an int at 3 stays 3 if the new controller has an int of
        // that name, but a float of that name starts at its own default.
        if (old >= 0 && runtime_->parameters()[old].type == p.type) v = values_[old];
      }
      values.push_back(v);
    }
  }
  std::vector<LayerPlayback> layers;
  if (next) {
    for (const AnimatorLayer& l : next->layers()) {
      LayerPlayback playback;
      playback.state = l.defaultState;
      playback.weight = l.defaultWeight;
      layers.push_back(playback);
    }
  }
  // From here values_ runs parallel to the controller's parameters and layers_ to its layers; the
  // other methods index them without further checks. Without a controller both are empty.
  runtime_ = std::move(next);
  values_ = std::move(values);
  layers_ = std::move(layers);
  warned_.clear();  // another controller, other names: each mistake is worth telling again
  // StepScope carries a copy of this count, by which a running step can tell that an event handler
  // swapped the controller.
  ++controllerEpoch_;
}

bool Animator::SetController(std::string_view name) {
  // Binds a pending change of the `controller` field first, so that its parameter values are the
  // ones carried over.
  EnsureBound();
  if (name.empty()) {
    SetController(std::shared_ptr<const AnimatorController>());
    return true;
  }
  auto next = AnimationLibrary::Of(world()).Get(name);  // the library tells why, once
  if (!next) {
    log::Warn("{} keeps its controller: \"{}\" cannot be loaded.", Describe(), name);
    return false;
  }
  controller = std::string(name);
  // Without this the next EnsureBound would see a changed name and bind again, restarting every
  // layer.
  boundName_ = controller;
  Bind(std::move(next));
  return true;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> replacement) {
  EnsureBound();
  controller = replacement ? replacement->name() : std::string();
  // Matching the two names also keeps EnsureBound from asking the library for this one, so a
  // controller the library has never heard of stays bound.
  boundName_ = controller;
  Bind(std::move(replacement));
}

const AnimatorController* Animator::runtimeController() {
  EnsureBound();
  return runtime_.get();
}

// The common gate of the setters and getters: it checks controller, name and type and warns on a
// mismatch. The pointer leads into values_ and is good only until the next Bind, so use it at once
// and do not store it.
Animator::ParameterValue* Animator::Parameter(std::string_view name, AnimatorParameterType type,
                                              std::string_view caller) {
  EnsureBound();
  if (!runtime_) {
    if (FirstWarning("parameter", name))
      log::Warn("{} has no controller; {}(\"{}\") does nothing.", Describe(), caller, name);
    return nullptr;
  }
  int index = runtime_->FindParameter(name);
  if (index < 0) {
    if (FirstWarning("parameter", name))
      log::Warn("{} has no parameter \"{}\"; {} does nothing.", Describe(), name, caller);
    return nullptr;
  }
  const AnimatorParameter& p = runtime_->parameters()[index];
  if (p.type != type) {
    if (FirstWarning("parameter", name))
      log::Warn("{}: \"{}\" is {} parameter, not {}; {} does nothing.", Describe(), name, WithArticle(p.type),
                WithArticle(type), caller);
    return nullptr;
  }
  return &values_[index];
}

void Animator::SetBool(std::string_view name, bool value) {
  // Triggers are bools that transitions consume, so a bool write sets or clears one, as the
  // common engines allow; game code can then drive either kind of controller.
  EnsureBound();
  // The type is looked up first because asking Parameter for a bool would warn on a trigger. An
  // unknown name goes on as a bool, and Parameter gives the warning.
  int index = runtime_ ? runtime_->FindParameter(name) : -1;
  auto type = index >= 0 && runtime_->parameters()[index].type == AnimatorParameterType::Trigger
                  ? AnimatorParameterType::Trigger
                  : AnimatorParameterType::Bool;
  if (auto* v = Parameter(name, type, "SetBool")) v->on = value;
}
void Animator::SetFloat(std::string_view name, float value) {
  if (auto* v = Parameter(name, AnimatorParameterType::Float, "SetFloat")) v->number = value;
}
void Animator::SetInteger(std::string_view name, int32_t value) {
  if (auto* v = Parameter(name, AnimatorParameterType::Int, "SetInteger")) v->whole = value;
}
void Animator::SetTrigger(std::string_view name) {
  if (auto* v = Parameter(name, AnimatorParameterType::Trigger, "SetTrigger")) v->on = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (auto* v = Parameter(name, AnimatorParameterType::Trigger, "ResetTrigger")) v->on = false;
}
bool Animator::GetBool(std::string_view name) {
  // The leniency of SetBool does not extend here: reading a trigger this way warns and returns
  // false. Use GetTrigger.
  auto* v = Parameter(name, AnimatorParameterType::Bool, "GetBool");
  return v && v->on;
}
float Animator::GetFloat(std::string_view name) {
  auto* v = Parameter(name, AnimatorParameterType::Float, "GetFloat");
  return v ? v->number : 0.f;
}
int32_t Animator::GetInteger(std::string_view name) {
  auto* v = Parameter(name, AnimatorParameterType::Int, "GetInteger");
  return v ? v->whole : 0;
}
bool Animator::GetTrigger(std::string_view name) {
  auto* v = Parameter(name, AnimatorParameterType::Trigger, "GetTrigger");
  return v && v->on;
}

// The gate for calls that take a layer index, as Parameter is for names. A non-null result means
// that both runtime_->layers()[layer] and layers_[layer] exist.
const AnimatorLayer* Animator::Layer(int layer, std::string_view caller) {
  EnsureBound();
  if (runtime_ && layer >= 0 && static_cast<size_t>(layer) < layers_.size()) return &runtime_->layers()[layer];
  if (!runtime_) {
    if (FirstWarning("controller", "")) log::Warn("{} has no controller; {} does nothing.", Describe(), caller);
    return nullptr;
  }
  if (FirstWarning("layer", std::to_string(layer)))
    log::Warn("{} has no layer {} (it has {} {}); {} does nothing.", Describe(), layer, layers_.size(),
              layers_.size() == 1 ? "layer" : "layers", caller);
  return nullptr;
}

int Animator::layerCount() {
  EnsureBound();
  return static_cast<int>(layers_.size());
}

int Animator::GetLayerIndex(std::string_view layerName) {
  EnsureBound();
  return runtime_ ? runtime_->FindLayer(layerName) : -1;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (!Layer(layer, "SetLayerWeight")) return;
  if (layer == 0) {
    // Setting layer 0 to 1 asks for what it already has, so it passes without a warning.
    if (weight != 1.f)
      if (FirstWarning("weight", "0"))
        log::Warn("{}: layer 0 always plays at weight 1; SetLayerWeight(0, {}) does nothing.", Describe(), weight);
    return;
  }
  // std::clamp would let a NaN through, since its comparisons are all false, and the NaN would
  // then spread into the blended poses. Otherwise 1.5 becomes 1 and -0.2 becomes 0.
  layers_[layer].weight = std::isnan(weight) ? 0.f : std::clamp(weight, 0.f, 1.f);
}

float Animator::GetLayerWeight(int layer) { return Layer(layer, "GetLayerWeight") ? layers_[layer].weight : 0.f; }

AnimatorStateInfo Animator::GetCurrentState(int layer) {
  const AnimatorLayer* l = Layer(layer, "GetCurrentState");
  if (!l) return {};
  const LayerPlayback& p = layers_[layer];
  const AnimatorState& s = l->states[p.state];
  AnimatorStateInfo info;
  info.name = s.name;
  info.clip = s.clip.name;
  info.length = static_cast<float>(s.clip.length);
  // The time is not wrapped: 5 seconds into a clip of 2 seconds gives 2.5, two loops and a half.
  info.normalizedTime = static_cast<float>(p.time / s.clip.length);
  info.loop = s.clip.loop;
  // The animator's own `speed` is not included. A state speed of 2 with its parameter at 0.5 gives
  // 1.
  info.speed = s.speed * (s.speedParameter >= 0 ? values_[s.speedParameter].number : 1.f);
  return info;
}

bool Animator::IsInTransition(int layer) { return Layer(layer, "IsInTransition") && layers_[layer].fadeFrom >= 0; }

AnimatorTransitionInfo Animator::GetTransitionInfo(int layer) {
  const AnimatorLayer* l = Layer(layer, "GetTransitionInfo");
  if (!l || layers_[layer].fadeFrom < 0) return {};
  const LayerPlayback& p = layers_[layer];
  // `state` is already the target while the fade runs, so it is the "to" name. With 0.1 of 0.4
  // seconds elapsed the progress is 0.25.
  return {l->states[p.fadeFrom].name, l->states[p.state].name, p.fadeDuration,
          std::clamp(p.fadeElapsed / p.fadeDuration, 0.f, 1.f)};
}

bool Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  EnsureBound();
  int state = -1;
  // Without a controller, -1 goes to the Layer branch instead, which warns and returns false.
  if (layer == -1 && runtime_) {
    for (size_t i = 0; i < layers_.size() && state < 0; ++i)
      if ((state = runtime_->layers()[i].FindState(stateName)) >= 0) layer = static_cast<int>(i);
  } else if (const AnimatorLayer* l = Layer(layer, "Play")) {
    state = l->FindState(stateName);
  } else {
    return false;
  }
  if (state < 0) {
    if (FirstWarning("state", stateName))
      log::Warn("{} has no state \"{}\"{}; Play does nothing.", Describe(), stateName,
                layer == -1 ? std::string(" in any layer") : fmt::format(" in layer {}", layer));
    return false;
  }
  LayerPlayback& p = layers_[layer];
  p.state = state;
  // A negative or NaN start becomes 0, as std::max returns its first argument when the comparison
  // fails. 0.5 in a clip of 3 seconds starts at 1.5 seconds; values above 1 are kept and count as
  // loops already played.
  p.time = std::max(0.0, static_cast<double>(normalizedTime)) * runtime_->layers()[layer].states[state].clip.length;
  // Marks the entry time as not yet played, so an event lying exactly on it still counts.
  p.entered = true;
  // Ends any crossfade, which would otherwise go on blending from the state left earlier.
  p.fadeFrom = -1;
  // Counts even when the state is the one already playing, a restart that the state index alone
  // would not show.
  ++p.playEpoch;
  return true;
}

}  // namespace bl
