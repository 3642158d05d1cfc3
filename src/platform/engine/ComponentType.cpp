/*
 * Builds the per-class method tables and the list of component classes, and answers lookups by
 * name in both. ComponentType::Of fills a type through AddMethod and only then passes it to
 * ComponentRegistry::Add, so whatever Find returns already has its methods. Base types enter the
 * list before the classes derived from them.
 */
#include "platform/engine/ComponentType.h"

#include <stdexcept>

#include <fmt/format.h>

#include "platform/engine/Component.h"

namespace bl {

std::string_view ValueTypeName(ValueType type) {
  switch (type) {
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::Vector3: return "vector";
    case ValueType::Rotation: return "rotation";
    case ValueType::String: return "text";
  }
  return "?";
}

std::string KindNames(MethodKinds kinds) {
  static constexpr std::pair<MethodKind, std::string_view> kNames[] = {
      {MethodKind::RemoteCall, "remote call"},
      {MethodKind::AnimationEvent, "animation event"},
      {MethodKind::DelayedCall, "delayed call"},
      {MethodKind::Button, "button"}};
  std::string out;
  // Names come out in table order: RemoteCall | DelayedCall is 1 | 4 = 5 and gives "remote call,
  // delayed call", while 0 gives empty text.
  for (const auto& [kind, name] : kNames)
    if (kinds & static_cast<MethodKinds>(kind)) {
      if (!out.empty()) out += ", ";
      out += name;
    }
  return out;
}

std::string_view CallResultName(CallResult result) {
  switch (result) {
    case CallResult::Ok: return "ok";
    case CallResult::UnknownMethod: return "unknown method";
    case CallResult::WrongKind: return "not callable this way";
    case CallResult::WrongArguments: return "wrong arguments";
  }
  return "?";
}

// Types must match exactly; an int is not taken for a float. The registrar's invoke indexes the
// values without checking their count, so this has to hold before it runs.
bool MethodInfo::Accepts(std::span<const Value> values) const {
  if (values.size() != args.size()) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (TypeOf(values[i]) != args[i]) return false;
  return true;
}

std::string MethodInfo::Signature() const {
  std::string out = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += ValueTypeName(args[i]);
  }
  return out + ")";
}

// Comparing addresses is enough because Of keeps one object per class.
bool ComponentType::IsA(const ComponentType& other) const {
  for (const ComponentType* t = this; t; t = t->base_)
    if (t == &other) return true;
  return false;
}

const MethodInfo* ComponentType::FindMethod(std::string_view name) const {
  for (const ComponentType* t = this; t; t = t->base_) {
    // A derived method hides a base one of the same name, even when their kinds differ.
    auto it = t->byName_.find(name);
    if (it != t->byName_.end()) return &t->methods_[it->second];
  }
  return nullptr;
}

void ComponentType::AddMethod(MethodInfo method) {
  // One name, one method: a call by name must never have to guess between overloads.
  if (byName_.count(method.name))
    throw std::logic_error(fmt::format("{} declares the method \"{}\" twice.", name_, method.name));
  // The size before the push is the new method's index, and the name must be copied before the
  // move below.
  byName_.emplace(method.name, methods_.size());
  methods_.push_back(std::move(method));
}

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

void ComponentRegistry::Add(const ComponentType& type) {
  for (const ComponentType* t : types_) {
    // Adding a type again does nothing; only a different type under a taken name throws.
    if (t == &type) return;
    if (t->name() == type.name())
      throw std::logic_error(fmt::format("Two component classes are named \"{}\".", type.name()));
  }
  types_.push_back(&type);
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  for (const ComponentType* t : types_)
    if (t->name() == name) return t;
  return nullptr;
}

std::vector<const ComponentType*> ComponentRegistry::All() const { return types_; }

}  // namespace bl
