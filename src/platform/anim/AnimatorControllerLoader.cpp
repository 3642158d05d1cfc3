/*
 * Reads controller JSON in two stages: Parse turns text into a document, then a Builder walks it
 * from the top object down to layers, states, clips, transitions and conditions. Objects are
 * wrapped in Fields, which refuses unknown keys and hands out checked values. A failed check goes
 * through Fail, whose exception unwinds to Parse and becomes the error text. Names that refer to
 * something else are turned into list indexes on the way, so the order matters: parameters are
 * read before layers, and a layer's state names before its transitions. Part paths are gathered
 * from the clips of all layers into one shared list.
 */
#include "platform/anim/AnimatorControllerLoader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/MathUtil.h"

namespace bl {
namespace {

using Json = nlohmann::json;

// Thrown inside the loader only; Parse turns it into the one error sentence.
struct BadValue {
  // Holds the value's path and the broken rule; Parse puts the file name in front.
  std::string message;
};

// The root has an empty path, so a top-level field reads "layers" and not ".layers".
std::string Join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}
std::string At(const std::string& path, size_t i) { return fmt::format("{}[{}]", path, i); }

// Says what was found instead of the expected value: containers by kind only, since their text
// could be huge, and scalars as JSON text.
std::string Describe(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: {
      std::string s = j.dump();
      // Counted on the dumped text, quotes and escapes included: 36 bytes plus the four of the
      // ending make 40, so a cut string is no longer than the longest uncut one.
      return s.size() > 40 ? s.substr(0, 36) + "...\"" : s;
    }
    default: return j.dump();
  }
}

std::string Quoted(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += fmt::format("{}\"{}\"", i ? ", " : "", names[i]);
  return out;
}

// The rule is the rest of a sentence whose subject is the path, as in "layers[0].name is missing;
// ...". Because it does not return, callers may use a value right after the check, and
// ParameterIndex can end without a return.
[[noreturn]] void Fail(const std::string& path, const std::string& rule) {
  throw BadValue{fmt::format("{} {}", path.empty() ? std::string("the file") : path, rule)};
}

// One JSON object of the file with the fields it may have.
class Fields {
 public:
  // Checks the whole key set at once, so a misspelt field is reported before any value is read.
  // Keeps a reference to the JSON, which must outlive this object.
  Fields(const Json& j, std::string path, std::string_view what, std::initializer_list<std::string_view> known)
      : j_(j), path_(std::move(path)) {
    // Must come before the loop: items() also walks a list, giving its indexes as keys, and the
    // message would then complain about a field "0".
    if (!j.is_object()) Fail(path_, fmt::format("must be an object (a {}), not {}.", what, Describe(j)));
    for (const auto& [key, value] : j.items()) {
      if (std::find(known.begin(), known.end(), key) != known.end()) continue;
      std::vector<std::string> names(known.begin(), known.end());
      Fail(Path(key), fmt::format("is not a field of a {}; its fields are {}.", what, Quoted(names)));
    }
  }

