// The Animator's frame: time, clip events, transitions (the order is described in Animator.h).
#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "platform/anim/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace bl {
namespace {

// Clip time within a microsecond of a frame's end counts as reached, so that float frame times
// add up as expected (three frames of 0.1 s reach an event at 0.3 s).
constexpr double kReach = 1e-6;
// A frame spanning more loops than this is a hitch, not animation: earlier loops are skipped.
constexpr double kMaxLoopsPerFrame = 64;

// The time one frame covers: (from, to], or [from, to] on the state's first frame so that
// what sits exactly at the entry time plays too. Consecutive frames never share an instant.
struct Window {
  double lo;
  double hi;
  bool inclusive;
  bool Contains(double t) const { return (inclusive ? t >= lo : t > lo) && t <= hi; }
};

Window MakeWindow(double from, double to, bool entered, double reach) {
  return {entered ? from - reach : from + reach, to + reach, entered};
}

// Whether `at` (or, when it repeats, at + 1, at + 2, ...) falls in the window.
bool Reaches(double at, bool repeats, const Window& w) {
  if (!repeats) return w.Contains(at);
  double t = at + std::max(0.0, std::ceil(w.lo - at));
  if (!w.Contains(t)) t += 1.0;  // exactly on an open lower end
  return w.Contains(t);
}

std::string ArgumentText(const std::optional<Value>& argument) {
  return argument ? fmt::format("one {} argument", ValueTypeName(TypeOf(*argument))) : std::string("no argument");
}

}  // namespace

void Animator::Advance(float deltaTime) {
  EnsureBound();
  if (!runtime_) return;
  const double dt = static_cast<double>(deltaTime) * std::max(speed, 0.f);
  if (!(dt > 0.0)) return;  // paused: nothing moves and set triggers wait
  const StepScope scope{controllerEpoch_, isActiveAndEnabled(), destroyed()};
  for (size_t i = 0; i < layers_.size(); ++i)
    if (StepLayer(i, dt, scope) == StepResult::Stop) return;
  FollowPaths();
  ApplyPoses();
}

void Animator::FollowPaths() {
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimationClip& clip = runtime_->layers()[i].states[layers_[i].state].clip;
    if (clip.path.empty()) continue;
    gameObject().transform().SetLocalPosition(clip.PathPosition(clip.ClipTime(layers_[i].time)));
  }
}

namespace {
constexpr uint8_t kFromPose = 1;
constexpr uint8_t kToPose = 2;

// Most blends are all or nothing (a layer at full weight, no crossfade running): those skip
// the slerp, which is most of the cost of posing.
glm::vec3 Blend(glm::vec3 a, glm::vec3 b, float t) { return t <= 0.f ? a : t >= 1.f ? b : glm::mix(a, b, t); }
glm::quat Blend(glm::quat a, glm::quat b, float t) { return t <= 0.f ? a : t >= 1.f ? b : glm::slerp(a, b, t); }
}  // namespace

