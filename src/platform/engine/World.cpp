/*
 * Owns the scene objects and runs their lives frame by frame. Waking and activity meet in Refresh,
 * which compares what a component should be with what it is and calls the matching hooks;
 * RefreshHierarchy carries a change down the tree. Destruction takes two steps: Destroy marks and
 * queues, and RunDestroys later calls the last hooks and frees the memory, so the loops of a frame
 * can work with raw pointers. The update and tag lists are sorted by creation index, which keeps
 * their order independent of when something was enabled or tagged.
 */
#include "platform/engine/World.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/engine/FieldJson.h"
#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"

namespace bl {

World::World(WorldOptions options)
    : name_(std::move(options.name)), random_(options.seed), layers_(std::move(options.layers)) {
  time_.fixedDeltaTime = options.fixedDeltaTime;
}

World::~World() {
  inFrame_ = false;
  // Every object goes the normal way (OnDisable, OnDestroy) while the services still exist.
  std::vector<SceneObject*> roots = this->roots();
  // Marking a root marks its whole tree, so the roots are enough.
  for (SceneObject* root : roots) Destroy(*root);
  RunDestroys();
  sequences_.Compact();
  while (!services_.empty()) services_.pop_back();
}

void World::Step() { Step(time_.fixedDeltaTime); }

void World::Step(float unscaledDeltaTime) {
  time_.frameCount++;
  time_.unscaledDeltaTime = unscaledDeltaTime;
  // A frame of 0.02 s at time scale 0.5 adds 0.01 s of game time.
  time_.deltaTime = unscaledDeltaTime * time_.timeScale;
  time_.unscaledTime += unscaledDeltaTime;
  time_.time += time_.deltaTime;
  inFrame_ = true;

  RunHooks(FramePhase::Network);
  RunHooks(FramePhase::Physics);
  RunStarts();
  // Components started this frame are in the list; none join during the loop.
  for (size_t i = 0, n = updateList_.size(); i < n; ++i) {
    // The pointer stays good through the loop: a component destroyed by an Update is only marked,
    // and RunDestroys frees it further down.
    Component* c = updateList_[i];
    if (c->live_ && !c->destroyed_) c->Update();
  }
  delayedCalls_.RunDue(time_.time);
  sequences_.Resume(time_.frameCount, time_.time);
  for (size_t i = 0, n = updateList_.size(); i < n; ++i) {
    Component* c = updateList_[i];
    if (c->live_ && !c->destroyed_) c->LateUpdate();
  }
  RunHooks(FramePhase::Draw);

  // Comes before RunDestroys so that objects falling due now are freed in this same frame.
  RunDelayedDestroys();
  RunDestroys();
  sequences_.Compact();
  // Cleared before the last hooks, so a DestroyImmediate in one of them frees at once.
  inFrame_ = false;
  RunHooks(FramePhase::EndOfFrame);
}

SceneObject& World::CreateObject(std::string name, SceneObject* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name), nextCreation_++));
  SceneObject& o = *objects_.back();
  IndexTag(o);
  // Without keeping the world pose, the new object has the default local pose and so sits exactly
  // at its parent.
  if (parent) o.transform().SetParent(&parent->transform(), false);
  return o;
}

void World::Destroy(SceneObject& object, float delaySeconds) {
  if (object.destroyed_) return;
  if (delaySeconds > 0.f) {
    // The delay counts in game time, so a time scale of 0 holds it back. Until it is due the
    // object is not marked and lives on as usual.
    delayedDestroys_.push_back({time_.time + delaySeconds, Ref<SceneObject>(object)});
    return;
  }
  MarkDestroyed(object);
  destroyedObjects_.emplace_back(object);
}

void World::Destroy(Component& component) {
  if (component.destroyed_) return;
  MarkDestroyed(component);
  destroyedComponents_.emplace_back(component);
}

void World::DestroyImmediate(SceneObject& object) {
  Destroy(object);
  // During a frame this is no more than Destroy, since a loop further up the stack may still hold
  // pointers to the components.
  if (!inFrame_) RunDestroys();
}

SceneObject* World::FindWithTag(std::string_view tag) const {
  auto it = byTag_.find(std::string(tag));
  if (it == byTag_.end()) return nullptr;
  // The list is sorted by creation index, so the oldest active object wins.
  for (SceneObject* o : it->second)
    if (o->activeInHierarchy_ && !o->destroyed_) return o;
  return nullptr;
}

std::vector<SceneObject*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  auto it = byTag_.find(std::string(tag));
  if (it == byTag_.end()) return out;
  for (SceneObject* o : it->second)
    if (o->activeInHierarchy_ && !o->destroyed_) out.push_back(o);
  return out;
}

SceneObject* World::FindAny(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (const auto& o : objects_) {
    if (o->parent() || o->destroyed_ || o->name() != rootName) continue;
    // For "/Hud/Bar" this looks for "Bar" below a root "Hud". Several roots may share a name, so
    // one without the child does not end the search. With no rest, Find returns the root itself.
    if (Transform* t = o->transform().Find(rest); t && !t->gameObject().destroyed_) return &t->gameObject();
  }
  return nullptr;
}

