/*
 * Gives components their link to the world: the enabled flag, calls to methods by name, delayed
 * calls and sequences. The world's queues hold the delayed calls and sequences, while each
 * component keeps one slot per delayed method with a pending count and an epoch. Invoke schedules
 * through the queue, and the cancel and query methods work from the slots.
 */
#include "platform/engine/Component.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"

namespace bl {

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Without an object there is no world to tell, so only the flag is stored.
  if (object_) world().Refresh(*this);
}

CallResult Component::CallMethod(std::string_view name, std::span<const Value> args, MethodKinds allowed) {
  const MethodInfo* m = type().FindMethod(name);
  return m ? CallMethod(*m, args, allowed) : CallResult::UnknownMethod;
}

CallResult Component::CallMethod(const MethodInfo& m, std::span<const Value> args, MethodKinds allowed) {
  // The kind is tested before the arguments, so a call that fails on both reports WrongKind. The
  // method runs only after both tests pass.
  if ((m.kinds & allowed) == 0) return CallResult::WrongKind;
  if (!m.Accepts(args)) return CallResult::WrongArguments;
  m.invoke(*this, args);
  return CallResult::Ok;
}

bool Component::Invoke(std::string_view method, float delaySeconds) {
  const MethodInfo* m = type().FindMethod(method);
  if (!m || !m->Has(MethodKind::DelayedCall)) {
    log::Warn("{} on \"{}\" has no delayed-call method \"{}\".", type().name(), object_->path(), method);
    return false;
  }
  if (destroyed_) return false;
  World& w = world();
  // A negative delay counts as 0: at game time 10, a delay of -2 is due at 10.
  w.delayedCalls_.Schedule(*this, *m, w.time().time + std::max(0.f, delaySeconds));
  return true;
}

// Finds or adds the method's slot. Adding may move the vector, so a returned reference must not be
// kept across another call.
Component::InvokeSlot& Component::SlotFor(const MethodInfo& method) {
  for (InvokeSlot& s : invokeSlots_)
    if (s.method == &method) return s;
  invokeSlots_.push_back({&method, 0, 0});
  return invokeSlots_.back();
}

const Component::InvokeSlot* Component::FindSlot(std::string_view name) const {
  for (const InvokeSlot& s : invokeSlots_)
    if (s.method->name == name) return &s;
  return nullptr;
}

void Component::CancelInvoke(std::string_view method) {
  auto* slot = const_cast<InvokeSlot*>(FindSlot(method));
  if (!slot || slot->pending == 0) return;
  // The count must be passed on before it is cleared. With three calls pending, the queue hears of
  // 3 orphans, pending drops to 0 and the epoch rises by one, which sets later calls apart from
  // the cancelled ones.
  world().delayedCalls_.NoteOrphans(slot->pending);
  slot->pending = 0;
  ++slot->epoch;
}

void Component::CancelInvoke() {
  for (InvokeSlot& s : invokeSlots_)
    if (s.pending) CancelInvoke(s.method->name);
}

bool Component::IsInvoking(std::string_view method) const {
  const InvokeSlot* slot = FindSlot(method);
  return slot && slot->pending > 0;
}

bool Component::IsInvoking() const {
  return std::any_of(invokeSlots_.begin(), invokeSlots_.end(), [](const InvokeSlot& s) { return s.pending > 0; });
}

SequenceId Component::StartSequence(Sequence sequence) {
  // Only the object's state is tested, so a disabled component on an active object is not turned
  // away here. A refusal returns id 0.
  if (destroyed_ || !object_->activeInHierarchy()) {
    log::Warn("{} on \"{}\" cannot start a sequence: its object is {}.", type().name(), object_->path(),
              destroyed_ ? "destroyed" : "inactive");
    return 0;
  }
  World& w = world();
  return w.sequences_.Start(*this, std::move(sequence), w.time().frameCount, w.time().time);
}

void Component::StopSequence(SequenceId id) { world().sequences_.Stop(id); }
void Component::StopAllSequences() { world().sequences_.StopAll(*this); }
bool Component::IsSequenceRunning(SequenceId id) const { return world().sequences_.IsRunning(id); }

}  // namespace bl
