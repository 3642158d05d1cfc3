/*
 * Builds scene objects and their components from JSON, and writes single fields or whole sets of
 * them through the same code. A Build carries one run: it first creates objects and writes plain
 * values while queueing references, then resolves the queue, then, for scenes and templates, lets
 * the new components check themselves. Inside a run an error is thrown as a Failure with a
 * finished message; the loader's public methods catch it and hand the text to their caller.
 * Templates are kept as JSON and built afresh for each placement.
 */
#include "platform/engine/SceneLoader.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/Curve.h"
#include "platform/engine/Field.h"
#include "platform/engine/MathUtil.h"
#include "platform/engine/TextFile.h"
#include "platform/engine/World.h"

namespace bl {
namespace {

using nlohmann::json;

// Shortens a value for an error message: text over 40 characters keeps its first 37 and gains
// "...", which makes 40 again.
std::string Describe(const json& v) {
  std::string text = v.dump();
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// A number that a float field can hold: 1e40 would become infinite, which no game value means.
std::optional<float> Number(const json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  // The range is tested before the cast, because converting a double beyond float's range is
  // undefined behaviour.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(d);
}

// N is deduced from the caller's array, and the JSON list must have exactly that length. A failure
// part way leaves the earlier elements of out written, so the array is only meaningful after true.
template <int N>
bool Floats(const json& v, float (&out)[N]) {
  if (!v.is_array() || v.size() != N) return false;
  for (int i = 0; i < N; ++i) {
    auto f = Number(v[static_cast<size_t>(i)]);
    if (!f) return false;
    out[i] = *f;
  }
  return true;
}

// A failure inside a build: the message is complete, the build unwinds.
struct Failure {
  std::string message;
};

}  // namespace

// State of one run. file_ is the file that error messages blame, and it changes as the run steps
// into templates and back. Object, SetOne or Struct comes first and fills pending_,
// ResolveReferences follows, and CheckLoaded comes last, when the references are set.
class SceneLoader::Build {
 public:
  Build(SceneLoader& loader, std::string file) : loader_(loader), world_(loader.world_), file_(std::move(file)) {}

  // Objects made so far; a failed build destroys them before anything woke.
  std::vector<SceneObject*> roots;

  // `base` is what relative references start from: the root of the enclosing template, or
  // null in a scene file, whose paths start from the scene's roots. A template's root object
  // becomes the base of everything inside it.
  SceneObject& Object(const json& j, SceneObject* parent, SceneObject* base, int depth, bool templateRoot = false) {
    if (!j.is_object()) Fail(parent ? parent->path() : "", "an object must be a JSON object");
    // The outermost object has depth 0, and both a child and a template placement add 1. Without a
    // limit, a template that places itself would recurse until the stack ran out.
    if (depth > 32) Fail(parent ? parent->path() : "", "objects nest deeper than 32 levels (a template placing itself?)");
    static const std::set<std::string, std::less<>> kKeys = {
        "name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children",
        "template", "overrides", "keepAcrossScenes"};
    // Read before the keys are checked so that the message about an unknown key can already name
    // the object.
    std::string name = j.contains("name") ? Text(j["name"], parent, "name") : "";
    for (const auto& [key, value] : j.items())
      if (!kKeys.count(key)) Fail(PathFor(parent, name), fmt::format("\"{}\" is not a key of an object", key));

    SceneObject* object;
    if (j.contains("template")) {
      std::string tname = Text(j["template"], parent, "template");
      auto it = loader_.templates_.find(tname);
      if (it == loader_.templates_.end())
        Fail(PathFor(parent, name), fmt::format("there is no template \"{}\"", tname));
      // While the template's JSON is being read, errors and queued references must name the
      // template's file. The outer name is put back before the placement's own keys are read,
      // since those stand in the outer file.
      std::string outerFile = std::exchange(file_, it->second.file);
      object = &Object(it->second.root, parent, nullptr, depth + 1, true);
      file_ = std::move(outerFile);
      // The placement's values win over the template's; its references are the outer ones.
      Placement(j, *object);
      if (j.contains("overrides")) Overrides(j["overrides"], *object, base);
    } else {
      if (name.empty()) Fail(PathFor(parent, "?"), "an object needs a \"name\"");
      object = &world_.CreateObject(name, parent);
      if (!parent) roots.push_back(object);
      // From here on, references in this object's components and in its children start at this
      // object, so each placed copy of the template finds its own parts.
      if (templateRoot) base = object;
      Placement(j, *object);
      if (j.contains("components")) Components(j["components"], *object, base);
      if (j.contains("overrides")) Fail(object->path(), "\"overrides\" belong to a template placement");
    }
    // A template placement may list children too. They are added under the placed object, but base
    // is still the outer one here, so their references start where those of the surrounding file
    // do.
    if (j.contains("children")) {
      if (!j["children"].is_array()) Fail(object->path(), "\"children\" must be a list of objects");
      for (const json& child : j["children"]) Object(child, object, base, depth + 1);
    }
    return *object;
  }

