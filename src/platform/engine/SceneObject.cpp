/*
 * Holds a scene object's own state and tells its World what follows from a change: the tag index
 * after a new tag, the activity walk after a new flag or parent, the waking of a new component.
 * Components are owned here in the order they were attached, while the World decides when they
 * wake.
 */
#include "platform/engine/SceneObject.h"

#include "platform/engine/Log.h"
#include "platform/engine/World.h"

namespace bl {

SceneObject::SceneObject(World& world, std::string name, uint64_t creationIndex)
    : world_(world), name_(std::move(name)), creationIndex_(creationIndex), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetTag(std::string tag) {
  if (tag == tag_) return;
  // The index finds the object's list by its current tag, so the entry must leave before tag_
  // changes and join again after.
  world_.UnindexTag(*this);
  tag_ = std::move(tag);
  world_.IndexTag(*this);
}

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer >= Layers::kCount) {
    log::Warn("Object \"{}\" cannot go to layer {}: layers are numbered 0 to 31.", path(), layer);
    return;
  }
  layer_ = layer;
}

void SceneObject::SetActive(bool active) {
  if (active == activeSelf_) return;
  activeSelf_ = active;
  world_.RefreshHierarchy(*this);
}

SceneObject* SceneObject::parent() const {
  Transform* p = transform_.parent();
  return p ? &p->gameObject() : nullptr;
}

std::string SceneObject::path() const {
  const SceneObject* p = parent();
  return p ? p->path() + "/" + name_ : name_;
}

Component* SceneObject::AddComponent(const ComponentType& type) {
  auto c = type.Create();
  if (!c) return nullptr;
  Component* raw = c.get();
  Attach(std::move(c));
  return raw;
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  // Updates run in the order of this number, so components attached first update first.
  c.creationIndex_ = world_.nextCreation_++;
  components_.push_back(std::move(component));
  if (destroyed_) {
    c.destroyed_ = true;  // joins its object on the way out
    return;
  }
  // Awake may run inside this call, so the component must already know its object and be in the
  // list.
  world_.Attach(*this, c);
}

int SceneObject::SendMethod(std::string_view name, std::span<const Value> args, MethodKinds allowed,
                            CallResult* firstRefusal) {
  int ran = 0;
  // A receiver may add components; only those present now are asked. One may also take this
  // object away at once (a button that leaves the scene); then nobody else is asked.
  const Ref<SceneObject> self(this);
  for (size_t i = 0, n = components_.size(); i < n && self; ++i) {
    Component& c = *components_[i];
    if (c.destroyed_) continue;
    const MethodInfo* m = c.type().FindMethod(name);
    if (!m) continue;
    // Only the first refusal is kept, and only if the caller's variable held Ok before.
    CallResult r = c.CallMethod(*m, args, allowed);
    if (r == CallResult::Ok)
      ++ran;
    else if (firstRefusal && *firstRefusal == CallResult::Ok)
      *firstRefusal = r;
  }
  return ran;
}

void SceneObject::OnParentChanged() { world_.RefreshHierarchy(*this); }

}  // namespace bl
