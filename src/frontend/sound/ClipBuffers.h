#pragma once
// The OpenAL buffers of the clips' files, decoded on first use and kept while the device is
// open. A clip without a file, or whose file cannot be played, warns once and plays nothing.
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>

#include <AL/al.h>

namespace bl {
struct AudioClipInfo;
}

namespace bl::frontend {

class ClipBuffers {
 public:
  explicit ClipBuffers(std::filesystem::path gameData) : gameData_(std::move(gameData)) {}
  ClipBuffers(const ClipBuffers&) = delete;
  ClipBuffers& operator=(const ClipBuffers&) = delete;
  // With the context still current.
  ~ClipBuffers();

  // The clip's buffer, or 0.
  ALuint Get(const AudioClipInfo& clip);

 private:
  std::filesystem::path gameData_;
  std::unordered_map<std::string, ALuint> byFile_;  // 0 for a file that failed
  std::set<std::string, std::less<>> warnedNoFile_;
};

}  // namespace bl::frontend
