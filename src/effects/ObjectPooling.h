#pragma once
// The effect pooler: one queue of ready (inactive) objects per pool tag, made from templates
// at start, grown on demand up to a limit, handed out at a place and taken back. Bullet
// impacts, decals, dust and blood come from here, so shooting creates and destroys nothing.
// Pools are local to each client; nothing here goes over the network.
//
// One live pooler per world (the world's ObjectPooling slot); the last one created wins. It
// keeps its root object across scene loads unless shouldDestroyOnLoad is set.
//
// The diagnostics ("Pool tag not found!" and the like) are written at warning level, so a
// normal run shows them, and only when isDebug is set. Bad pool definitions are errors
// whatever isDebug says.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "effects/IPooledObject.h"
#include "effects/Pool.h"
#include "platform/engine/World.h"

namespace bl::MyPooler {

class ObjectPooling : public Component {
  BL_COMPONENT(ObjectPooling, Component)
 public:
  // The name of the object Instance creates, and of the template it builds it from when
  // the world's TemplateLibrary has one (so a pooler made on demand has the designer's pools).
  static constexpr std::string_view kObjectName = "ObjectPooler";

  // The live pooler, created if there is none.
  static ObjectPooling& Instance(World& world);
  // The live pooler, or null; creates nothing.
  static ObjectPooling* Live(const World& world) { return world.GetInstance<ObjectPooling>(); }

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("isDebug", isDebug);
    v("shouldDestroyOnLoad", shouldDestroyOnLoad);
    v("extensionSize", extensionSize);
    v("pools", pools);
  }

  // Builds the pools of `pools` that are not built yet, in list order: a holder "<tag>_Pool"
  // under the pooler and `amount` inactive copies of the template in it.
  void CreatePools();
  // An object of the pool, active, at the position with the rotation; null when the tag has
  // no pool or the pool is empty and may not (or can no longer) grow.
  SceneObject* GetFromPool(std::string_view tag, glm::vec3 position, glm::quat rotation);
  // One more copy of the pool's template under its holder, inactive and not queued; null
  // (and an error) when the pool is not built or its template cannot be made.
  SceneObject* IncrementPool(const Pool& p);
  void ReturnToPool(std::string_view tag, SceneObject& object);
  // Every object handed out from this pool goes back.
  void ResetPool(std::string_view tag);
  // Every handed-out pooled object discards itself.
  void ResetAllPools();

  // Ready objects of a pool, and handed-out ones; 0 for a tag without a pool.
  size_t ReadyCount(std::string_view tag) const;
  size_t ActiveCount(std::string_view tag) const;

  // More than this many objects in one pool at start is a typo, held to the limit.
  static constexpr int32_t kMaxAmount = 10000;

  bool isDebug = false;
  bool shouldDestroyOnLoad = false;
  int32_t extensionSize = 0;  // objects created by extension so far, all pools together
  std::vector<Pool> pools;

  // Built by CreatePools.
  std::map<std::string, Ref<SceneObject>, std::less<>> parents;
  std::map<std::string, std::deque<Ref<SceneObject>>, std::less<>> poolDictionary;
  std::map<std::string, std::vector<Ref<SceneObject>>, std::less<>> activeObjects;

  // One handed-out pooled object's DiscardToPool.
  struct DiscardCallback {
    Ref<Component> owner;  // goes null if the object is destroyed while handed out
    IPooledObject* target;
  };
  std::vector<DiscardCallback> onResetPools;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  const Pool* FindPool(std::string_view tag) const;
  SceneObject* MakeCopy(const Pool& p, SceneObject& holder);
  void DebugLog(std::string_view message) const;

  std::set<std::string, std::less<>> reportedTemplates_;  // tags whose template error was logged
  uint64_t unloadingHook_ = 0;
};

}  // namespace bl::MyPooler