void Animator::ApplyPoses() {
  if (parts_.empty()) return;
  for (PosedPart& part : parts_) {
    part.position = part.restPosition;
    part.rotation = part.restRotation;
  }
  for (size_t i = 0; i < layers_.size(); ++i) {
    const LayerPlayback& p = layers_[i];
    const float weight = i == 0 ? 1.f : p.weight;
    if (!(weight > 0.f)) continue;
    const AnimatorLayer& layer = runtime_->layers()[i];
    const AnimationClip& clip = layer.states[p.state].clip;
    const AnimationClip* from = p.fadeFrom >= 0 ? &layer.states[p.fadeFrom].clip : nullptr;
    if (clip.poses.empty() && (!from || from->poses.empty())) continue;
    // What a state does not key stays as the layers below have it, on either side of a fade.
    if (from) {
      const double at = from->ClipTime(p.fadeFromTime);
      for (const PoseTrack& track : from->poses) {
        PosedPart& part = parts_[track.part];
        const PoseKey key = track.Sample(at);
        part.layerPosition = track.hasPosition ? key.position : part.position;
        part.layerRotation = track.hasRotation ? key.rotation : part.rotation;
        part.layerMarks = kFromPose;
      }
    }
    const float fade = from ? std::clamp(p.fadeElapsed / p.fadeDuration, 0.f, 1.f) : 1.f;
    const double at = clip.ClipTime(p.time);
    for (const PoseTrack& track : clip.poses) {
      PosedPart& part = parts_[track.part];
      const PoseKey key = track.Sample(at);
      const bool faded = part.layerMarks & kFromPose;
      const glm::vec3 fromPosition = faded ? part.layerPosition : part.position;
      const glm::quat fromRotation = faded ? part.layerRotation : part.rotation;
      part.layerPosition = Blend(fromPosition, track.hasPosition ? key.position : part.position, fade);
      part.layerRotation = Blend(fromRotation, track.hasRotation ? key.rotation : part.rotation, fade);
      part.layerMarks |= kToPose;
    }
    for (PosedPart& part : parts_) {
      if (!part.layerMarks) continue;
      if (!(part.layerMarks & kToPose)) {  // posed only by the state faded out of
        part.layerPosition = Blend(part.layerPosition, part.position, fade);
        part.layerRotation = Blend(part.layerRotation, part.rotation, fade);
      }
      part.position = Blend(part.position, part.layerPosition, weight);
      part.rotation = Blend(part.rotation, part.layerRotation, weight);
      part.layerMarks = 0;
    }
  }
  Transform& self = gameObject().transform();
  for (const PosedPart& part : parts_) {
    SceneObject* o = part.object.get();
    // A part taken off the body (a dropped gun) is no longer ours to pose.
    if (!o || !o->transform().IsChildOf(self)) continue;
    Transform& t = o->transform();
    if (t.localPosition() != part.position) t.SetLocalPosition(part.position);
    if (t.localRotation() != part.rotation) t.SetLocalRotation(part.rotation);
  }
}

Animator::StepResult Animator::StepLayer(size_t index, double dt, const StepScope& scope) {
  const AnimatorLayer& layer = runtime_->layers()[index];
  LayerPlayback& p = layers_[index];
  const AnimatorState& state = layer.states[p.state];
  double stateSpeed = state.speed;
  if (state.speedParameter >= 0) stateSpeed *= std::max(0.f, values_[state.speedParameter].number);
  const double from = p.time;
  const double to = from + dt * stateSpeed;
  const bool entered = p.entered;
  p.time = to;
  p.entered = false;

  if (StepResult r = FireEvents(index, state.clip, from, to, entered, scope); r != StepResult::Continue) return r;

  if (p.fadeFrom >= 0) {
    p.fadeElapsed = static_cast<float>(p.fadeElapsed + dt);
    if (p.fadeElapsed + kReach >= p.fadeDuration) p.fadeFrom = -1;
  }
  // A running crossfade lets only any-state transitions cut in (reload, hit, death): the new
  // state's own transitions wait for it to end, so a blend cannot bounce straight back.
  const bool fading = p.fadeFrom >= 0;

  const double length = state.clip.length;
  const Window w = MakeWindow(from / length, to / length, entered, kReach / length);
  auto passes = [&](const AnimatorTransition& t) {
    // An exit time below 1 comes round on every loop; from 1 on it is one moment.
    if (t.hasExitTime && !Reaches(t.exitTime, t.exitTime < 1.0, w)) return false;
    return std::all_of(t.conditions.begin(), t.conditions.end(), [&](const AnimatorCondition& c) { return Holds(c); });
  };
  for (const AnimatorTransition& t : layer.anyStateTransitions) {
    if (t.target == p.state && !t.canTransitionToSelf) continue;
    if (passes(t)) {
      Take(index, t);
      return StepResult::Continue;
    }
  }
  if (fading) return StepResult::Continue;
  for (const AnimatorTransition& t : state.transitions)
    if (passes(t)) {
      Take(index, t);
      return StepResult::Continue;
    }
  return StepResult::Continue;
}