SceneObject* World::Find(std::string_view path) const {
  SceneObject* o = FindAny(path);
  return o && o->activeInHierarchy_ ? o : nullptr;
}

std::vector<SceneObject*> World::roots() const {
  std::vector<SceneObject*> out;
  for (const auto& o : objects_)
    if (!o->parent() && !o->destroyed_) out.push_back(o.get());
  return out;
}

World::HookId World::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  hooks_.push_back({nextHook_, phase, std::move(hook)});
  return nextHook_++;
}

void World::RemoveFrameHook(HookId id) {
  // Cleared now, removed after the phase that may be running it.
  for (Hook& h : hooks_)
    if (h.id == id) h.fn = nullptr;
}

void World::RunHooks(FramePhase phase) {
  // The size is read again each round, so a hook added for this phase by another hook still runs
  // in this pass.
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].phase == phase && hooks_[i].fn) {
      auto fn = hooks_[i].fn;  // the hook may add or remove hooks
      fn();
    }
  std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

void World::Attach(SceneObject&, Component& component) { Refresh(component); }

// Brings a component in line with its enabled flag and its object's activity; a call with nothing
// changed does nothing. Awake runs once, when the object is first active, even if the component is
// disabled. Each flag is set before its hook, so a call that comes back here from inside the hook
// does not repeat it.
void World::Refresh(Component& c) {
  if (c.destroyed_) return;
  SceneObject& o = *c.object_;
  if (!c.awoken_) {
    if (!o.activeInHierarchy_) return;
    if (deferAwake_ > 0) {
      if (!c.awakeQueued_) {
        c.awakeQueued_ = true;
        awakeQueue_.emplace_back(c);
      }
      return;
    }
    c.awoken_ = true;
    c.Awake();
    if (c.destroyed_) return;
  }
  // Worked out after Awake, which may itself have switched the component or its object off.
  bool now = c.enabled_ && o.activeInHierarchy_;
  if (now == c.live_) return;
  c.live_ = now;
  if (now) {
    c.OnEnable();
    if (!c.started_) QueueStart(c);
  } else {
    c.OnDisable();
  }
}

void World::RefreshHierarchy(SceneObject& o) {
  SceneObject* parent = o.parent();
  bool now = o.activeSelf_ && (!parent || parent->activeInHierarchy_);
  // Nothing below can differ if this object's state is unchanged. Switching on a child of an
  // inactive parent ends here; the child follows when the parent is activated.
  if (now == o.activeInHierarchy_) return;
  o.activeInHierarchy_ = now;
  // Hooks may add components or reparent children while we walk.
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    Refresh(c);
    if (!now) sequences_.StopAll(c);  // a deactivated object's sequences end, as in the common engines
  }
  std::vector<Transform*> children = o.transform().children();
  for (Transform* child : children) RefreshHierarchy(child->gameObject());
}

void World::EndDeferAwake() {
  // Guards may nest; only the end of the outermost one wakes the queue.
  if (--deferAwake_ > 0) return;
  for (size_t i = 0; i < awakeQueue_.size(); ++i) {
    Ref<Component> c = awakeQueue_[i];
    if (!c) continue;
    c->awakeQueued_ = false;
    // Checks the activity again: if the object was switched off in the meantime, the component
    // stays asleep until RefreshHierarchy reaches it.
    Refresh(*c);
  }
  awakeQueue_.clear();
}

void World::QueueStart(Component& c) {
  if (c.startQueued_) return;
  c.startQueued_ = true;
  startQueue_.emplace_back(c);
}

void World::RunStarts() {
  // A Start may create components; they start in this same pass.
  for (size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i].get();
    if (!c) continue;
    // Cleared before the checks, so a component that is switched off now is dropped here and can
    // be queued again when it is next enabled.
    c->startQueued_ = false;
    if (c->destroyed_ || c->started_ || !c->live_) continue;
    c->started_ = true;
    // Placed by age, not by time of start: with 3 and 8 in the list, a component numbered 5 that
    // starts later goes between them.
    auto at = std::upper_bound(updateList_.begin(), updateList_.end(), c->creationIndex_,
                               [](uint64_t index, const Component* other) { return index < other->creationIndex_; });
    updateList_.insert(at, c);
    c->Start();
  }
  startQueue_.clear();
}

void World::IndexTag(SceneObject& o) {
  auto& list = byTag_[o.tag_];
  auto at = std::upper_bound(list.begin(), list.end(), o.creationIndex_,
                             [](uint64_t index, const SceneObject* other) { return index < other->creationIndex_; });
  list.insert(at, &o);
}

void World::UnindexTag(SceneObject& o) {
  auto it = byTag_.find(o.tag_);
  if (it == byTag_.end()) return;
  std::erase(it->second, &o);
  // Dropping empty lists keeps the map from growing with tags nobody carries.
  if (it->second.empty()) byTag_.erase(it);
}