  // Wraps the value in the shape of a component entry, so that it passes the same checks as loaded
  // data: field "speed" with 5 becomes {"fields": {"speed": 5}}. The null base makes reference
  // paths start from the roots.
  void SetOne(Component& component, std::string_view field, const json& value) {
    json c = {{"fields", {{std::string(field), value}}}};
    Fields(c, component, nullptr);
  }

  // Has to wait until the whole tree is built, as a reference may name an object that comes later
  // in the file. The queue runs in order, so when a template and an override both name a target
  // for one field, the override's is stored last and wins.
  void ResolveReferences() {
    for (const Pending& p : pending_) Resolve(p);
  }

  // The components' own rules, once everything they refer to is there.
  void CheckLoaded() {
    // OnLoaded answers with a description of the problem, or with empty text when there is none.
    // The first problem ends the run.
    for (Component* c : made_)
      if (std::string problem = c->OnLoaded(); !problem.empty())
        Fail(c->gameObject().path(), fmt::format("component {}: {}", c->type().name(), problem));
  }

  std::string file() const { return file_; }

 private:
  struct Pending {
    FieldRef field;
    // A copy, because the JSON it came from may be gone by the time it is resolved: SetOne builds
    // its wrapper as a local.
    json value;
    SceneObject* base;  // paths are relative to it; null: from the scene's roots
    std::string where;  // object path
    std::string fieldPath;
    std::string file;
  };

  // Adds the file, the object if there is one, and the final full stop, so `what` is passed
  // without one. Since this never returns, callers can use a checked pointer or iterator straight
  // after the call.
  [[noreturn]] void Fail(const std::string& objectPath, const std::string& what) {
    throw Failure{objectPath.empty() ? fmt::format("{}: {}.", file_, what)
                                     : fmt::format("{}: object \"{}\": {}.", file_, objectPath, what)};
  }

  // The path an object would have, for errors found before it has been created.
  static std::string PathFor(SceneObject* parent, const std::string& name) {
    return parent ? parent->path() + "/" + name : name;
  }

  std::string Text(const json& v, SceneObject* parent, const char* key) {
    if (!v.is_string()) Fail(parent ? parent->path() : "", fmt::format("\"{}\" must be text, not {}", key, Describe(v)));
    return v.get<std::string>();
  }

