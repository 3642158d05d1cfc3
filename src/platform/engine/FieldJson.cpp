/*
 * Turns a component's declared fields into JSON. FieldsToJson passes a JsonWriter to the
 * component's Visit, and the writer sends each field to FieldToJson, which recurses into lists and
 * structs. References are written as paths and not followed, so objects that point at each other
 * cannot recurse forever.
 */
#include "platform/engine/FieldJson.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Curve.h"
#include "platform/engine/SceneObject.h"

namespace bl {
namespace {

class JsonWriter : public FieldVisitor {
 public:
  explicit JsonWriter(nlohmann::json& out) : out_(out) {}
  void Visit(std::string_view name, const FieldRef& field) override { out_[std::string(name)] = FieldToJson(field); }

 private:
  nlohmann::json& out_;
};

template <class V>
nlohmann::json Array(const V& v, int n) {
  auto a = nlohmann::json::array();
  for (int i = 0; i < n; ++i) a.push_back(v[i]);
  return a;
}

}  // namespace

nlohmann::json FieldToJson(const FieldRef& f) {
  switch (f.kind) {
    case FieldKind::Bool: return f.As<bool>();
    case FieldKind::Int: return f.As<int32_t>();
    case FieldKind::Float: return f.As<float>();
    case FieldKind::String:
      // An empty secret stays empty, so the output still tells whether one is set.
      if (f.secret) return f.As<std::string>().empty() ? std::string() : std::string(kSecretMask);
      return f.As<std::string>();
    case FieldKind::Vector2: return Array(f.As<glm::vec2>(), 2);
    case FieldKind::Vector3: return Array(f.As<glm::vec3>(), 3);
    case FieldKind::Vector4: return Array(f.As<glm::vec4>(), 4);
    case FieldKind::Rotation: {
      const auto& q = f.As<glm::quat>();
      // Written x, y, z, w, so no rotation reads [0, 0, 0, 1]; glm's own constructor takes w
      // first.
      return nlohmann::json::array({q.x, q.y, q.z, q.w});
    }
    case FieldKind::Enum: return f.As<int32_t>();
    case FieldKind::Object: {
      SceneObject* o = f.As<Ref<SceneObject>>().get();
      // Both branches are wrapped in json because the conditional needs one common type.
      return o ? nlohmann::json(o->path()) : nlohmann::json(nullptr);
    }
    case FieldKind::Component: {
      // The pointer is to a Ref of a class unknown here, so only the field's own ops can cast it
      // back.
      Component* c = f.component().get(f.ptr);
      if (!c) return nullptr;
      return {{"object", c->gameObject().path()}, {"component", c->type().name()}};
    }
    case FieldKind::Curve: {
      auto keys = nlohmann::json::array();
      for (const Keyframe& k : f.As<Curve>().keys())
        keys.push_back({{"time", k.time}, {"value", k.value}, {"inTangent", k.inTangent}, {"outTangent", k.outTangent}});
      return keys;
    }
    case FieldKind::List: {
      // Starting from an explicit array makes an empty list come out as [] and not null.
      auto items = nlohmann::json::array();
      const ListOps& ops = f.list();
      for (size_t i = 0, n = ops.size(f.ptr); i < n; ++i) items.push_back(FieldToJson(ops.element(f.ptr, i)));
      return items;
    }
    case FieldKind::Struct: {
      nlohmann::json obj = nlohmann::json::object();
      // The writer keeps a reference to obj, so obj must outlive the visit.
      JsonWriter writer(obj);
      f.VisitStruct(writer);
      return obj;
    }
  }
  return nullptr;
}

// A class that declares no fields gives {}, since the base Visit does nothing.
nlohmann::json FieldsToJson(Component& component) {
  nlohmann::json obj = nlohmann::json::object();
  JsonWriter writer(obj);
  component.Visit(writer);
  return obj;
}

}  // namespace bl
