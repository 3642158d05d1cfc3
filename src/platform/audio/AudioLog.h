#pragma once
// Every sound a world started, in order: what the frontend plays, and what tests and the
// console read instead of listening. It keeps the latest entries (1024 unless told) and
// counts all of them, so a long run stays small and a reader can still ask "what is new
// since entry N".
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/World.h"

namespace bl {

class AudioSource;

struct AudioLogEntry {
  uint64_t index = 0;   // 0 for the first sound the world ever started
  uint64_t frame = 0;
  double time = 0.0;    // game time
  std::string object;   // path of the source's object
  std::string clip;
  float volume = 1.f;   // for a one-shot, the source's volume times the shot's scale
  float pitch = 1.f;
  glm::vec3 position{0.f};
  bool oneShot = false;
  float maxDistance = 0.f;
  Ref<AudioSource> source;  // null once the source is gone
  uint64_t voice = 0;       // the source's id of what this entry started (AudioSource::IsVoicePlaying)
};

class AudioLog : public WorldService {
 public:
  static constexpr size_t kDefaultCapacity = 1024;
  explicit AudioLog(size_t capacity = kDefaultCapacity) : capacity_(capacity > 0 ? capacity : 1) {}

  // The world's log; added with the default capacity when the world has none yet.
  static AudioLog& Of(World& world);

  // Stamps the entry's index.
  void Record(AudioLogEntry entry);

  // Oldest kept first.
  const std::deque<AudioLogEntry>& entries() const { return entries_; }
  // The kept entries whose index is `first` or later.
  std::vector<AudioLogEntry> Since(uint64_t first) const;
  uint64_t totalCount() const { return total_; }
  size_t capacity() const { return capacity_; }
  void Clear() { entries_.clear(); }

  static nlohmann::json ToJson(const AudioLogEntry& entry);

 private:
  size_t capacity_;
  uint64_t total_ = 0;
  std::deque<AudioLogEntry> entries_;
};

}  // namespace bl