  // Applies only the keys that are present and leaves the rest alone. That is what lets a template
  // placement or an override change one value, say the position, and keep the template's others.
  void Placement(const json& j, SceneObject& o) {
    // The type needs no test here: Object has already passed the name through Text, and Overrides
    // refuses a "name" key before it calls this.
    if (j.contains("name")) o.SetName(j["name"].get<std::string>());
    if (j.contains("tag")) {
      if (!j["tag"].is_string()) Fail(o.path(), "\"tag\" must be text");
      o.SetTag(j["tag"].get<std::string>());
    }
    if (j.contains("layer")) {
      const json& l = j["layer"];
      // Starts out of range, so an unknown layer name and a value of the wrong type, such as true
      // or 2.5, end in the same error below.
      int layer = -1;
      if (l.is_string()) layer = world_.layers().NameToLayer(l.get<std::string>());
      if (l.is_number_integer()) layer = l.get<int>();
      if (layer < 0 || layer >= Layers::kCount)
        Fail(o.path(), fmt::format("\"layer\" must name a layer of layers.json or be 0 to 31, not {}", Describe(l)));
      o.SetLayer(layer);
    }
    if (j.contains("active")) {
      if (!j["active"].is_boolean()) Fail(o.path(), "\"active\" must be true or false");
      o.SetActive(j["active"].get<bool>());
    }
    if (j.contains("keepAcrossScenes")) {
      if (!j["keepAcrossScenes"].is_boolean()) Fail(o.path(), "\"keepAcrossScenes\" must be true or false");
      o.SetKeepAcrossScenes(j["keepAcrossScenes"].get<bool>());
    }
    float v[3];
    if (j.contains("position")) {
      if (!Floats(j["position"], v)) Fail(o.path(), "\"position\" must be three numbers [x, y, z] in metres");
      o.transform().SetLocalPosition({v[0], v[1], v[2]});
    }
    if (j.contains("rotation")) {
      if (!Floats(j["rotation"], v)) Fail(o.path(), "\"rotation\" must be three angles [x, y, z] in degrees");
      o.transform().SetLocalEulerAngles({v[0], v[1], v[2]});
    }
    if (j.contains("scale")) {
      if (!Floats(j["scale"], v)) Fail(o.path(), "\"scale\" must be three numbers [x, y, z]");
      o.transform().SetLocalScale({v[0], v[1], v[2]});
    }
  }

  void Components(const json& list, SceneObject& o, SceneObject* base) {
    if (!list.is_array()) Fail(o.path(), "\"components\" must be a list");
    for (const json& c : list) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        Fail(o.path(), "each component needs a \"type\" naming its class");
      std::string type = c["type"].get<std::string>();
      for (const auto& [key, value] : c.items())
        if (key != "type" && key != "enabled" && key != "fields")
          Fail(o.path(), fmt::format("component {}: \"{}\" is not a key of a component", type, key));
      const ComponentType* t = ComponentRegistry::Global().Find(type);
      if (!t) Fail(o.path(), fmt::format("there is no component class \"{}\"", type));
      if (!t->CanCreate()) Fail(o.path(), fmt::format("the component class \"{}\" cannot be created from data", type));
      Component* component = o.AddComponent(*t);
      // Noted once, at creation. Later overrides change the component without adding it again, so
      // CheckLoaded asks it a single time, with its final values.
      made_.push_back(component);
      Fields(c, *component, base);
    }
  }

  // Serves component entries, overrides and SetOne, which share the "enabled" and "fields" keys. A
  // field that the JSON doesn't mention keeps the value it has, be it the class's default or the
  // template's.
  void Fields(const json& c, Component& component, SceneObject* base) {
    if (c.contains("enabled")) {
      if (!c["enabled"].is_boolean())
        Fail(component.gameObject().path(), fmt::format("component {}: \"enabled\" must be true or false", component.type().name()));
      component.SetEnabled(c["enabled"].get<bool>());
    }
    if (!c.contains("fields")) return;
    const json& fields = c["fields"];
    std::string where = fmt::format("component {}", component.type().name());
    if (!fields.is_object()) Fail(component.gameObject().path(), where + ": \"fields\" must be an object");
    // The component drives the reading: its Visit hands its fields to the reader one by one, and
    // the reader looks each up in the JSON. CheckUnknown must come afterwards, because only then
    // is the set of known names complete.
    Reader reader(*this, fields, component.gameObject().path(), base, where);
    component.Visit(reader);
    reader.CheckUnknown();
  }

 public:
  // Like Fields, but for anything that can be visited rather than a component. There is no object
  // to name in errors, and the null base makes reference paths start from the roots.
  void Struct(const std::function<void(FieldVisitor&)>& visit, const json& fields, const std::string& where) {
    if (!fields.is_object()) Fail("", where + " must be an object of fields");
    Reader reader(*this, fields, "", nullptr, where);
    visit(reader);
    reader.CheckUnknown();
  }

 private:

