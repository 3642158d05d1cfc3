#pragma once
// What the engine knows of a component class: its name, its base class, how to create one,
// and the methods it makes callable by name. Each class declares its methods once:
//
//   static void DeclareMethods(bl::MethodRegistrar<Door>& m) {
//     m.RemoteCall("KickDoor", &Door::KickDoor);
//     m.DelayedCall("CloseAgain", &Door::CloseAgain);
//   }
//
// A method is only reachable through the kinds it was declared with: the network can reach
// remote-call receivers and nothing else.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/engine/Value.h"

namespace bl {

class Component;

enum class MethodKind : uint8_t {
  RemoteCall = 1 << 0,
  AnimationEvent = 1 << 1,
  DelayedCall = 1 << 2,
  Button = 1 << 3,
};
using MethodKinds = uint8_t;
constexpr MethodKinds operator|(MethodKind a, MethodKind b) {
  return static_cast<MethodKinds>(a) | static_cast<MethodKinds>(b);
}
constexpr MethodKinds operator|(MethodKinds a, MethodKind b) { return a | static_cast<MethodKinds>(b); }
std::string KindNames(MethodKinds kinds);

struct MethodInfo {
  std::string name;
  MethodKinds kinds = 0;
  std::vector<ValueType> args;
  std::function<void(Component&, std::span<const Value>)> invoke;

  bool Has(MethodKind kind) const { return (kinds & static_cast<MethodKinds>(kind)) != 0; }
  bool Accepts(std::span<const Value> values) const;
  // "KickDoor(int)"
  std::string Signature() const;
};

enum class CallResult { Ok, UnknownMethod, WrongKind, WrongArguments };
std::string_view CallResultName(CallResult result);

class ComponentType {
 public:
  template <class T>
  static const ComponentType& Of();

  std::string_view name() const { return name_; }
  const ComponentType* base() const { return base_; }
  bool IsA(const ComponentType& other) const;
  bool CanCreate() const { return static_cast<bool>(create_); }
  std::unique_ptr<Component> Create() const { return create_ ? create_() : nullptr; }

  // Own methods first, then the base class's.
  const MethodInfo* FindMethod(std::string_view name) const;
  const std::vector<MethodInfo>& ownMethods() const { return methods_; }

  ComponentType(std::string name, const ComponentType* base,
                std::function<std::unique_ptr<Component>()> create)
      : name_(std::move(name)), base_(base), create_(std::move(create)) {}
  ComponentType(const ComponentType&) = delete;
  ComponentType& operator=(const ComponentType&) = delete;

  void AddMethod(MethodInfo method);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string name_;
  const ComponentType* base_;
  std::function<std::unique_ptr<Component>()> create_;
  std::vector<MethodInfo> methods_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> byName_;
};

// Component classes by name, for data files and the console. Types enter it the first time
// they are used or when a module registers them explicitly; the table never changes what a
// type is, so one table serves every world.
class ComponentRegistry {
 public:
  static ComponentRegistry& Global();
  void Add(const ComponentType& type);
  const ComponentType* Find(std::string_view name) const;
  std::vector<const ComponentType*> All() const;
  template <class T>
  void Register() {
    (void)ComponentType::Of<T>();
  }

 private:
  std::vector<const ComponentType*> types_;
};

template <class T>
class MethodRegistrar {
 public:
  explicit MethodRegistrar(ComponentType& type) : type_(type) {}

  template <class... A>
  MethodRegistrar& Method(std::string_view name, MethodKinds kinds, void (T::*fn)(A...)) {
    static_assert((IsArg<A> && ...), "arguments must be int32_t, float, glm::vec3, glm::quat or text");
    MethodInfo info;
    info.name = std::string(name);
    info.kinds = kinds;
    info.args = {ValueTypeOf<Bare<A>>::value...};
    info.invoke = [fn](Component& c, std::span<const Value> values) {
      Invoke(static_cast<T&>(c), fn, values, std::index_sequence_for<A...>{});
    };
    type_.AddMethod(std::move(info));
    return *this;
  }
  template <class... A>
  MethodRegistrar& RemoteCall(std::string_view name, void (T::*fn)(A...)) {
    static_assert(((ValueTypeOf<Bare<A>>::value != ValueType::String) && ...),
                  "remote calls carry no text");
    static_assert(sizeof...(A) <= 2, "remote calls carry at most two arguments");
    return Method(name, static_cast<MethodKinds>(MethodKind::RemoteCall), fn);
  }
  template <class... A>
  MethodRegistrar& AnimationEvent(std::string_view name, void (T::*fn)(A...)) {
    return Method(name, static_cast<MethodKinds>(MethodKind::AnimationEvent), fn);
  }
  MethodRegistrar& DelayedCall(std::string_view name, void (T::*fn)()) {
    return Method(name, static_cast<MethodKinds>(MethodKind::DelayedCall), fn);
  }
  // An interface button's target: no argument, or the one the button passes.
  template <class... A>
  MethodRegistrar& Button(std::string_view name, void (T::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "a button passes at most one argument");
    return Method(name, static_cast<MethodKinds>(MethodKind::Button), fn);
  }

 private:
  template <class A>
  using Bare = std::remove_cvref_t<A>;
  template <class A>
  static constexpr bool IsArg = std::is_same_v<Bare<A>, int32_t> || std::is_same_v<Bare<A>, float> ||
                                std::is_same_v<Bare<A>, glm::vec3> || std::is_same_v<Bare<A>, glm::quat> ||
                                std::is_same_v<Bare<A>, std::string>;

  template <class... A, size_t... I>
  static void Invoke(T& self, void (T::*fn)(A...), [[maybe_unused]] std::span<const Value> values,
                     std::index_sequence<I...>) {
    (self.*fn)(std::get<Bare<A>>(values[I])...);
  }

  ComponentType& type_;
};

namespace detail {
template <class T>
std::unique_ptr<Component> MakeComponent() {
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    return std::make_unique<T>();
  else
    return nullptr;
}
}  // namespace detail

template <class T>
const ComponentType& ComponentType::Of() {
  static const ComponentType& type = [] () -> const ComponentType& {
    const ComponentType* base = nullptr;
    if constexpr (!std::is_same_v<typename T::Super, T>) base = &ComponentType::Of<typename T::Super>();
    std::function<std::unique_ptr<Component>()> create;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) create = &detail::MakeComponent<T>;
    static ComponentType t(std::string(T::kTypeName), base, std::move(create));
    if constexpr (requires(MethodRegistrar<T>& r) { T::DeclareMethods(r); }) {
      MethodRegistrar<T> registrar(t);
      T::DeclareMethods(registrar);
    }
    ComponentRegistry::Global().Add(t);
    return t;
  }();
  return type;
}

}  // namespace bl

// Inside a component class: names the class and its base for the engine.
#define BL_COMPONENT(Class, Base)                                                       \
 public:                                                                                \
  using Super = Base;                                                                   \
  static constexpr std::string_view kTypeName = #Class;                                 \
  static const ::bl::ComponentType& StaticType() { return ::bl::ComponentType::Of<Class>(); } \
  const ::bl::ComponentType& type() const override { return StaticType(); }             \
                                                                                        \
 private:
