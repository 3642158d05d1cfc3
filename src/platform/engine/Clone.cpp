/*
 * Copies an object tree in two passes. Build creates the objects and components and notes each
 * original with its copy in two maps; CopyFields then fills in the declared fields by way of those
 * maps. The fields must wait for the second pass, since a reference may point to an object or
 * component that is built later in the walk.
 */
#include "platform/engine/Clone.h"

#include <unordered_map>
#include <vector>

#include "platform/engine/Curve.h"

namespace bl {
namespace {

// The declared fields of a component (or struct) in declaration order.
class Collect : public FieldVisitor {
 public:
  void Visit(std::string_view, const FieldRef& field) override { fields.push_back(field); }
  std::vector<FieldRef> fields;
};

class Copier {
 public:
  std::unordered_map<const SceneObject*, SceneObject*> objects;
  std::unordered_map<const Component*, Component*> components;

  SceneObject& Build(const SceneObject& from, SceneObject* parent) {
    World& world = from.world();
    SceneObject& to = world.CreateObject(from.name(), parent);
    // Noted before the children are built; CopyFields needs every object of the tree in this map
    // to redirect references.
    objects[&from] = &to;
    to.SetTag(from.tag());
    to.SetLayer(from.layer());
    to.transform().SetLocalPosition(from.transform().localPosition());
    to.transform().SetLocalRotation(from.transform().localRotation());
    to.transform().SetLocalScale(from.transform().localScale());
    for (const auto& c : from.components()) {
      // A component skipped here gets no map entry, so its fields are not copied and references to
      // it keep pointing at the original.
      if (c->destroyed() || !c->type().CanCreate()) continue;
      if (Component* made = to.AddComponent(c->type())) components[c.get()] = made;
    }
    for (const Transform* child : from.transform().children()) Build(child->gameObject(), &to);
    to.SetActive(from.activeSelf());
    return to;
  }

  void CopyFields() {
    for (auto [from, to] : components) {
      Collect a, b;
      // Visit is not const because it hands out writable fields; Collect only stores the
      // references, and the copying reads from this side.
      const_cast<Component*>(from)->Visit(a);
      to->Visit(b);
      CopyAll(a.fields, b.fields);
      // Comes after the fields, because a change of the flag refreshes the component, which should
      // then see the copied values.
      to->SetEnabled(from->enabled());
    }
  }

 private:
  void CopyAll(const std::vector<FieldRef>& from, const std::vector<FieldRef>& to) {
    // Fields are paired by position, which works because both sides have the same type and declare
    // their fields in the same order.
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) Copy(from[i], to[i]);
  }

  void Copy(const FieldRef& from, const FieldRef& to) {
    switch (from.kind) {
      case FieldKind::Bool: to.As<bool>() = from.As<bool>(); break;
      case FieldKind::Int:
      case FieldKind::Enum: to.As<int32_t>() = from.As<int32_t>(); break;
      case FieldKind::Float: to.As<float>() = from.As<float>(); break;
      case FieldKind::String: to.As<std::string>() = from.As<std::string>(); break;
      case FieldKind::Vector2: to.As<glm::vec2>() = from.As<glm::vec2>(); break;
      case FieldKind::Vector3: to.As<glm::vec3>() = from.As<glm::vec3>(); break;
      case FieldKind::Vector4: to.As<glm::vec4>() = from.As<glm::vec4>(); break;
      case FieldKind::Rotation: to.As<glm::quat>() = from.As<glm::quat>(); break;
      case FieldKind::Curve: to.As<Curve>() = from.As<Curve>(); break;
      case FieldKind::Object: {
        // A target inside the tree is swapped for its copy, such as a panel's field that names its
        // own child. A null or outside target is not in the map and is kept as it is.
        SceneObject* target = from.As<Ref<SceneObject>>().get();
        auto it = objects.find(target);
        to.As<Ref<SceneObject>>() = Ref<SceneObject>(it == objects.end() ? target : it->second);
        break;
      }
      case FieldKind::Component: {
        Component* target = from.component().get(from.ptr);
        auto it = components.find(target);
        to.component().set(to.ptr, it == components.end() ? target : it->second);
        break;
      }
      case FieldKind::List: {
        const size_t n = from.list().size(from.ptr);
        // The size is set first so that every element written below has a slot; surplus elements
        // of the copy go as well.
        to.list().resize(to.ptr, n);
        for (size_t i = 0; i < n; ++i) Copy(from.list().element(from.ptr, i), to.list().element(to.ptr, i));
        break;
      }
      case FieldKind::Struct: {
        Collect a, b;
        from.VisitStruct(a);
        to.VisitStruct(b);
        CopyAll(a.fields, b.fields);
        break;
      }
    }
  }
};

}  // namespace

SceneObject& CloneObject(const SceneObject& original, SceneObject* parent) {
  World& world = original.world();
  // Lives until the function returns, so waking also waits for CopyFields; otherwise components
  // could wake with default values.
  World::AwakeGuard guard(world);
  Copier copier;
  SceneObject& copy = copier.Build(original, parent);
  copier.CopyFields();
  return copy;
}

}  // namespace bl
