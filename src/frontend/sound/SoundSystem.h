#pragma once
// Plays a world's audio sources through OpenAL Soft. The world's AudioLog says what started;
// each started voice then follows its AudioSource every frame (position, volume, pitch, loop,
// distance fade) until the source says it ended, was stopped or is gone. The listener sits on
// the active camera. Headless runs never make one, so they open no device.
//
// Positions: our frame is left-handed (+z forward), OpenAL's right-handed (-z forward), so z is
// mirrored on the way in. OpenAL's own distance model is off: the source's rolloff is applied
// here, so that "not heard beyond maxDistance" holds exactly.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>
#include <glm/vec3.hpp>

#include "platform/audio/AudioSource.h"
#include "platform/engine/World.h"

namespace bl::frontend {

class ClipBuffers;

class SoundSystem {
 public:
  // Opens the default device, or the named one. Without one, the returned system plays
  // nothing and has logged one warning saying so. gameData is the data folder (clip files are
  // relative to it).
  static std::unique_ptr<SoundSystem> Open(const std::filesystem::path& gameData, const std::string& device = {});
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  // Once per drawn frame, after the world's frame: starts what the world's audio sources began
  // this frame, follows their positions, stops what stopped, puts the listener on the active
  // camera. Given another world than last time, it drops what the old one played.
  void Update(World& world);
  bool hasDevice() const { return context_ != nullptr; }

  // What OpenAL is playing, read back from it, to check what is heard.
  struct Voice {
    std::string object;  // path of the source's object when it started
    std::string clip;
    float gain = 0.f;
    float pitch = 0.f;
    float offset = 0.f;       // seconds into the file
    glm::vec3 position{0.f};  // in our frame; zero for a flat (unpositioned) source
    bool positioned = false;
    bool looping = false;
    bool paused = false;  // a pitch of 0 holds the sound
  };
  std::vector<Voice> Playing() const;

 private:
  SoundSystem(std::filesystem::path gameData, ALCdevice* device, ALCcontext* context);
  struct Playback {
    ALuint source;
    Ref<AudioSource> owner;
    uint64_t voice;
    bool oneShot;
    std::string object;
    std::string clip;
  };
  void FollowListener(World& world);
  void StartNew(World& world);
  // False once the voice is over: OpenAL finished it, or its source stopped it or is gone.
  bool Follow(const Playback& p) const;
  void StopAll();

  std::filesystem::path gameData_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  std::unique_ptr<ClipBuffers> buffers_;
  std::vector<Playback> playing_;
  const World* world_ = nullptr;
  uint64_t nextEntry_ = 0;  // the first AudioLog entry not yet looked at
  glm::vec3 listener_{0.f};
  bool warnedFull_ = false;
};

}  // namespace bl::frontend