  // Reads declared fields from JSON; references wait until every object exists.
  class Reader : public FieldVisitor {
   public:
    Reader(Build& build, const json& fields, std::string objectPath, SceneObject* base, std::string where)
        : build_(build), fields_(fields), objectPath_(std::move(objectPath)), base_(base), where_(std::move(where)) {}
    void Visit(std::string_view name, const FieldRef& field) override {
      // Recorded even when the JSON lacks the field, since CheckUnknown compares against what was
      // visited and not against what was read.
      seen_.emplace(name);
      auto it = fields_.find(name);
      if (it != fields_.end()) Read(field, *it, std::string(name));
    }
    void CheckUnknown() {
      for (const auto& [key, value] : fields_.items())
        if (!seen_.count(key)) Fail(key, "is not a field of this class");
    }

   private:
    [[noreturn]] void Fail(const std::string& field, const std::string& what) {
      build_.Fail(objectPath_, fmt::format("{}, field \"{}\": {}", where_, field, what));
    }
    void Expect(bool ok, const std::string& field, const char* expected, const json& got) {
      if (!ok) Fail(field, fmt::format("expected {}, got {}", expected, Describe(got)));
    }

    // Writes one value into the field's storage after checking its JSON type. Lists and structs
    // recurse, and path grows along the way, so an error deep inside a list reads like
    // "points[2]".
    void Read(const FieldRef& f, const json& v, const std::string& path) {
      float n[4];
      switch (f.kind) {
        case FieldKind::Bool: Expect(v.is_boolean(), path, "true or false", v); f.As<bool>() = v.get<bool>(); return;
        case FieldKind::Int:
        case FieldKind::Enum: {
          // Compared as 64 bits before narrowing, so 3000000000 is refused instead of wrapping to
          // a negative number. Enumerations are given by number, not by name.
          bool ok = v.is_number_integer() && v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
          Expect(ok, path, f.kind == FieldKind::Enum ? "the enumeration's number" : "a whole number", v);
          f.As<int32_t>() = static_cast<int32_t>(v.get<int64_t>());
          return;
        }
        case FieldKind::Float: {
          auto number = Number(v);
          Expect(number.has_value(), path, "a number within a float's range", v);
          f.As<float>() = *number;
          return;
        }
        case FieldKind::String: Expect(v.is_string(), path, "text", v); f.As<std::string>() = v.get<std::string>(); return;
        case FieldKind::Vector2: {
          float two[2];
          Expect(Floats(v, two), path, "two numbers [x, y]", v);
          f.As<glm::vec2>() = {two[0], two[1]};
          return;
        }
        case FieldKind::Vector3: {
          float three[3];
          Expect(Floats(v, three), path, "three numbers [x, y, z]", v);
          f.As<glm::vec3>() = {three[0], three[1], three[2]};
          return;
        }
        case FieldKind::Vector4: Expect(Floats(v, n), path, "four numbers", v); f.As<glm::vec4>() = {n[0], n[1], n[2], n[3]}; return;
        case FieldKind::Rotation: {
          float e[3];
          // An object that isn't exactly {"euler": three numbers} falls through to the four-number
          // test, which fails for it and reports both accepted forms.
          if (v.is_object() && v.contains("euler") && v.size() == 1 && Floats(v["euler"], e)) {
            f.As<glm::quat>() = math::QuaternionFromEuler({e[0], e[1], e[2]});
            return;
          }
          Expect(Floats(v, n), path, "a rotation [x, y, z, w] or {\"euler\": [x, y, z]}", v);
          // The data lists x, y, z, w, while the constructor takes w first; [0, 0, 0, 1] is the
          // identity.
          glm::quat q(n[3], n[0], n[1], n[2]);
          // Four numbers close to zero describe no rotation. Any other length is accepted and
          // scaled to 1, so [0, 0, 0, 2] also reads as the identity.
          Expect(glm::length(q) > 1e-6f, path, "a rotation of non-zero length", v);
          f.As<glm::quat>() = glm::normalize(q);
          return;
        }
        case FieldKind::Curve: {
          Expect(v.is_array(), path, "a list of keys {\"time\", \"value\", \"inTangent\", \"outTangent\"}", v);
          std::vector<Keyframe> keys;
          for (const json& k : v) {
            bool ok = k.is_object() && k.contains("time") && k.contains("value") && Number(k["time"]) && Number(k["value"]);
            // Tangents may be left out and then count as 0, but one that is present must be a
            // number. These checks are what allow the unguarded dereferences of Number below.
            for (const char* key : {"inTangent", "outTangent"}) ok = ok && (!k.contains(key) || Number(k[key]));
            Expect(ok, path, "keys with a numeric \"time\" and \"value\"", k);
            auto tangent = [&k](const char* key) { return k.contains(key) ? *Number(k[key]) : 0.f; };
            keys.push_back({*Number(k["time"]), *Number(k["value"]), tangent("inTangent"), tangent("outTangent")});
          }
          f.As<Curve>() = Curve(std::move(keys));
          return;
        }
        case FieldKind::Object:
        case FieldKind::Component:
          // Only the outer shape is checked here. Resolve looks at the members of an {"object",
          // "component"} value when it follows the reference.
          Expect(v.is_null() || v.is_string() || (f.kind == FieldKind::Component && v.is_object()), path,
                 f.kind == FieldKind::Object ? "an object path or null" : "an object path, {\"object\", \"component\"} or null",
                 v);
          // Takes along the base, the object's path and the current file, because this reader is
          // gone and file_ may name another file when the reference is resolved.
          if (!v.is_null()) build_.pending_.push_back({f, v, base_, objectPath_, where_ + ", field \"" + path + "\"", build_.file_});
          return;
        case FieldKind::List: {
          Expect(v.is_array(), path, "a list", v);
          // Sized before any element is read: a queued reference holds on to its element's
          // storage, which growing the list step by step could move.
          f.list().resize(f.ptr, v.size());
          for (size_t i = 0; i < v.size(); ++i) Read(f.list().element(f.ptr, i), v[i], fmt::format("{}[{}]", path, i));
          return;
        }
        case FieldKind::Struct: {
          Expect(v.is_object(), path, "an object of fields", v);
          // A reader of its own gives the struct its own set of seen names, so an unknown key is
          // caught at the level where it stands. The field names chain up in messages, as in:
          // component Door, field "lock", field "key".
          Reader inner(build_, v, objectPath_, base_, where_ + ", field \"" + path + "\"");
          f.VisitStruct(inner);
          inner.CheckUnknown();
          return;
        }
      }
    }

