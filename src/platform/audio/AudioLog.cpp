/*
 * Keeps a bounded queue of the sounds a world started, numbered by a running total. Numbers stay
 * unique after old entries drop out or Clear empties the queue, because neither resets the total.
 */
#include "platform/audio/AudioLog.h"

#include <nlohmann/json.hpp>

namespace bl {

AudioLog& AudioLog::Of(World& world) {
  if (AudioLog* log = world.GetService<AudioLog>()) return *log;
  return world.AddService<AudioLog>();
}

// With capacity 1024, the 1025th entry gets index 1024 and pushes out index 0.
void AudioLog::Record(AudioLogEntry entry) {
  entry.index = total_++;
  if (entries_.size() == capacity_) entries_.pop_front();
  entries_.push_back(std::move(entry));
}

std::vector<AudioLogEntry> AudioLog::Since(uint64_t first) const {
  std::vector<AudioLogEntry> out;
  for (const AudioLogEntry& e : entries_)
    if (e.index >= first) out.push_back(e);
  return out;
}

nlohmann::json AudioLog::ToJson(const AudioLogEntry& e) {
  return {{"index", e.index},
          {"frame", e.frame},
          {"time", e.time},
          {"object", e.object},
          {"clip", e.clip},
          {"volume", e.volume},
          {"pitch", e.pitch},
          {"position", {e.position.x, e.position.y, e.position.z}},
          {"oneShot", e.oneShot},
          {"maxDistance", e.maxDistance}};
}

}  // namespace bl