  const std::string& path() const { return path_; }
  std::string Path(std::string_view key) const { return Join(path_, key); }
  bool Has(std::string_view key) const { return j_.contains(key); }
  // Null means the key is absent. An explicit JSON null counts as present, so "loop": null fails
  // the type check instead of taking the fallback.
  const Json* Find(std::string_view key) const {
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  // Proves presence only; the type is still the caller's to check. Calling it first is what lets
  // callers dereference the optional from Number or Whole.
  const Json& Need(std::string_view key, std::string_view expected) const {
    const Json* v = Find(key);
    if (!v) Fail(Path(key), fmt::format("is missing; it must be {}.", expected));
    return *v;
  }

  std::string Name(std::string_view key) const {
    const Json& v = Need(key, "a name");
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
      Fail(Path(key), fmt::format("must be a name (non-empty text), not {}.", Describe(v)));
    return v.get<std::string>();
  }
  // Empty means absent; a value of the wrong kind throws instead of coming back empty.
  std::optional<double> Number(std::string_view key) const {
    const Json* v = Find(key);
    if (!v) return std::nullopt;
    if (!v->is_number()) Fail(Path(key), fmt::format("must be a number, not {}.", Describe(*v)));
    double d = v->get<double>();
    // Most callers narrow the result to float. 1e39 is a fine double but lies above the largest
    // float, about 3.4e38, so it is refused here.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
      Fail(Path(key), fmt::format("must be a number a float can hold, not {}.", Describe(*v)));
    return d;
  }
  double NumberAtLeast(std::string_view key, double min, double fallback, bool required = false) const {
    if (required) Need(key, fmt::format("a number of at least {}", min));
    double d = Number(key).value_or(fallback);
    // The fallback must not be below min: this message dereferences Find(key), which is null for
    // an absent field.
    if (d < min) Fail(Path(key), fmt::format("must be a number of at least {}, not {}.", min, Describe(*Find(key))));
    return d;
  }
  std::optional<int32_t> Whole(std::string_view key) const {
    const Json* v = Find(key);
    if (!v) return std::nullopt;
    // The unsigned case is compared as uint64_t, because 18446744073709551615 read as int64_t
    // would be -1 and pass. A number written 3.0 is stored as floating point and refused, even
    // though its value is whole.
    bool fits = v->is_number_integer() &&
                (v->is_number_unsigned() ? v->get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                         : v->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                               v->get<int64_t>() <= std::numeric_limits<int32_t>::max());
    if (!fits) Fail(Path(key), fmt::format("must be a whole number (32-bit), not {}.", Describe(*v)));
    return static_cast<int32_t>(v->get<int64_t>());
  }
  // Numbers are not converted, so 0 and 1 are errors here.
  bool Bool(std::string_view key, bool fallback) const {
    const Json* v = Find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) Fail(Path(key), fmt::format("must be true or false, not {}.", Describe(*v)));
    return v->get<bool>();
  }
  // A list of `item`s, empty when the field is absent and not required.
  const Json& List(std::string_view key, std::string_view item, bool required) const {
    // Static, because the function returns a reference that must stay valid after the call.
    static const Json kEmpty = Json::array();
    const Json* v = required ? &Need(key, fmt::format("a list of {}s", item)) : Find(key);
    if (!v) return kEmpty;
    if (!v->is_array()) Fail(Path(key), fmt::format("must be a list of {}s, not {}.", item, Describe(*v)));
    // An empty list is an error only for required fields; for optional ones it means the same as
    // leaving the field out.
    if (required && v->empty()) Fail(Path(key), fmt::format("must list at least one {}.", item));
    return *v;
  }

 private:
  const Json& j_;
  std::string path_;
};

struct ModeName {
  AnimatorConditionMode mode;
  std::string_view name;
};
// The spellings accepted in files, matched exactly and with case. Condition also checks the mode
// against ModesFor, so a new mode needs an entry in both places.
constexpr ModeName kModes[] = {
    {AnimatorConditionMode::True, "true"},         {AnimatorConditionMode::False, "false"},
    {AnimatorConditionMode::Greater, "greater"},   {AnimatorConditionMode::Less, "less"},
    {AnimatorConditionMode::Equals, "equals"},     {AnimatorConditionMode::NotEquals, "notEquals"},
    {AnimatorConditionMode::Trigger, "trigger"},
};

// The modes that make sense for a parameter type, in the order error messages list them. A trigger
// takes its own mode and not "true", since taking a transition resets it.
std::vector<AnimatorConditionMode> ModesFor(AnimatorParameterType type) {
  using M = AnimatorConditionMode;
  switch (type) {
    case AnimatorParameterType::Bool: return {M::True, M::False};
    case AnimatorParameterType::Float: return {M::Greater, M::Less};
    case AnimatorParameterType::Int: return {M::Equals, M::NotEquals, M::Greater, M::Less};
    case AnimatorParameterType::Trigger: return {M::Trigger};
  }
  return {};
}

