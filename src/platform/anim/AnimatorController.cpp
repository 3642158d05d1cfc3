/*
 * Answers questions about a loaded controller: finds states, layers and parameters by name, maps a
 * state's running time to clip time, and interpolates paths and poses there. Sampling expects a
 * time within the clip, so a state's time goes through ClipTime first. Load only reads the text;
 * Parse hands it to AnimatorControllerLoader, which builds the object.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/TextFile.h"

#include "platform/anim/AnimatorControllerLoader.h"

namespace bl {

glm::vec3 AnimationClip::PathPosition(double time) const {
  // Looks the same as a key at the origin; check path.empty() to tell them apart.
  if (path.empty()) return glm::vec3(0.f);
  if (time <= path.front().time) return path.front().position;
  for (size_t i = 1; i < path.size(); ++i) {
    const PathKey& a = path[i - 1];
    const PathKey& b = path[i];
    if (time > b.time) continue;
    // The earlier returns leave a.time < time <= b.time, so the divisor is above zero. With keys
    // at 1 and 3 seconds, time 2.5 gives 0.75.
    const float f = static_cast<float>((time - a.time) / (b.time - a.time));
    return a.position + (b.position - a.position) * f;
  }
  return path.back().position;
}

double AnimationClip::ClipTime(double stateTime) const {
  // For a length of 2, a state time of 5 gives 1 when looping and 2 when not. A looping clip at
  // exactly 4 gives 0, the start and not the end.
  return loop ? std::fmod(stateTime, length) : std::min(stateTime, length);
}

PoseKey PoseTrack::Sample(double time) const {
  // Relies on the track having at least one key; front() is not guarded.
  if (time <= keys.front().time) return keys.front();
  for (size_t i = 1; i < keys.size(); ++i) {
    const PoseKey& a = keys[i - 1];
    const PoseKey& b = keys[i];
    if (time > b.time) continue;
    const float f = static_cast<float>((time - a.time) / (b.time - a.time));
    // The result carries the time asked for, while the held ends return the key with its own time.
    return {time, a.position + (b.position - a.position) * f, glm::slerp(a.rotation, b.rotation, f)};
  }
  return keys.back();
}

std::string_view AnimatorParameterTypeName(AnimatorParameterType type) {
  switch (type) {
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}

std::string_view AnimatorConditionModeName(AnimatorConditionMode mode) {
  switch (mode) {
    case AnimatorConditionMode::True: return "true";
    case AnimatorConditionMode::False: return "false";
    case AnimatorConditionMode::Greater: return "greater";
    case AnimatorConditionMode::Less: return "less";
    case AnimatorConditionMode::Equals: return "equals";
    case AnimatorConditionMode::NotEquals: return "notEquals";
    case AnimatorConditionMode::Trigger: return "trigger";
  }
  return "?";
}

int AnimatorLayer::FindState(std::string_view stateName) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int>(i);
  return -1;
}

AnimatorController::AnimatorController(std::string name, std::string file, std::vector<AnimatorParameter> parameters,
                                       std::vector<AnimatorLayer> layers, std::vector<std::string> poseParts)
    : name_(std::move(name)),
      file_(std::move(file)),
      parameters_(std::move(parameters)),
      layers_(std::move(layers)),
      poseParts_(std::move(poseParts)) {
  // Reads the member, as the argument has been moved from. emplace keeps the first index if a name
  // comes twice.
  for (size_t i = 0; i < parameters_.size(); ++i) parameterIndex_.emplace(parameters_[i].name, static_cast<int>(i));
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& path, std::string& error) {
  auto text = ReadTextFile(path, error);
  if (!text) {
    // Replaces whatever ReadTextFile put in `error`.
    error = fmt::format("{}: cannot be read (no such file, or no permission).", path);
    return nullptr;
  }
  return Parse(*text, path, error);
}

std::shared_ptr<const AnimatorController> AnimatorController::Parse(std::string_view json, const std::string& fileName,
                                                                    std::string& error) {
  return AnimatorControllerLoader::Parse(json, fileName, error);
}

int AnimatorController::FindParameter(std::string_view parameterName) const {
  // The transparent Hash allows this lookup without building a std::string.
  auto it = parameterIndex_.find(parameterName);
  return it == parameterIndex_.end() ? -1 : it->second;
}

int AnimatorController::FindLayer(std::string_view layerName) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].name == layerName) return static_cast<int>(i);
  return -1;
}

}  // namespace bl
