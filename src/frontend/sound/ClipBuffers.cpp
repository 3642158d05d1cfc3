/*
 * Decodes a clip's file and uploads it to an OpenAL buffer on first request; clips that name the
 * same file share that buffer.
 */
#include "frontend/sound/ClipBuffers.h"

#include "frontend/sound/SoundFile.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/engine/Log.h"

namespace bl::frontend {

ClipBuffers::~ClipBuffers() {
  for (const auto& [file, buffer] : byFile_)
    if (buffer) alDeleteBuffers(1, &buffer);
}

ALuint ClipBuffers::Get(const AudioClipInfo& clip) {
  if (clip.file.empty()) {
    if (warnedNoFile_.insert(clip.name).second)
      log::Warn("Sound clip \"{}\" names no file in the clip table; it plays silently.", clip.name);
    return 0;
  }
  if (auto it = byFile_.find(clip.file); it != byFile_.end()) return it->second;
  // The entry goes in as 0 before decoding, so an early return leaves the failure remembered and
  // the file is not tried again.
  ALuint& buffer = byFile_[clip.file];
  std::string error;
  const auto sound = LoadSoundFile(gameData_ / clip.file, error);
  if (!sound) {
    log::Warn("Sound clip \"{}\" plays silently: {}", clip.name, error);
    return 0;
  }
  // Clears any older error, so that the check below speaks only for this upload.
  alGetError();
  alGenBuffers(1, &buffer);
  alBufferData(buffer, sound->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, sound->samples.data(),
               static_cast<ALsizei>(sound->samples.size() * sizeof(int16_t)), sound->sampleRate);
  if (const ALenum failure = alGetError(); failure != AL_NO_ERROR) {
    log::Warn("Sound clip \"{}\" plays silently: OpenAL refused its samples ({}).", clip.name, alGetString(failure));
    if (alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
    // The 0 reaches later callers through the map and tells the destructor there is nothing to
    // delete.
    buffer = 0;
  }
  return buffer;
}

}  // namespace bl::frontend
