#pragma once
// The base of every behaviour on a scene object. The world calls the lifecycle hooks:
// Awake at creation (once the object is active), OnEnable/OnDisable as the component starts
// and stops taking part, Start before its first Update, Update and LateUpdate once per frame,
// the trigger hooks from the physics step, OnDestroy at the end of the frame it was destroyed.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/ComponentType.h"
#include "platform/engine/Field.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Sequence.h"

namespace bl {

class Collider;
class SceneObject;
class Transform;
class World;

class Component : public Tracked {
 public:
  using Super = Component;
  static constexpr std::string_view kTypeName = "Component";
  static const ComponentType& StaticType() { return ComponentType::Of<Component>(); }
  virtual const ComponentType& type() const { return StaticType(); }

  Component() = default;
  ~Component() override = default;

  SceneObject& gameObject() const { return *object_; }
  Transform& transform() const;
  World& world() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return live_; }
  bool destroyed() const { return destroyed_; }
  uint64_t creationIndex() const { return creationIndex_; }

  // The designer-set values and the state, declared once per class.
  virtual void Visit(FieldVisitor&) {}

  // Runs a method declared with one of the given kinds.
  CallResult CallMethod(std::string_view name, std::span<const Value> args, MethodKinds allowed);
  // The same for a method already looked up in this component's type.
  CallResult CallMethod(const MethodInfo& method, std::span<const Value> args, MethodKinds allowed);

  // Delayed calls by method name, on game time. The method must be declared as a delayed call.
  bool Invoke(std::string_view method, float delaySeconds);
  void CancelInvoke(std::string_view method);
  void CancelInvoke();
  bool IsInvoking(std::string_view method) const;
  bool IsInvoking() const;

  // Timed sequences owned by this component; the body runs at once up to its first wait.
  SequenceId StartSequence(Sequence sequence);
  void StopSequence(SequenceId id);
  void StopAllSequences();
  bool IsSequenceRunning(SequenceId id) const;

  // Called once a scene or template build has set every field and reference of its objects,
  // before anything wakes: the first rule the fields break, or empty. A rule broken fails the
  // whole build with this message.
  virtual std::string OnLoaded() { return {}; }

  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDestroy() {}

 private:
  friend class World;
  friend class SceneObject;
  friend class DelayedCallQueue;

  struct InvokeSlot {
    const MethodInfo* method;
    uint32_t epoch;    // bumped by a cancel; older queue entries are stale
    uint32_t pending;  // live queue entries of this method
  };
  InvokeSlot& SlotFor(const MethodInfo& method);
  const InvokeSlot* FindSlot(std::string_view name) const;

  SceneObject* object_ = nullptr;
  uint64_t creationIndex_ = 0;
  bool enabled_ = true;
  bool live_ = false;  // the last state OnEnable/OnDisable reported
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool awakeQueued_ = false;
  bool destroyed_ = false;
  std::vector<InvokeSlot> invokeSlots_;
};

namespace detail {
template <class T>
const ComponentRefOps kComponentRefOps = {
    [] () -> const ComponentType& { return ComponentType::Of<T>(); },
    [](void* ref) -> Component* { return static_cast<Ref<T>*>(ref)->get(); },
    [](void* ref, Component* target) {
      T* typed = target ? dynamic_cast<T*>(target) : nullptr;
      if (target && !typed) return false;
      *static_cast<Ref<T>*>(ref) = typed;
      return true;
    },
};
}  // namespace detail

template <class T>
const ComponentRefOps& ComponentRefOpsFor() {
  return detail::kComponentRefOps<T>;
}

}  // namespace bl
