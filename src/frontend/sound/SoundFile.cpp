/*
 * Decodes a whole sound file into memory through libsndfile, refusing files that hold no frames or
 * more than two channels.
 */
#include "frontend/sound/SoundFile.h"

#include <sndfile.h>

#include <fmt/format.h>

namespace bl::frontend {

std::optional<SoundFile> LoadSoundFile(const std::filesystem::path& file, std::string& error) {
  SF_INFO info{};
  SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
  if (!handle) {
    // With no handle to ask, a null argument makes libsndfile report why the last open failed.
    error = fmt::format("{}: cannot be read as a sound file ({}).", file.string(), sf_strerror(nullptr));
    return std::nullopt;
  }
  std::optional<SoundFile> out;
  if (info.channels < 1 || info.channels > 2) {
    error = fmt::format("{}: has {} channels; a clip is mono or stereo.", file.string(), info.channels);
  } else if (info.frames <= 0 || info.samplerate <= 0) {
    error = fmt::format("{}: holds no sound.", file.string());
  } else {
    SoundFile sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    // A frame holds one sample per channel: 1000 stereo frames need 2000 samples. sf_readf_short
    // counts in frames, both in what it is asked for and in what it returns.
    sound.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_short(handle, sound.samples.data(), info.frames);
    if (read <= 0) {
      error = fmt::format("{}: cannot be decoded ({}).", file.string(), sf_strerror(handle));
    } else {
      // A damaged stream may end early; keep what decoded.
      sound.samples.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));
      out = std::move(sound);
    }
  }
  // Each path after a successful open comes through here, and only after sf_strerror has used the
  // handle.
  sf_close(handle);
  return out;
}

}  // namespace bl::frontend