    Build& build_;
    const json& fields_;
    std::string objectPath_;
    SceneObject* base_;
    std::string where_;
    std::set<std::string, std::less<>> seen_;
  };

  // Changes objects inside a freshly placed template. "path" is relative to the placed root, and
  // leaving it out means the root itself. References in the new values start from the outer base,
  // as they are written in the file that places the template.
  void Overrides(const json& list, SceneObject& root, SceneObject* base) {
    if (!list.is_array()) Fail(root.path(), "\"overrides\" must be a list of {\"path\", \"component\", \"fields\"}");
    for (const json& o : list) {
      if (!o.is_object()) Fail(root.path(), "each override must be an object");
      std::string path = o.contains("path") ? Text(o["path"], &root, "path") : "";
      Transform* t = path.empty() ? &root.transform() : root.transform().Find(path);
      if (!t) Fail(root.path(), fmt::format("an override names \"{}\", which the template does not have", path));
      SceneObject& target = t->gameObject();
      for (const auto& [key, value] : o.items())
        if (key != "path" && key != "component" && key != "fields" && key != "enabled" && key != "active" &&
            key != "position" && key != "rotation" && key != "scale" && key != "tag" && key != "layer")
          Fail(target.path(), fmt::format("\"{}\" is not a key of an override", key));
      Placement(o, target);
      if (!o.contains("component")) {
        if (o.contains("fields") || o.contains("enabled")) Fail(target.path(), "an override of fields must name its \"component\"");
        continue;
      }
      std::string type = Text(o["component"], &target, "component");
      // The search doesn't stop at the first match, so with two components of the same class the
      // last one is changed.
      Component* component = nullptr;
      for (const auto& c : target.components())
        if (c->type().name() == type) component = c.get();
      if (!component) Fail(target.path(), fmt::format("an override names the component {}, which it does not have", type));
      Fields(o, *component, base);
    }
  }