// The layers hold indexes into the other two lists, so the three belong together and none may be
// reordered on its own.
struct Parts {
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  std::vector<std::string> poseParts;
};

// Good for one document: Build moves the collected lists out of the members at the end.
class Builder {
 public:
  Parts Build(const Json& doc) {
    Fields top(doc, "", "controller", {"parameters", "layers"});
    // Read first whatever the order in the file, because conditions and speed parameters in the
    // layers are looked up in parameters_.
    const Json& params = top.List("parameters", "parameter", false);
    for (size_t i = 0; i < params.size(); ++i) parameters_.push_back(Parameter(params[i], At("parameters", i)));
    const Json& layers = top.List("layers", "layer", true);
    std::vector<AnimatorLayer> out;
    for (size_t i = 0; i < layers.size(); ++i) {
      out.push_back(Layer(layers[i], At("layers", i), i));
      // Looks only at earlier layers, so the later of two equal names is blamed: with "Base",
      // "Arms", "Base" the error is at layers[2].name and points to layers[0].
      for (size_t k = 0; k < i; ++k)
        if (out[k].name == out[i].name)
          Fail(Join(At("layers", i), "name"),
               fmt::format("repeats the layer name \"{}\" of layers[{}]; layer names must be unique.", out[i].name, k));
    }
    return {std::move(parameters_), std::move(out), std::move(parts_)};
  }

 private:
  // The new parameter joins parameters_ only after this returns, so the duplicate search below
  // cannot meet the parameter itself.
  AnimatorParameter Parameter(const Json& j, const std::string& path) {
    Fields f(j, path, "parameter", {"name", "type", "default"});
    AnimatorParameter p;
    p.name = f.Name("name");
    for (size_t k = 0; k < parameters_.size(); ++k)
      if (parameters_[k].name == p.name)
        Fail(f.Path("name"), fmt::format("repeats the parameter name \"{}\" of parameters[{}]; parameter names must "
                                         "be unique.", p.name, k));
    const Json& type = f.Need("type", "\"bool\", \"float\", \"int\" or \"trigger\"");
    const std::string typeName = type.is_string() ? type.get<std::string>() : std::string();
    if (typeName == "bool") p.type = AnimatorParameterType::Bool;
    else if (typeName == "float") p.type = AnimatorParameterType::Float;
    else if (typeName == "int") p.type = AnimatorParameterType::Int;
    else if (typeName == "trigger") p.type = AnimatorParameterType::Trigger;
    else Fail(f.Path("type"), fmt::format("must be \"bool\", \"float\", \"int\" or \"trigger\", not {}.", Describe(type)));

    // The type decides how the default is read: 1.5 is accepted for a float but refused for an
    // int. A missing default gives false or 0.
    switch (p.type) {
      case AnimatorParameterType::Bool: p.defaultBool = f.Bool("default", false); break;
      case AnimatorParameterType::Float: p.defaultFloat = static_cast<float>(f.Number("default").value_or(0.0)); break;
      case AnimatorParameterType::Int: p.defaultInt = f.Whole("default").value_or(0); break;
      case AnimatorParameterType::Trigger:
        // Refused whatever its value, even false.
        if (f.Has("default")) Fail(f.Path("default"), "is not allowed: a trigger has no default, it starts unset.");
        break;
    }
    return p;
  }

