// Trigger contacts. Once per physics phase that stepped, every trigger looks for the colliders
// it overlaps; a pair counts when at least one side moves (is on a Rigidbody or is a
// CharacterController), as in the common engines, so triggers resting against walls stay quiet.
// Enter and exit go to every live component of both objects, exits first, each in pair order.
// A collider that leaves the world while inside (disabled, deactivated, destroyed) exits at
// once, since it may not exist by the next physics phase.
#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsInternal.h"

namespace bl {

using namespace detail;

namespace {

bool PairLess(const auto& x, const auto& y) { return x.ka != y.ka ? x.ka < y.ka : x.kb < y.kb; }

void SendTo(SceneObject& object, Collider& other, bool enter) {
  Ref<SceneObject> alive(object);
  // The object going away hears nothing; the one staying hears the other leave.
  for (size_t i = 0; alive && i < object.components().size(); ++i) {
    if (object.destroyed() || !object.activeInHierarchy()) return;
    Component& c = *object.components()[i];
    if (!c.isActiveAndEnabled() || c.destroyed()) continue;
    if (enter)
      c.OnTriggerEnter(other);
    else
      c.OnTriggerExit(other);
  }
}

}  // namespace

namespace {
// Callbacks may destroy things; outside a frame (DestroyImmediate) that frees them at once.
struct PhysicsEvent {
  Ref<Collider> a, b;
  uint64_t ka, kb;
};
}  // namespace

void PhysicsWorld::Deliver(Collider& a, Collider& b, bool enter) {
  Ref<Collider> keepA(a), keepB(b);
  SendTo(a.gameObject(), b, enter);
  if (keepA && keepB) SendTo(b.gameObject(), a, enter);
}

void PhysicsWorld::UpdateTriggers() {
  auto moves = [](const Collider& c) { return c.attachedRigidbody() || c.isCharacter_; };
  // The body or character a collider moves with: its character, else the outermost body above
  // it (what a body carries moves with it, even on a body of its own). A character carries its
  // bodies too: a kinematic volume on the character feels walls, never the character itself.
  // The parts of one thing never trigger each other (a character's own sound volumes against
  // its capsule, a body's hit zones and the gun in its hands against its own trigger), as in
  // the common engines.
  auto mover = [](const Collider& c) -> const Component* {
    if (c.isCharacter_) return &c;
    if (const Component* character = c.gameObject().GetComponentInParent<CharacterController>()) return character;
    const Component* body = c.attachedRigidbody();
    for (const SceneObject* o = c.gameObject().parent(); o; o = o->parent())
      if (const Rigidbody* b = o->GetComponent<Rigidbody>(); b && b->enabled()) body = b;
    return body;
  };
  auto& found = scratchPairs_;
  found.clear();
  for (Collider* t : colliders_) {
    if (!t->registeredTrigger_ || !t->inBroadphase_) continue;
    const Bounds box = t->bounds();
    const Component* tMover = mover(*t);
    auto visit = [&](const btBroadphaseProxy* proxy) {
      ForEachCollider(proxy, [&](Collider& o) {
        if (&o == t || !o.shape_ || &o.gameObject() == &t->gameObject()) return;
        if (o.registeredTrigger_ && o.creationIndex() < t->creationIndex()) return;  // found from o's side
        if (!moves(*t) && !moves(o)) return;
        if (tMover && tMover == mover(o)) return;
        if (!Overlaps(*t, o)) return;
        const bool tFirst = t->creationIndex() < o.creationIndex();
        Collider* a = tFirst ? t : &o;
        Collider* b = tFirst ? &o : t;
        found.push_back({a, b, a->creationIndex(), b->creationIndex(), false});
      });
    };
    AabbVisitor<decltype(visit)> visitor(visit);
    broadphase_->aabbTest(ToBt(box.min), ToBt(box.max), visitor);
  }
  std::sort(found.begin(), found.end(), [](const TriggerPair& x, const TriggerPair& y) { return PairLess(x, y); });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const TriggerPair& x, const TriggerPair& y) { return x.ka == y.ka && x.kb == y.kb; }),
              found.end());

  std::vector<PhysicsEvent> exits, enters;
  size_t i = 0, j = 0;
  while (i < pairs_.size() || j < found.size()) {
    if (j == found.size() || (i < pairs_.size() && PairLess(pairs_[i], found[j]))) {
      if (pairs_[i].entered) exits.push_back({pairs_[i].a, pairs_[i].b, pairs_[i].ka, pairs_[i].kb});
      ++i;
    } else if (i == pairs_.size() || PairLess(found[j], pairs_[i])) {
      enters.push_back({found[j].a, found[j].b, found[j].ka, found[j].kb});
      ++j;
    } else {
      found[j].entered = pairs_[i].entered;
      ++i;
      ++j;
    }
  }
  pairs_.swap(found);

  for (const PhysicsEvent& e : exits)
    if (e.a && e.b) Deliver(*e.a, *e.b, false);
  for (const PhysicsEvent& e : enters) {
    // A callback may have taken one of them out of the world since.
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), e, [](const TriggerPair& x, const PhysicsEvent& y) {
      return x.ka != y.ka ? x.ka < y.ka : x.kb < y.kb;
    });
    if (it == pairs_.end() || it->ka != e.ka || it->kb != e.kb || it->entered || !e.a || !e.b) continue;
    it->entered = true;
    Deliver(*e.a, *e.b, true);
  }
}

void PhysicsWorld::RaiseExits(Collider& c) {
  std::vector<PhysicsEvent> ending;
  for (const TriggerPair& p : pairs_)
    if ((p.a == &c || p.b == &c) && p.entered) ending.push_back({p.a, p.b, p.ka, p.kb});
  std::erase_if(pairs_, [&c](const TriggerPair& p) { return p.a == &c || p.b == &c; });
  for (const PhysicsEvent& e : ending)
    if (e.a && e.b) Deliver(*e.a, *e.b, false);
}

}  // namespace bl