  // Inside a template a path starts from base, and "" or "." means base itself. A leading slash,
  // or having no base, makes it start from the roots: "/House/Door1" looks for a root called
  // "House" and then for "Door1" below it. Returns null when nothing matches.
  SceneObject* Find(const std::string& path, SceneObject* base) const {
    if (base && !path.starts_with('/')) {
      if (path.empty() || path == ".") return base;
      Transform* t = base->transform().Find(path);
      return t ? &t->gameObject() : nullptr;
    }
    std::string_view p = path;
    if (p.starts_with('/')) p.remove_prefix(1);
    size_t slash = p.find('/');
    std::string_view rootName = p.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    // Roots may share a name, so a root that lacks the rest of the path doesn't end the search;
    // the next one of that name is tried.
    for (SceneObject* r : roots)
      if (r->name() == rootName)
        if (Transform* t = r->transform().Find(rest)) return &t->gameObject();
    return nullptr;
  }

  // Turns a queued path into a pointer and stores it in the field. Read has let through only text
  // and, for component fields, objects, so a value that isn't text can be searched for keys. file_
  // is set first so that a failure names the file the reference was written in.
  void Resolve(const Pending& p) {
    file_ = p.file;
    auto fail = [&](const std::string& what) { Fail(p.where, fmt::format("{}: {}", p.fieldPath, what)); };
    std::string path;
    std::string type;
    if (p.value.is_string()) {
      path = p.value.get<std::string>();
    } else {
      if (!p.value.contains("object") || !p.value["object"].is_string() ||
          (p.value.contains("component") && !p.value["component"].is_string()))
        fail("a component reference is {\"object\": path, \"component\": class}");
      path = p.value["object"].get<std::string>();
      if (p.value.contains("component")) type = p.value["component"].get<std::string>();
    }
    SceneObject* target = Find(path, p.base);
    if (!target) fail(fmt::format("there is no object \"{}\" {}", path, p.base ? "in this template" : "in this scene"));
    if (p.field.kind == FieldKind::Object) {
      p.field.As<Ref<SceneObject>>() = target;
      return;
    }
    // The first component that set accepts is taken. A class given in the data must match the
    // component's own class name exactly; without one, the field's type alone decides.
    const ComponentRefOps& ops = p.field.component();
    for (const auto& c : target->components())
      if ((type.empty() || c->type().name() == type) && ops.set(p.field.ptr, c.get())) return;
    fail(fmt::format("\"{}\" has no {} component", path, type.empty() ? std::string(ops.type().name()) : type));
  }

  SceneLoader& loader_;
  World& world_;
  std::string file_;
  std::vector<Pending> pending_;
  std::vector<Component*> made_;
};

std::optional<nlohmann::json> SceneLoader::ReadJson(const std::string& path, std::string& error) {
  auto text = ReadTextFile(path, error);
  if (!text) return std::nullopt;
  // Parsed with exceptions, because the exception carries the byte position for the message.
  try {
    return nlohmann::json::parse(*text);
  } catch (const nlohmann::json::parse_error& e) {
    error = fmt::format("{}: is not valid JSON (byte {}).", path, e.byte);
    return std::nullopt;
  }
}

bool SceneLoader::AddTemplate(const std::string& name, const nlohmann::json& root, const std::string& file,
                              std::string& error) {
  if (!root.is_object()) {
    error = fmt::format("{}: a template is one object.", file);
    return false;
  }
  // The new entry is a complete copy before it is assigned. This matters because LoadTemplates
  // passes a reference to the root stored in this very entry. It goes into the table before the
  // trial build, which looks the template up by name.
  templates_[name] = Template{root, file};
  // Build it once in a scratch world, so that a bad template fails here and not mid-game.
  World scratch(WorldOptions{.layers = world_.layers()});
  SceneLoader probe(scratch);
  probe.templates_ = templates_;
  // Declared after scratch, so it is destroyed before the world it was given.
  World::AwakeGuard guard(scratch);
  if (!probe.BuildTemplate(name, nullptr, error)) {
    templates_.erase(name);
    return false;
  }
  return true;
}

bool SceneLoader::LoadTemplates(const std::string& folder, std::string& error) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // When the folder can't be opened, the iterator compares equal to the end, so the loop is
  // skipped and the failure shows up only here.
  if (ec) {
    error = fmt::format("{}: the template folder cannot be read.", folder);
    return false;
  }
  // Directory order is unspecified; sorting makes the same file the first to be reported on each
  // run.
  std::sort(files.begin(), files.end());
  auto before = templates_;
  // Templates may place each other, so all are known before any is checked.
  for (const auto& f : files) {
    auto doc = ReadJson(f.string(), error);
    if (!doc) {
      templates_ = before;
      return false;
    }
    templates_[f.stem().string()] = Template{*doc, f.string()};
  }
  for (const auto& f : files)
    if (!AddTemplate(f.stem().string(), templates_[f.stem().string()].root, f.string(), error)) {
      templates_ = before;
      return false;
    }
  return true;
}