Animator::StepResult Animator::FireEvents(size_t index, const AnimationClip& clip, double from, double to,
                                          bool entered, const StepScope& scope) {
  if (clip.events.empty()) return StepResult::Continue;
  const Window w = MakeWindow(from, to, entered, kReach);
  const double length = clip.length;
  double firstLoop = 0.0;
  double lastLoop = 0.0;
  if (clip.loop) {
    // One loop back: an event on the loop point belongs to the loop before.
    firstLoop = std::max(0.0, std::floor(w.lo / length) - 1.0);
    lastLoop = std::floor(w.hi / length);
    firstLoop = std::max(firstLoop, lastLoop - kMaxLoopsPerFrame);
  }
  const uint32_t playEpoch = layers_[index].playEpoch;
  std::shared_ptr<const AnimatorController> keep;  // a handler may swap the controller we read from
  for (double loop = firstLoop; loop <= lastLoop; ++loop) {
    for (const ClipEvent& e : clip.events) {
      const double t = loop * length + e.time;
      if (t > w.hi) return StepResult::Continue;
      if (!w.Contains(t)) continue;
      if (!keep) keep = runtime_;
      std::span<const Value> args;
      if (e.argument) args = std::span<const Value>(&*e.argument, 1);
      CallResult refusal = CallResult::Ok;
      int ran = gameObject().SendMethod(e.method, args, static_cast<MethodKinds>(MethodKind::AnimationEvent), &refusal);
      if (ran == 0 && FirstWarning("event", e.method)) {
        if (refusal == CallResult::WrongArguments)
          log::Warn("{}: no component takes the animation event \"{}\" of clip \"{}\" with {}.", Describe(), e.method,
                    clip.name, ArgumentText(e.argument));
        else
          log::Warn("{}: no component has an animation-event method \"{}\" for clip \"{}\".", Describe(), e.method,
                    clip.name);
      }
      if (controllerEpoch_ != scope.controllerEpoch || (scope.live && !isActiveAndEnabled()) ||
          (!scope.destroyed && destroyed()))
        return StepResult::Stop;
      if (layers_[index].playEpoch != playEpoch) return StepResult::LayerRestarted;
    }
  }
  return StepResult::Continue;
}

bool Animator::Holds(const AnimatorCondition& c) const {
  const ParameterValue& v = values_[c.parameter];
  const bool isInt = runtime_->parameters()[c.parameter].type == AnimatorParameterType::Int;
  switch (c.mode) {
    case AnimatorConditionMode::True:
    case AnimatorConditionMode::Trigger: return v.on;
    case AnimatorConditionMode::False: return !v.on;
    case AnimatorConditionMode::Greater: return isInt ? v.whole > c.intThreshold : v.number > c.threshold;
    case AnimatorConditionMode::Less: return isInt ? v.whole < c.intThreshold : v.number < c.threshold;
    case AnimatorConditionMode::Equals: return v.whole == c.intThreshold;
    case AnimatorConditionMode::NotEquals: return v.whole != c.intThreshold;
  }
  return false;
}

void Animator::Take(size_t index, const AnimatorTransition& t) {
  for (const AnimatorCondition& c : t.conditions)
    if (c.mode == AnimatorConditionMode::Trigger) values_[c.parameter].on = false;
  const AnimatorLayer& layer = runtime_->layers()[index];
  LayerPlayback& p = layers_[index];
  if (log::GetLevel() <= log::Level::Debug)
    log::Debug("{} layer \"{}\": {} -> {}", Describe(), layer.name, layer.states[p.state].name,
               layer.states[t.target].name);
  p.fadeFrom = t.duration > 0.f ? p.state : -1;
  p.fadeFromTime = p.time;
  p.fadeDuration = t.duration;
  p.fadeElapsed = 0.f;
  p.state = t.target;
  p.time = 0.0;
  p.entered = true;
}

}  // namespace bl