  AnimatorLayer Layer(const Json& j, const std::string& path, size_t index) {
    Fields f(j, path, "layer", {"name", "weight", "defaultState", "states", "anyStateTransitions"});
    AnimatorLayer layer;
    layer.name = f.Name("name");
    if (f.Has("weight")) {
      double w = *f.Number("weight");
      // Both ends are allowed.
      if (w < 0.0 || w > 1.0) Fail(f.Path("weight"), fmt::format("must be a number from 0 to 1, not {}.", w));
      // Animator::ApplyPoses uses weight 1 for layer 0 without looking at the stored value, so
      // another number here would have no effect.
      if (index == 0 && w != 1.0)
        Fail(f.Path("weight"), fmt::format("must be 1, not {}: the first layer always plays at full weight.", w));
      layer.defaultWeight = static_cast<float>(w);
    }

    // Names first, so that transitions may point at states declared after them.
    const Json& states = f.List("states", "state", true);
    std::vector<std::string> names;
    for (size_t i = 0; i < states.size(); ++i) {
      // This first pass already rejects unknown fields, so its field list has to match the one in
      // State; a field added only there would fail here.
      Fields s(states[i], At(f.Path("states"), i), "state",
               {"name", "clip", "speed", "speedParameter", "transitions"});
      std::string name = s.Name("name");
      if (auto it = std::find(names.begin(), names.end(), name); it != names.end())
        Fail(s.Path("name"), fmt::format("repeats the state name \"{}\" of states[{}]; state names must be unique "
                                         "within a layer.", name, it - names.begin()));
      names.push_back(std::move(name));
    }
    // StateIndex reads the local list through this pointer, so it must be set before the first
    // lookup below and is cleared before the list goes away.
    stateNames_ = &names;
    layerName_ = layer.name;

    const Json& def = f.Need("defaultState", fmt::format("the name of one of the layer's states ({})", Quoted(names)));
    layer.defaultState = StateIndex(def, f.Path("defaultState"));

    // Goes through the states in the same order as the name pass, which makes a position in names
    // also the position in layer.states.
    for (size_t i = 0; i < states.size(); ++i) layer.states.push_back(State(states[i], At(f.Path("states"), i)));
    const Json& any = f.List("anyStateTransitions", "transition", false);
    for (size_t i = 0; i < any.size(); ++i)
      layer.anyStateTransitions.push_back(Transition(any[i], At(f.Path("anyStateTransitions"), i), true));
    stateNames_ = nullptr;
    return layer;
  }

  // Works only while Layer has stateNames_ set. With the states "Idle" and "Run", the text "Run"
  // gives 1.
  int StateIndex(const Json& v, const std::string& path) const {
    const std::vector<std::string>& names = *stateNames_;
    if (!v.is_string()) Fail(path, fmt::format("must be the name of a state of layer \"{}\", not {}.", layerName_, Describe(v)));
    auto it = std::find(names.begin(), names.end(), v.get_ref<const std::string&>());
    if (it == names.end())
      Fail(path, fmt::format("names {}, which is not a state of layer \"{}\"; its states are {}.", Describe(v),
                             layerName_, Quoted(names)));
    return static_cast<int>(it - names.begin());
  }

  // Gives the position in parameters_, which has to be complete by now. The list of names is built
  // only once the search has failed.
  int ParameterIndex(const Json& v, const std::string& path) const {
    if (!v.is_string()) Fail(path, fmt::format("must be the name of a parameter, not {}.", Describe(v)));
    for (size_t i = 0; i < parameters_.size(); ++i)
      if (parameters_[i].name == v.get_ref<const std::string&>()) return static_cast<int>(i);
    std::vector<std::string> names;
    for (const auto& p : parameters_) names.push_back(p.name);
    Fail(path, fmt::format("names {}, which is not a parameter of this controller; its parameters are {}.",
                           Describe(v), names.empty() ? std::string("none") : Quoted(names)));
  }