// Marks the whole subtree at once, so lookups that test the flag skip it from now on, although
// OnDisable and OnDestroy come only in RunDestroys.
void World::MarkDestroyed(SceneObject& o) {
  o.destroyed_ = true;
  for (const auto& c : o.components_) MarkDestroyed(*c);
  for (Transform* child : o.transform().children()) MarkDestroyed(child->gameObject());
}

void World::MarkDestroyed(Component& c) {
  c.destroyed_ = true;
  // Only started components are in updateList_, so others need no sweep.
  if (c.started_) updateListDirty_ = true;
}

void World::RunDelayedDestroys() {
  if (delayedDestroys_.empty()) return;
  for (size_t i = 0; i < delayedDestroys_.size(); ++i)
    if (delayedDestroys_[i].due <= time_.time) {
      if (SceneObject* o = delayedDestroys_[i].object.get()) Destroy(*o);
      // An empty Ref means the entry is finished; the sweep below also drops entries whose object
      // was freed some other way.
      delayedDestroys_[i].object.Reset();
    }
  std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return !d.object; });
}

// Runs the last hooks, each only if its counterpart came first: OnDisable for a live component,
// OnDestroy for one that had Awake. The memory is freed by the callers.
void World::Tear(Component& c) {
  if (c.live_) {
    c.live_ = false;
    c.OnDisable();
  }
  if (c.awoken_) c.OnDestroy();
  // After the hooks, so that a sequence started by one of them ends too.
  sequences_.StopAll(c);
  uint32_t pending = 0;
  for (const auto& slot : c.invokeSlots_) pending += slot.pending;
  if (pending) delayedCalls_.NoteOrphans(pending);
}

void World::FreeTree(SceneObject& root) {
  // The list grows while the loop walks it, hence the index. It is complete before any hook runs,
  // so a child that OnDestroy moves elsewhere is still torn down with this tree.
  std::vector<SceneObject*> tree{&root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (Transform* child : tree[i]->transform().children()) tree.push_back(&child->gameObject());
  for (SceneObject* o : tree)
    for (size_t i = 0; i < o->components_.size(); ++i) Tear(*o->components_[i]);
  // OnDestroy may have reparented things; detach the root and forget the whole tree.
  if (Transform* parent = root.transform().parent()) std::erase(parent->children_, &root.transform());
  root.transform().parent_ = nullptr;
  // byTag_ holds raw pointers, which must be gone before the objects are.
  for (SceneObject* o : tree) UnindexTag(*o);
}

void World::RunDestroys() {
  while (!destroyedObjects_.empty() || !destroyedComponents_.empty()) {
    // The hooks may destroy more, so each round works on a list moved aside, and rounds go on
    // until both queues stay empty.
    auto components = std::move(destroyedComponents_);
    destroyedComponents_.clear();
    for (const Ref<Component>& ref : components) {
      Component* c = ref.get();
      if (!c) continue;
      Tear(*c);
      std::erase(updateList_, c);
      // Frees the component, so its pointer had to leave updateList_ first. Being out of the
      // object's list also keeps FreeTree from tearing it down again below.
      std::erase_if(c->object_->components_, [c](const auto& p) { return p.get() == c; });
    }
    auto objects = std::move(destroyedObjects_);
    destroyedObjects_.clear();
    bool freed = false;
    for (const Ref<SceneObject>& ref : objects)
      if (SceneObject* o = ref.get()) {
        FreeTree(*o);
        freed = true;
      }
    if (freed) {
      // The sweep reads destroyed_ through the raw pointers, so it must come before the objects
      // and their components are freed.
      if (updateListDirty_) {
        std::erase_if(updateList_, [](const Component* c) { return c->destroyed_; });
        updateListDirty_ = false;
      }
      std::erase_if(objects_, [](const auto& o) { return o->destroyed_; });
    }
  }
}

// Children appear by name only, and components marked as destroyed are left out.
nlohmann::json World::Dump(const SceneObject& o) const {
  auto vec = [](glm::vec3 v) { return nlohmann::json::array({v.x, v.y, v.z}); };
  nlohmann::json j;
  j["name"] = o.name();
  j["path"] = o.path();
  j["tag"] = o.tag();
  j["layer"] = layers_.LayerToName(o.layer());
  j["activeSelf"] = o.activeSelf();
  j["activeInHierarchy"] = o.activeInHierarchy();
  const Transform& t = o.transform();
  j["transform"] = {{"localPosition", vec(t.localPosition())},
                    {"localEulerAngles", vec(t.localEulerAngles())},
                    {"localScale", vec(t.localScale())},
                    {"position", vec(t.position())},
                    {"eulerAngles", vec(t.eulerAngles())}};
  auto& children = j["children"] = nlohmann::json::array();
  for (const Transform* c : t.children()) children.push_back(c->gameObject().name());
  auto& components = j["components"] = nlohmann::json::array();
  for (const auto& c : o.components()) {
    if (c->destroyed()) continue;
    components.push_back({{"type", c->type().name()}, {"enabled", c->enabled()}, {"fields", FieldsToJson(*c)}});
  }
  return j;
}

}  // namespace bl
