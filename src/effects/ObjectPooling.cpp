#include "effects/ObjectPooling.h"

#include <algorithm>

#include <fmt/format.h>

#include "effects/GenericObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TemplateLibrary.h"

namespace bl::MyPooler {
namespace {

// Copies someone else destroyed read null and are not counted.
template <class Refs>
size_t CountLive(const Refs& refs) {
  return static_cast<size_t>(std::count_if(refs.begin(), refs.end(), [](const auto& o) { return bool(o); }));
}

}  // namespace

ObjectPooling& ObjectPooling::Instance(World& world) {
  if (ObjectPooling* live = Live(world)) return *live;
  ObjectPooling* pooler = nullptr;
  {
    // Fields from the template are in place before the pooler wakes and builds its pools.
    World::AwakeGuard guard(world);
    const auto* library = world.GetService<TemplateLibrary>();
    SceneObject* object = library ? library->Create(kObjectName) : nullptr;
    if (!object) object = &world.CreateObject(std::string(kObjectName));
    object->SetName(std::string(kObjectName));
    object->SetActive(true);
    pooler = object->GetComponent<ObjectPooling>();
    if (!pooler) pooler = &object->AddComponent<ObjectPooling>();
  }
  // Asked for while an outer load still holds Awake back: the pooler is live already and
  // builds its pools when it wakes.
  if (!Live(world)) world.SetInstance(pooler);
  return *pooler;
}

void ObjectPooling::Awake() {
  world().SetInstance(this);
  if (!shouldDestroyOnLoad) {
    // Only roots are kept across loads, so the pooler keeps its whole tree.
    SceneObject* root = &gameObject();
    while (root->parent()) root = root->parent();
    root->SetKeepAcrossScenes(true);
    // Effects handed out stick to the objects they hit; before those go with their scene,
    // every pool takes its objects back.
    if (auto* scenes = SceneManager::Of(world()))
      unloadingHook_ = scenes->AddUnloadingHook([this] {
        for (const auto& entry : activeObjects) ResetPool(entry.first);
      });
  }
  CreatePools();
}

void ObjectPooling::OnDestroy() {
  if (auto* scenes = SceneManager::Of(world()); scenes && unloadingHook_) scenes->RemoveUnloadingHook(unloadingHook_);
}

void ObjectPooling::CreatePools() {
  std::set<std::string, std::less<>> listed;
  for (size_t i = 0; i < pools.size(); ++i) {
    const Pool& p = pools[i];
    if (p.tag.empty()) {
      log::Error("ObjectPooling on \"{}\": pools[{}] has no \"tag\"; that pool is left out.", gameObject().path(), i);
      continue;
    }
    if (!listed.insert(p.tag).second) {
      log::Error("ObjectPooling on \"{}\": pools[{}] repeats the tag \"{}\"; tags must be unique, so only the first "
                 "pool with it is built.",
                 gameObject().path(), i, p.tag);
      continue;
    }
    if (poolDictionary.contains(p.tag)) continue;  // built by an earlier call
    if (p.amount < 0 || p.amount > kMaxAmount)
      log::Error("ObjectPooling on \"{}\": pools[{}] (\"{}\") has \"amount\" {}; it must be 0 to {}, so the pool "
                 "starts with {}.",
                 gameObject().path(), i, p.tag, p.amount, kMaxAmount, std::clamp(p.amount, 0, kMaxAmount));

    SceneObject& holder = world().CreateObject(p.tag + "_Pool", &gameObject());
    parents[p.tag] = holder;
    activeObjects[p.tag];
    std::deque<Ref<SceneObject>> queue;
    for (int32_t n = 0, amount = std::clamp(p.amount, 0, kMaxAmount); n < amount; ++n) {
      SceneObject* copy = MakeCopy(p, holder);
      if (!copy) break;
      queue.emplace_back(*copy);
    }
    poolDictionary[p.tag] = std::move(queue);
  }
}

SceneObject* ObjectPooling::GetFromPool(std::string_view tag, glm::vec3 position, glm::quat rotation) {
  auto queueIt = poolDictionary.find(tag);
  if (queueIt == poolDictionary.end()) {
    DebugLog("Pool tag not found!");
    return nullptr;
  }
  std::deque<Ref<SceneObject>>& queue = queueIt->second;
  SceneObject* object = nullptr;
  // Copies destroyed by someone else are dropped on the way.
  while (!object && !queue.empty()) {
    object = queue.front().get();
    queue.pop_front();
  }
  if (!object) {
    const Pool* p = FindPool(tag);
    if (!p) {  // the list lost the pool after it was built
      DebugLog("Pool tag not found!");
      return nullptr;
    }
    if (!p->shouldExpandPool) {
      DebugLog(fmt::format("You have no object left on your pool: {}.", tag));
      return nullptr;
    }
    if (p->extensionLimit > 0 && p->extensionLimit <= extensionSize) {
      DebugLog(fmt::format("You have no room left for extension on your pool: {}.", tag));
      return nullptr;
    }
    object = IncrementPool(*p);
    if (!object) return nullptr;
    DebugLog(fmt::format("{} pool incremented!", tag));
    ++extensionSize;
  }

  // Placed before it wakes, so that what starts on enable (the impact sound) starts here.
  object->transform().SetPositionAndRotation(position, rotation);
  object->SetActive(true);
  if (auto* pooled = object->GetComponent<IPooledObject>()) {
    pooled->OnRequestedFromPool();
    onResetPools.push_back({Ref<Component>(dynamic_cast<Component*>(pooled)), pooled});
  }
  auto& active = activeObjects[std::string(tag)];
  if (std::find(active.begin(), active.end(), object) == active.end()) active.emplace_back(*object);
  return object;
}

SceneObject* ObjectPooling::IncrementPool(const Pool& p) {
  auto holder = parents.find(p.tag);
  if (holder == parents.end() || !holder->second) {
    log::Error("ObjectPooling on \"{}\" cannot extend the pool \"{}\": it has not been built.", gameObject().path(),
               p.tag);
    return nullptr;
  }
  return MakeCopy(p, *holder->second);
}

void ObjectPooling::ReturnToPool(std::string_view tag, SceneObject& object) {
  auto queueIt = poolDictionary.find(tag);
  if (queueIt == poolDictionary.end()) {
    DebugLog("Pool tag not found!");
    return;
  }
  if (auto active = activeObjects.find(tag); active != activeObjects.end())
    std::erase_if(active->second, [&](const Ref<SceneObject>& o) { return !o || o == &object; });
  // A second return of the same object must not let it be handed out twice.
  auto& queue = queueIt->second;
  if (std::find(queue.begin(), queue.end(), &object) == queue.end()) queue.emplace_back(object);
  object.SetActive(false);
  // Effects are handed out under the objects they stick to (a door); back home, they outlive
  // those objects and the next scene load.
  auto holder = parents.find(tag);
  if (holder != parents.end() && holder->second && object.parent() != holder->second.get())
    object.transform().SetParent(&holder->second->transform());
  auto* pooled = object.GetComponent<IPooledObject>();
  if (pooled && !onResetPools.empty()) {
    // Like removing a handler: the last one added for this object goes.
    auto it = std::find_if(onResetPools.rbegin(), onResetPools.rend(),
                           [&](const DiscardCallback& c) { return c.target == pooled; });
    if (it != onResetPools.rend()) onResetPools.erase(std::next(it).base());
  }
}

void ObjectPooling::ResetPool(std::string_view tag) {
  auto active = activeObjects.find(tag);
  if (active == activeObjects.end() || !poolDictionary.contains(tag)) {
    DebugLog(fmt::format("Couldn't reset the pool '{}': Pool tag not found!", tag));
    return;
  }
  // Each discard edits the list.
  const std::vector<Ref<SceneObject>> handedOut = active->second;
  for (const Ref<SceneObject>& ref : handedOut) {
    SceneObject* object = ref.get();
    if (!object) continue;
    if (auto* pooled = object->GetComponent<IPooledObject>())
      pooled->DiscardToPool();
    else
      ReturnToPool(tag, *object);  // nothing of its own to discard with
  }
}

void ObjectPooling::ResetAllPools() {
  if (onResetPools.empty()) return;
  const std::vector<DiscardCallback> callbacks = onResetPools;
  for (const DiscardCallback& c : callbacks)
    if (c.owner) c.target->DiscardToPool();
  std::erase_if(onResetPools, [](const DiscardCallback& c) { return !c.owner; });
}

size_t ObjectPooling::ReadyCount(std::string_view tag) const {
  auto it = poolDictionary.find(tag);
  return it == poolDictionary.end() ? 0 : CountLive(it->second);
}

size_t ObjectPooling::ActiveCount(std::string_view tag) const {
  auto it = activeObjects.find(tag);
  return it == activeObjects.end() ? 0 : CountLive(it->second);
}

const Pool* ObjectPooling::FindPool(std::string_view tag) const {
  auto it = std::find_if(pools.begin(), pools.end(), [&](const Pool& p) { return p.tag == tag; });
  return it == pools.end() ? nullptr : &*it;
}

SceneObject* ObjectPooling::MakeCopy(const Pool& p, SceneObject& holder) {
  const auto* library = world().GetService<TemplateLibrary>();
  if (!library || !library->Has(p.prefab)) {
    // Said once per pool; an empty pool then fails quietly like any other.
    if (reportedTemplates_.insert(p.tag).second) {
      if (library)
        log::Error("ObjectPooling on \"{}\": the pool \"{}\" names the template \"{}\" in \"prefab\", which is not a "
                   "template of data/templates; the pool has no objects.",
                   gameObject().path(), p.tag, p.prefab);
      else  // the loader's check of templates builds them in a world of their own, without data
        log::Debug("ObjectPooling on \"{}\": the world has no templates, so the pool \"{}\" has no objects.",
                   gameObject().path(), p.tag);
    }
    return nullptr;
  }
  SceneObject* copy;
  {
    // Inactive before it wakes: a copy's components start when it is handed out.
    World::AwakeGuard guard(world());
    copy = library->Create(p.prefab);
    copy->SetActive(false);
    copy->transform().SetParent(&holder.transform(), false);
  }
  if (auto* generic = copy->GetComponent<GenericObject>()) {
    if (generic->poolTag.empty()) {
      generic->poolTag = p.tag;  // a template may serve any pool
    } else if (generic->poolTag != p.tag && reportedTemplates_.insert(p.tag).second) {
      log::Error("ObjectPooling on \"{}\": the template \"{}\" of the pool \"{}\" has a GenericObject whose \"poolTag\" "
                 "is \"{}\", so its objects go back to another pool.",
                 gameObject().path(), p.prefab, p.tag, generic->poolTag);
    }
  }
  return copy;
}

void ObjectPooling::DebugLog(std::string_view message) const {
  if (isDebug) log::Warn("{}", message);
}

}  // namespace bl::MyPooler