  AnimatorState State(const Json& j, const std::string& path) {
    Fields f(j, path, "state", {"name", "clip", "speed", "speedParameter", "transitions"});
    AnimatorState s;
    s.name = f.Name("name");
    s.clip = Clip(f.Need("clip", "a clip object with a name and a length"), f.Path("clip"));
    // The frame step multiplies the frame time by this, so 0 holds the state still, a missing
    // value plays at normal pace, and a negative one is refused.
    s.speed = static_cast<float>(f.NumberAtLeast("speed", 0.0, 1.0));
    if (const Json* p = f.Find("speedParameter")) {
      s.speedParameter = ParameterIndex(*p, f.Path("speedParameter"));
      const AnimatorParameter& param = parameters_[s.speedParameter];
      // StepLayer multiplies the speed by the parameter's float value, which is why the other
      // types are refused.
      if (param.type != AnimatorParameterType::Float)
        Fail(f.Path("speedParameter"), fmt::format("names the {} parameter \"{}\"; a speed multiplier must be a float "
                                                   "parameter.", AnimatorParameterTypeName(param.type), param.name));
    }
    const Json& list = f.List("transitions", "transition", false);
    for (size_t i = 0; i < list.size(); ++i) s.transitions.push_back(Transition(list[i], At(f.Path("transitions"), i), false));
    return s;
  }

