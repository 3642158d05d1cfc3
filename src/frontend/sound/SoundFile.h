#pragma once
// A clip file decoded into 16-bit samples (OGG Vorbis, WAV or anything else libsndfile reads).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bl::frontend {

struct SoundFile {
  int sampleRate = 0;
  int channels = 0;              // 1 or 2
  std::vector<int16_t> samples;  // interleaved
  double length() const {
    return sampleRate > 0 && channels > 0 ? static_cast<double>(samples.size() / channels) / sampleRate : 0.0;
  }
};

// Nothing, and a sentence naming the file and the fault in error, for a file that is missing,
// not a sound, empty or of more than two channels.
std::optional<SoundFile> LoadSoundFile(const std::filesystem::path& file, std::string& error);

}  // namespace bl::frontend
