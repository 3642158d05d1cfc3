#pragma once
// One world per client: its scene objects, time, random source, services and per-world
// singletons. Nothing in the engine is process-wide game state, so several clients can run
// side by side in one process.
//
// One frame (Step), in this order:
//   1. FramePhase::Network hooks (the network service delivers what arrived)
//   2. FramePhase::Physics hooks (bodies step, trigger contacts are raised)
//   3. Start of components that became live since the last frame
//   4. Update of every live component, in creation order
//   5. delayed calls that are due, in due-time order
//   6. timed sequences resume, each once
//   7. LateUpdate
//   8. FramePhase::Draw hooks (window mode)
//   then the objects and components destroyed during the frame go, and the
//   FramePhase::EndOfFrame hooks run outside the frame (scene loads happen there).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/DelayedCallQueue.h"
#include "platform/engine/Layers.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sequence.h"
#include "platform/engine/Time.h"

namespace bl {

struct WorldOptions {
  uint64_t seed = 1;
  float fixedDeltaTime = 1.f / 60.f;
  Layers layers{};
  std::string name = "world";  // shown in log lines when several worlds share a process
};

enum class FramePhase { Network, Physics, Draw, EndOfFrame };

// Something a world owns besides its objects: physics, navigation, the network service...
class WorldService {
 public:
  virtual ~WorldService() = default;
};

class World {
 public:
  explicit World(WorldOptions options = {});
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  const std::string& name() const { return name_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  const Layers& layers() const { return layers_; }
  bool inFrame() const { return inFrame_; }
  // The game asks the program to end (the menu's quit button); the app that runs the world
  // stops after the frame.
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // Runs one frame; the fixed frame time when no time is given (headless runs).
  void Step();
  void Step(float unscaledDeltaTime);

  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
  // Marks the object, its children and their components; they go at the end of the current
  // (or next) frame. With a delay, the object goes that much game time later.
  void Destroy(SceneObject& object, float delaySeconds = 0.f);
  void Destroy(Component& component);
  // Outside a frame only (scene unload, teardown); inside a frame it behaves like Destroy.
  void DestroyImmediate(SceneObject& object);

  // Tag search among active objects, in creation order.
  SceneObject* FindWithTag(std::string_view tag) const;
  std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
  // An active object by path from the roots ("House/Door1"); a leading '/' is allowed.
  SceneObject* Find(std::string_view path) const;
  // Any object, active or not, by path.
  SceneObject* FindAny(std::string_view path) const;
  std::vector<SceneObject*> roots() const;
  size_t objectCount() const { return objects_.size(); }
  const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }

  // While a guard is alive, Awake and OnEnable wait, so that a loader can set fields first;
  // they run in creation order when the last guard goes.
  class AwakeGuard {
   public:
    explicit AwakeGuard(World& w) : world_(&w) { ++w.deferAwake_; }
    AwakeGuard(const AwakeGuard&) = delete;
    AwakeGuard& operator=(const AwakeGuard&) = delete;
    ~AwakeGuard() { world_->EndDeferAwake(); }

   private:
    World* world_;
  };

  // Per-world singleton slots (GameManager::instance(world) and the like).
  template <class T>
  T* GetInstance() const {
    auto it = instances_.find(std::type_index(typeid(T)));
    return it == instances_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void SetInstance(T* instance) {
    instances_[std::type_index(typeid(T))] = static_cast<Component*>(instance);
  }

  // Services go in the reverse order of their adding, after the objects.
  template <class T, class... A>
  T& AddService(A&&... args) {
    auto service = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *service;
    services_.push_back(std::move(service));
    serviceIndex_[std::type_index(typeid(T))] = &ref;
    return ref;
  }
  template <class T>
  T* GetService() const {
    auto it = serviceIndex_.find(std::type_index(typeid(T)));
    return it == serviceIndex_.end() ? nullptr : static_cast<T*>(it->second);
  }

  using HookId = uint64_t;
  HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
  void RemoveFrameHook(HookId id);

  // The object as JSON: name, tag, layer, activity, transform, children and every
  // component's declared fields.
  nlohmann::json Dump(const SceneObject& object) const;

  DelayedCallQueue& delayedCalls() { return delayedCalls_; }
  SequenceRunner& sequences() { return sequences_; }

 private:
  friend class SceneObject;
  friend class Component;

  void Attach(SceneObject& object, Component& component);
  void Refresh(Component& c);
  void RefreshHierarchy(SceneObject& object);
  void EndDeferAwake();
  void QueueStart(Component& c);
  void IndexTag(SceneObject& object);
  void UnindexTag(SceneObject& object);
  void MarkDestroyed(SceneObject& object);
  void MarkDestroyed(Component& c);
  void RunStarts();
  void RunHooks(FramePhase phase);
  void RunDestroys();
  void RunDelayedDestroys();
  void Tear(Component& c);
  void FreeTree(SceneObject& root);

  std::string name_;
  Time time_;
  Random random_;
  Layers layers_;
  bool inFrame_ = false;
  bool quitRequested_ = false;
  uint64_t nextCreation_ = 0;

  std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order
  std::unordered_map<std::string, std::vector<SceneObject*>> byTag_;  // each in creation order
  std::vector<Component*> updateList_;                 // started components, creation order
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<Component>> awakeQueue_;
  int deferAwake_ = 0;
  std::vector<Ref<SceneObject>> destroyedObjects_;
  std::vector<Ref<Component>> destroyedComponents_;
  bool updateListDirty_ = false;
  struct DelayedDestroy {
    double due;
    Ref<SceneObject> object;
  };
  std::vector<DelayedDestroy> delayedDestroys_;

  DelayedCallQueue delayedCalls_;
  SequenceRunner sequences_;

  struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> fn;
  };
  std::vector<Hook> hooks_;
  HookId nextHook_ = 1;

  std::unordered_map<std::type_index, Ref<Component>> instances_;
  std::vector<std::unique_ptr<WorldService>> services_;
  std::unordered_map<std::type_index, WorldService*> serviceIndex_;
};

}  // namespace bl