  // The length is read before events, path and poses, because all their times are checked against
  // it.
  AnimationClip Clip(const Json& j, const std::string& path) {
    Fields f(j, path, "clip", {"name", "length", "loop", "events", "path", "poses"});
    AnimationClip c;
    c.name = f.Name("name");
    f.Need("length", "the clip's length in seconds, a number greater than 0");
    c.length = *f.Number("length");
    // Zero is refused too: the frame step divides by the length to get loops and exit times.
    if (c.length <= 0.0)
      Fail(f.Path("length"), fmt::format("must be the clip's length in seconds, a number greater than 0, not {}.",
                                         Describe(*f.Find("length"))));
    c.loop = f.Bool("loop", false);
    const Json& events = f.List("events", "event", false);
    for (size_t i = 0; i < events.size(); ++i) c.events.push_back(Event(events[i], At(f.Path("events"), i), c.length));
    // FireEvents stops at the first event past the frame's end, so times must ascend. The stable
    // sort keeps file order for equal times: a at 0.5, b at 0.2, c at 0.5 becomes b, a, c.
    std::stable_sort(c.events.begin(), c.events.end(), [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    const Json& keys = f.List("path", "path key", false);
    for (size_t i = 0; i < keys.size(); ++i) {
      c.path.push_back(Key(keys[i], At(f.Path("path"), i), c.length));
      // Unlike events, path keys are not sorted but must be written in order, and equal times are
      // refused: 0, 0.5, 0.5 fails at the third key.
      if (i > 0 && c.path[i].time <= c.path[i - 1].time)
        Fail(At(f.Path("path"), i) + ".time",
             fmt::format("must come after the time of the key before it ({}), not {}.", c.path[i - 1].time,
                         c.path[i].time));
    }
    const Json& poses = f.List("poses", "pose", false);
    for (size_t i = 0; i < poses.size(); ++i) {
      c.poses.push_back(Track(poses[i], At(f.Path("poses"), i), c.length));
      // Equal paths have equal indexes from PartIndex, so comparing numbers is enough.
      for (size_t k = 0; k < i; ++k)
        if (c.poses[k].part == c.poses[i].part)
          Fail(Join(At(f.Path("poses"), i), "part"),
               fmt::format("repeats the part \"{}\" of poses[{}]; a clip poses each part once.",
                           parts_[c.poses[i].part], k));
    }
    return c;
  }

  PathKey Key(const Json& j, const std::string& path, double length) {
    Fields f(j, path, "path key", {"time", "position"});
    PathKey k;
    k.time = KeyTime(f, length);
    // Needed before Vector, which dereferences the field without checking that it is there.
    f.Need("position", "a local position, three numbers");
    k.position = Vector(f, "position", "a local position");
    return k;
  }

  // Both ends count: in a clip of 1.2 seconds, 1.2 is accepted and 1.3 is not.
  static double KeyTime(const Fields& f, double length) {
    f.Need("time", fmt::format("a time in seconds from 0 to the clip's length ({})", length));
    double time = *f.Number("time");
    if (time < 0.0 || time > length)
      Fail(f.Path("time"), fmt::format("must be a time in seconds from 0 to the clip's length ({}), not {}.", length,
                                       Describe(*f.Find("time"))));
    return time;
  }

  // Three numbers a float can hold; `what` says what they are in the message.
  static glm::vec3 Vector(const Fields& f, std::string_view key, std::string_view what) {
    // The caller must already know the field is present, through Need or Has.
    const Json& p = *f.Find(key);
    bool numbers = p.is_array() && p.size() == 3;
    // Stops at the first bad element. The is_number test comes first because get<double> throws on
    // text, which would lose the path from the message.
    for (size_t i = 0; numbers && i < 3; ++i)
      numbers = p[i].is_number() && std::isfinite(p[i].get<double>()) &&
                std::abs(p[i].get<double>()) <= std::numeric_limits<float>::max();
    if (!numbers) Fail(f.Path(key), fmt::format("must be {}, three numbers, not {}.", what, Describe(p)));
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
  }

  // A child path below the animated object: names joined by '/', none empty.
  int PartIndex(const Json& v, const std::string& path) {
    const std::string expected = "a path of child objects below the animated object, such as \"Body/LeftArm\"";
    if (!v.is_string()) Fail(path, fmt::format("must be {}, not {}.", expected, Describe(v)));
    const std::string& part = v.get_ref<const std::string&>();
    if (part.empty() || part.front() == '/' || part.back() == '/' || part.find("//") != std::string::npos)
      Fail(path, fmt::format("must be {} (names joined by \"/\", none empty), not {}.", expected, Describe(v)));
    // One list serves all clips and layers, so equal paths share an index, and entries are only
    // appended, so indexes already given out stay right. If "Body/LeftArm" comes first it is 0,
    // "Body/Head" is then 1, and a later "Body/LeftArm" is 0 again.
    auto it = std::find(parts_.begin(), parts_.end(), part);
    if (it != parts_.end()) return static_cast<int>(it - parts_.begin());
    parts_.push_back(part);
    return static_cast<int>(parts_.size() - 1);
  }

  // The first key settles whether the track moves position, rotation or both, and later keys must
  // match it. ApplyPoses relies on these two flags to leave an unkeyed channel as the layers below
  // have it.
  PoseTrack Track(const Json& j, const std::string& path, double length) {
    Fields f(j, path, "pose", {"part", "keys"});
    PoseTrack track;
    track.part = PartIndex(f.Need("part", "the path of a child object below the animated object"), f.Path("part"));
    const Json& keys = f.List("keys", "pose key", true);
    for (size_t i = 0; i < keys.size(); ++i) {
      Fields k(keys[i], At(f.Path("keys"), i), "pose key", {"time", "position", "rotation"});
      PoseKey key;
      key.time = KeyTime(k, length);
      const bool position = k.Has("position");
      const bool rotation = k.Has("rotation");
      if (position) key.position = Vector(k, "position", "a local position");
      // Converted once at load, so that playback blends quaternions and not angles.
      if (rotation) key.rotation = math::QuaternionFromEuler(Vector(k, "rotation", "a local rotation in Euler degrees"));
      // The first key also skips the time comparison below, which needs a key already in the list.
      if (i == 0) {
        if (!position && !rotation) Fail(k.path(), "needs a \"position\", a \"rotation\" or both.");
        track.hasPosition = position;
        track.hasRotation = rotation;
      } else if (position != track.hasPosition || rotation != track.hasRotation) {
        Fail(k.path(), fmt::format("must key what keys[0] keys ({}), so that the pose can move between them.",
                                   track.hasPosition && track.hasRotation ? "\"position\" and \"rotation\""
                                   : track.hasPosition                    ? "\"position\" only"
                                                                          : "\"rotation\" only"));
      } else if (key.time <= track.keys.back().time) {
        Fail(k.Path("time"), fmt::format("must come after the time of the key before it ({}), not {}.",
                                         track.keys.back().time, key.time));
      }
      track.keys.push_back(key);
    }
    return track;
  }

  ClipEvent Event(const Json& j, const std::string& path, double length) {
    Fields f(j, path, "clip event", {"time", "method", "int", "float", "string"});
    ClipEvent e;
    e.time = KeyTime(f, length);
    e.method = f.Name("method");
    // The one argument field found so far. The loop checks in a fixed order, so with "float" and
    // "string" both present the error is reported on "string".
    const char* given = nullptr;
    for (const char* key : {"int", "float", "string"}) {
      if (!f.Has(key)) continue;
      if (given) Fail(f.Path(key), fmt::format("cannot be given with \"{}\": an event takes at most one argument.", given));
      given = key;
    }
    // The argument stays unset, and FireEvents then calls the method without one.
    if (!given) return e;
    if (std::string_view(given) == "int") {
      e.argument = *f.Whole("int");
    } else if (std::string_view(given) == "float") {
      // The field's name decides the type, not how the number is written: "float": 2 is passed on
      // as a float.
      e.argument = static_cast<float>(*f.Number("float"));
    } else {
      const Json& s = *f.Find("string");
      // Empty text is accepted here, unlike in Name.
      if (!s.is_string()) Fail(f.Path("string"), fmt::format("must be text, not {}.", Describe(s)));
      e.argument = s.get<std::string>();
    }
    return e;
  }

  // Serves a state's own list and the any-state list; the flag changes the wording of errors and
  // whether "canTransitionToSelf" may appear.
  AnimatorTransition Transition(const Json& j, const std::string& path, bool anyState) {
    Fields f(j, path, anyState ? "any-state transition" : "transition",
             {"to", "conditions", "exitTime", "duration", "canTransitionToSelf"});
    AnimatorTransition t;
    t.target = StateIndex(f.Need("to", "the name of the target state"), f.Path("to"));
    const Json& conditions = f.List("conditions", "condition", false);
    for (size_t i = 0; i < conditions.size(); ++i)
      t.conditions.push_back(Condition(conditions[i], At(f.Path("conditions"), i)));
    // Measured in clip lengths, not seconds: 0.5 is halfway through. The flag is needed because 0
    // is a valid exit time and could not stand for "none".
    if (f.Has("exitTime")) {
      t.hasExitTime = true;
      t.exitTime = f.NumberAtLeast("exitTime", 0.0, 0.0);
    }
    // In seconds. The default 0 means a straight cut: Take then starts no fade, so ApplyPoses does
    // not divide by a zero duration.
    t.duration = static_cast<float>(f.NumberAtLeast("duration", 0.0, 0.0));
    if (f.Has("canTransitionToSelf")) {
      // Refused on a state's own transition even when the value is false.
      if (!anyState)
        Fail(f.Path("canTransitionToSelf"), "is only for any-state transitions; a state's own transition to itself "
                                            "is written with \"to\" naming that state.");
      t.canTransitionToSelf = f.Bool("canTransitionToSelf", false);
    }
    // An empty "conditions" list counts as none, while an exit time of 0 is enough to pass.
    if (t.conditions.empty() && !t.hasExitTime)
      Fail(path, "needs at least one condition or an exit time; without either it would fire every frame.");
    return t;
  }

  AnimatorCondition Condition(const Json& j, const std::string& path) {
    Fields f(j, path, "condition", {"parameter", "mode", "threshold"});
    AnimatorCondition c;
    c.parameter = ParameterIndex(f.Need("parameter", "the name of a parameter"), f.Path("parameter"));
    const AnimatorParameter& p = parameters_[c.parameter];
    const std::vector<AnimatorConditionMode> allowed = ModesFor(p.type);
    std::vector<std::string> allowedNames;
    for (AnimatorConditionMode m : allowed) allowedNames.emplace_back(AnimatorConditionModeName(m));
    const Json& mode = f.Need("mode", fmt::format("one of {} for the {} parameter \"{}\"", Quoted(allowedNames),
                                                  AnimatorParameterTypeName(p.type), p.name));
    const ModeName* found = nullptr;
    // A known mode that does not fit the type, such as "greater" for a bool, leaves found null
    // just as an unknown word does, so both get the message listing the allowed modes.
    if (mode.is_string())
      for (const ModeName& m : kModes)
        if (m.name == mode.get_ref<const std::string&>() &&
            std::find(allowed.begin(), allowed.end(), m.mode) != allowed.end())
          found = &m;
    if (!found)
      Fail(f.Path("mode"), fmt::format("must be one of {} for the {} parameter \"{}\", not {}.", Quoted(allowedNames),
                                       AnimatorParameterTypeName(p.type), p.name, Describe(mode)));
    c.mode = found->mode;

    using M = AnimatorConditionMode;
    const bool compares = c.mode == M::Greater || c.mode == M::Less || c.mode == M::Equals || c.mode == M::NotEquals;
    if (!compares) {
      // Refused instead of ignored, so that a file cannot suggest a comparison that does not
      // happen.
      if (f.Has("threshold"))
        Fail(f.Path("threshold"), fmt::format("is not used with mode \"{}\"; only comparisons take a threshold.",
                                              found->name));
      return c;
    }
    // Only int and float parameters allow comparisons, so the other branch is float.
    // Animator::Holds picks the threshold field by the same type, and 2.5 is refused for an int.
    if (p.type == AnimatorParameterType::Int) {
      f.Need("threshold", "a whole number to compare with");
      c.intThreshold = *f.Whole("threshold");
    } else {
      f.Need("threshold", "a number to compare with");
      c.threshold = static_cast<float>(*f.Number("threshold"));
    }
    return c;
  }

  // Filled completely before the first layer is read; indexes into it are stored in states and
  // conditions, so the order must not change.
  std::vector<AnimatorParameter> parameters_;
  std::vector<std::string> parts_;  // the posed child paths, in the order first met
  // Borrowed from the running Layer call and null outside it.
  const std::vector<std::string>* stateNames_ = nullptr;
  // Used only in StateIndex's error messages.
  std::string layerName_;
};

}  // namespace

// On failure returns null and sets error. On success error is left as it was, so callers should
// test the pointer and not the text.
std::shared_ptr<const AnimatorController> AnimatorControllerLoader::Parse(std::string_view text,
                                                                          const std::string& fileName,
                                                                          std::string& error) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    std::string what = e.what();
    // Drops the library's prefix: "[json.exception.parse_error.101] parse error at ..." becomes
    // "parse error at ...". Text without that prefix is kept whole.
    if (auto at = what.find("] "); what.starts_with("[json.exception") && at != std::string::npos) what.erase(0, at + 2);
    error = fmt::format("{}: is not valid JSON ({}).", fileName, what);
    return nullptr;
  }
  try {
    // Fields refer into doc, which therefore lives outside this block until the build is done.
    Parts parts = Builder().Build(doc);
    // The controller is named after its file without folder and extension: "anims/player.json"
    // gives "player".
    std::string name = std::filesystem::path(fileName).stem().string();
    return std::shared_ptr<const AnimatorController>(
        new AnimatorController(std::move(name), fileName, std::move(parts.parameters), std::move(parts.layers),
                               std::move(parts.poseParts)));
  } catch (const BadValue& bad) {
    error = fmt::format("{}: {}", fileName, bad.message);
  } catch (const std::exception& e) {
    // Not expected; still a message and no controller rather than a crash.
    error = fmt::format("{}: cannot be read as a controller ({}).", fileName, e.what());
  }
  return nullptr;
}

}  // namespace bl
