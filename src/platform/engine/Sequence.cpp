/*
 * Owns coroutine frames and drives them. Start takes over the handle and runs the body up to its
 * first wait, Resume continues what is due at most once per frame, and Compact frees what has
 * ended. Stopping only marks an entry, because a body may stop itself while it is on the stack. An
 * entry whose owner is gone counts as stopped.
 */
#include "platform/engine/Sequence.h"

#include <algorithm>

#include "platform/engine/Component.h"
#include "platform/engine/DelayedCallQueue.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace bl {

SequenceRunner::~SequenceRunner() {
  for (Entry& e : entries_) e.handle.destroy();
}

SequenceId SequenceRunner::Start(Component& owner, Sequence sequence, uint64_t frame, double now) {
  Sequence::Handle h = sequence.Release();
  // Ids begin at 1, so 0 can say that there was nothing to run.
  if (!h) return 0;
  SequenceId id = nextId_++;
  entries_.push_back({id, Ref<Component>(owner), h, 0.0, frame, false});
  // The entry is stored first, so a StopAll from within the body already finds it.
  Run(entries_.size() - 1, frame, now);
  return id;
}

void SequenceRunner::Run(size_t index, uint64_t frame, double now) {
  Sequence::Handle h = entries_[index].handle;
  h.promise().wait = Sequence::Wait::None;
  ++running_;
  h.resume();
  --running_;
  Entry& e = entries_[index];  // the body may have started others and moved the storage
  e.lastFrame = frame;
  if (h.done()) {
    e.finished = true;
    if (h.promise().error) {
      try {
        std::rethrow_exception(h.promise().error);
      } catch (const std::exception& ex) {
        Component* owner = e.owner.get();
        log::Error("A sequence of {} on \"{}\" failed: {}", owner ? owner->type().name() : "a destroyed component",
                   owner ? owner->gameObject().path() : "", ex.what());
      } catch (...) {
        log::Error("A sequence failed with an unknown error.");
      }
    }
  } else {
    // A next-frame wait stores 0, which leaves lastFrame as the only gate. A wait of 0.5 s begun
    // at time 2.0 stores 2.5, and Resume lets it through up to kTimeSlack early.
    e.until = h.promise().wait == Sequence::Wait::Seconds ? now + h.promise().seconds : 0.0;
  }
}

void SequenceRunner::Stop(SequenceId id) {
  for (Entry& e : entries_)
    if (e.id == id) e.finished = true;
}

void SequenceRunner::StopAll(const Component& owner) {
  for (Entry& e : entries_)
    if (e.owner.get() == &owner) e.finished = true;
}

bool SequenceRunner::IsRunning(SequenceId id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [id](const Entry& e) { return e.id == id && !e.finished && e.owner; });
}

void SequenceRunner::Resume(uint64_t frame, double now) {
  // Sequences started during this pass ran their first part already and wait for the next frame.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.finished || !e.owner || e.lastFrame == frame || now + kTimeSlack < e.until) continue;
    Run(i, frame, now);
  }
  Compact();
}

void SequenceRunner::Compact() {
  if (running_ > 0) return;  // never free a frame that may be on the stack
  std::erase_if(entries_, [](Entry& e) {
    if (!e.finished && e.owner) return false;
    e.handle.destroy();
    return true;
  });
}

}  // namespace bl