std::vector<std::string> SceneLoader::TemplateNames() const {
  std::vector<std::string> names;
  for (const auto& [name, t] : templates_) names.push_back(name);
  return names;
}

// Returns the scene's root objects, or nothing with the reason in error. The keys "name" and
// "navigation" are allowed but not read here.
std::optional<std::vector<SceneObject*>> SceneLoader::BuildScene(const nlohmann::json& scene, const std::string& file,
                                                                std::string& error) {
  Build build(*this, file);
  try {
    if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
      throw Failure{fmt::format("{}: a scene is {{\"objects\": [...]}}.", file)};
    for (const auto& [key, value] : scene.items())
      if (key != "objects" && key != "name" && key != "navigation")
        throw Failure{fmt::format("{}: \"{}\" is not a key of a scene.", file, key)};
    for (const auto& o : scene["objects"]) build.Object(o, nullptr, nullptr, 0);
    build.ResolveReferences();
    build.CheckLoaded();
  } catch (const Failure& f) {
    error = f.message;
    // roots was filled as objects were created, so it also covers a build that stopped half way
    // through the list.
    for (SceneObject* r : build.roots) world_.DestroyImmediate(*r);
    return std::nullopt;
  }
  return build.roots;
}

// The result is the error text, so an empty optional means success. References are resolved before
// returning, while the visited storage must still be in place.
std::optional<std::string> SceneLoader::ReadFields(const std::function<void(FieldVisitor&)>& visit,
                                                  const nlohmann::json& fields, const std::string& file,
                                                  const std::string& where) {
  Build build(*this, file);
  // Lets reference paths find what is already in the world. Unlike in BuildScene, these objects
  // aren't the run's own, so a failure doesn't destroy them.
  build.roots = world_.roots();
  try {
    build.Struct(visit, fields, where);
    build.ResolveReferences();
  } catch (const Failure& f) {
    return f.message;
  }
  return std::nullopt;
}

std::optional<std::string> SceneLoader::SetField(Component& component, std::string_view field,
                                                const nlohmann::json& value) {
  // "console" takes the place of a file name in error messages.
  Build build(*this, "console");
  build.roots = world_.roots();
  try {
    build.SetOne(component, field, value);
    build.ResolveReferences();
  } catch (const Failure& f) {
    return f.message;
  }
  return std::nullopt;
}

// Builds one instance under parent, or as a root when parent is null, and returns null with the
// reason in error if that fails.
SceneObject* SceneLoader::BuildTemplate(std::string_view name, SceneObject* parent, std::string& error) {
  auto it = templates_.find(name);
  if (it == templates_.end()) {
    error = fmt::format("There is no template \"{}\".", name);
    return nullptr;
  }
  Build build(*this, it->second.file);
  SceneObject* made = nullptr;
  try {
    made = &build.Object(it->second.root, parent, nullptr, 0, true);
    // Object lists only parentless objects, so an instance built under a parent has to be entered
    // here for paths with a leading slash to find it.
    build.roots = {made};
    build.ResolveReferences();
    build.CheckLoaded();
  } catch (const Failure& f) {
    error = f.message;
    if (made) world_.DestroyImmediate(*made);
    // Once Object has returned, roots holds just made, which the line above has destroyed; the
    // test keeps it from being destroyed twice.
    for (SceneObject* r : build.roots)
      if (r != made) world_.DestroyImmediate(*r);
    return nullptr;
  }
  return made;
}

}  // namespace bl
