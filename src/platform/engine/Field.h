#pragma once
// Fields declared once per component class through a visitor:
//
//   void Visit(bl::FieldVisitor& v) override {
//     Super::Visit(v);
//     v("walkSpeed", walkSpeed);
//     v("door", door);          // a Ref<DoorMain>
//     v("enemies", enemies);    // a std::vector<Ref<SceneObject>>
//   }
//
// The same declaration serves the scene loader, the console's dump, the tests and any
// snapshot: each of them is a visitor that switches on the field's kind.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/Ref.h"

namespace bl {

class Component;
class ComponentType;
class Curve;
class FieldVisitor;
class SceneObject;

enum class FieldKind : uint8_t {
  Bool, Int, Float, String, Vector2, Vector3, Vector4, Rotation,
  Enum,       // a 32-bit enumeration, seen as its integer value
  Object,     // Ref<SceneObject>
  Component,  // Ref<SomeComponent>; componentType says which class it must be
  Curve,
  List,       // std::vector of any field type
  Struct,     // a plain struct with its own Visit(FieldVisitor&)
};

struct FieldRef;

struct ListOps {
  size_t (*size)(void* list);
  void (*resize)(void* list, size_t n);
  FieldRef (*element)(void* list, size_t i);
};

struct ComponentRefOps {
  const ComponentType& (*type)();
  bl::Component* (*get)(void* ref);
  // False when the component is not of the field's class.
  bool (*set)(void* ref, bl::Component* target);
};

struct StructOps {
  void (*visit)(void* s, FieldVisitor& visitor);
};

struct FieldRef {
  FieldKind kind;
  void* ptr;
  const void* ops = nullptr;  // ListOps, ComponentRefOps or StructOps
  // A secret (a password) is written by loaders like any field but never shown: dumps and
  // snapshots see a mask.
  bool secret = false;

  template <class T>
  T& As() const { return *static_cast<T*>(ptr); }
  const ListOps& list() const { return *static_cast<const ListOps*>(ops); }
  const ComponentRefOps& component() const { return *static_cast<const ComponentRefOps*>(ops); }
  void VisitStruct(FieldVisitor& visitor) const;
};

template <class T>
FieldRef MakeFieldRef(T& value);

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  template <class T>
  void operator()(std::string_view name, T& value) {
    Visit(name, MakeFieldRef(value));
  }
  void Secret(std::string_view name, std::string& value) {
    FieldRef ref = MakeFieldRef(value);
    ref.secret = true;
    Visit(name, ref);
  }
  virtual void Visit(std::string_view name, const FieldRef& field) = 0;
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type { using Target = T; };

template <class T>
concept VisitableStruct = requires(T& t, FieldVisitor& v) { t.Visit(v); } && !std::is_base_of_v<bl::Component, T>;

template <class T>
inline const ListOps kListOps = {
    [](void* l) { return static_cast<std::vector<T>*>(l)->size(); },
    [](void* l, size_t n) { static_cast<std::vector<T>*>(l)->resize(n); },
    [](void* l, size_t i) { return MakeFieldRef((*static_cast<std::vector<T>*>(l))[i]); },
};

template <class T>
inline const StructOps kStructOps = {[](void* s, FieldVisitor& v) { static_cast<T*>(s)->Visit(v); }};

}  // namespace detail

inline void FieldRef::VisitStruct(FieldVisitor& visitor) const {
  static_cast<const StructOps*>(ops)->visit(ptr, visitor);
}

// Defined in Component.h, which knows the component classes.
template <class T>
const ComponentRefOps& ComponentRefOpsFor();

template <class T>
FieldRef MakeFieldRef(T& value) {
  using detail::IsRef;
  using detail::IsVector;
  if constexpr (std::is_same_v<T, bool>) return {FieldKind::Bool, &value};
  else if constexpr (std::is_same_v<T, int32_t>) return {FieldKind::Int, &value};
  else if constexpr (std::is_same_v<T, float>) return {FieldKind::Float, &value};
  else if constexpr (std::is_same_v<T, std::string>) return {FieldKind::String, &value};
  else if constexpr (std::is_same_v<T, glm::vec2>) return {FieldKind::Vector2, &value};
  else if constexpr (std::is_same_v<T, glm::vec3>) return {FieldKind::Vector3, &value};
  else if constexpr (std::is_same_v<T, glm::vec4>) return {FieldKind::Vector4, &value};
  else if constexpr (std::is_same_v<T, glm::quat>) return {FieldKind::Rotation, &value};
  else if constexpr (std::is_enum_v<T>) {
    static_assert(sizeof(T) == sizeof(int32_t), "enumerations are 32-bit");
    return {FieldKind::Enum, &value};
  } else if constexpr (std::is_same_v<T, Curve>) return {FieldKind::Curve, &value};
  else if constexpr (std::is_same_v<T, Ref<SceneObject>>) return {FieldKind::Object, &value};
  else if constexpr (IsRef<T>::value) return {FieldKind::Component, &value, &ComponentRefOpsFor<typename IsRef<T>::Target>()};
  else if constexpr (IsVector<T>::value && !std::is_same_v<T, std::vector<bool>>)
    return {FieldKind::List, &value, &detail::kListOps<typename T::value_type>};
  else if constexpr (detail::VisitableStruct<T>)
    return {FieldKind::Struct, &value, &detail::kStructOps<T>};
  else static_assert(sizeof(T) == 0, "this type cannot be a field");
}

}  // namespace bl
