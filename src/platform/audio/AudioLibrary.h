#pragma once
// The sound clips a world knows: name, length and an optional file, from data/audio/clips.json:
//
//   {"clips": [{"name": "AK47Shot", "length": 0.45, "file": "audio/weapons/ak47_shot.ogg"}, ...]}
//
// The length (seconds, > 0) is what sources time their playing by, so headless runs behave
// like the window; the file (relative to the data folder) is only read by the frontend and
// may be left out or missing.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

struct AudioClipInfo {
  std::string name;
  float length = 0.f;
  std::string file;
};

class AudioLibrary : public WorldService {
 public:
  // data/audio/clips.json of the build's data folder.
  static std::string DefaultPath();

  // Replace the table with a file's clips. On failure the table stays as it was and `error`
  // names the file, the entry and what was expected.
  bool Load(const std::string& path, std::string& error);
  bool Parse(std::string_view json, const std::string& fileName, std::string& error);

  // Null for an unknown name.
  const AudioClipInfo* Find(std::string_view name) const;
  const std::vector<AudioClipInfo>& clips() const { return clips_; }

 private:
  std::vector<AudioClipInfo> clips_;
};

}  // namespace bl
