#pragma once
// A sound emitter on a scene object. Nothing is heard headless: playing a clip writes an
// entry into the world's AudioLog (which the frontend plays from) and the source keeps time
// as if the sound were playing, so game code that waits for a sound to end behaves the same
// in a window and in a test.
//
// Timing runs on game time: a clip plays for length / |pitch| seconds of game time (time
// scale 0 holds it; a pitch of 0 holds it too, until Stop). Pitch changes take effect from
// the frame they are made. One-shots count as playing while they last. A looping clip plays
// until stopped. Disabling the source or deactivating its object stops it.
//
// Each Play and PlayOneShot starts a voice with an id of its own, written into the log entry;
// the frontend plays the entry and asks the source after that voice every frame, so a Stop, a
// restart or the source's end silences exactly what it should.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

struct AudioClipInfo;

// How a positioned source fades with distance. Logarithmic falls as minDistance / distance,
// as a real sound does; Linear falls evenly from minDistance to maxDistance.
enum class AudioRolloffMode : int32_t { Logarithmic = 0, Linear = 1 };

class AudioSource : public Component {
  BL_COMPONENT(AudioSource, Component)
 public:
  static void DeclareMethods(MethodRegistrar<AudioSource>& m) {
    m.Button("Play", &AudioSource::Play);
    m.Button("Stop", &AudioSource::Stop);
  }
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("clip", clip);
    v("volume", volume);
    v("pitch", pitch);
    v("minDistance", minDistance);
    v("maxDistance", maxDistance);
    v("rolloffMode", rolloffMode);
    v("loop", loop);
    v("playOnAwake", playOnAwake);
    v("spatialBlend", spatialBlend);
  }

  // Restarts the clip from its beginning. An unknown clip (or a world without an
  // AudioLibrary) plays nothing and warns.
  void Play();
  // Stops the clip and every one-shot of this source.
  void Stop();
  // Plays a clip over whatever is playing, at volume × volumeScale; it never loops.
  void PlayOneShot(const std::string& clipName, float volumeScale = 1.f);
  bool isPlaying() const;
  // Seconds into the clip (wrapped for a loop); 0 when it is not playing.
  float time() const;

  // Whether the voice of that id (from the log entry) is still playing.
  bool IsVoicePlaying(uint64_t voice) const;
  // Its volume now: the source's volume, times the shot's scale for a one-shot; 0 once it ended.
  float VoiceVolume(uint64_t voice) const;
  // Seconds into its clip (wrapped for a loop); 0 once it ended.
  float VoiceTime(uint64_t voice) const;
  // How loud a listener that far away hears the source, 0 to 1: fully up to minDistance, then
  // falling by rolloffMode, and nothing beyond maxDistance.
  float DistanceGain(float distance) const;

  std::string clip;
  float volume = 1.f;        // 0 to 1
  float pitch = 1.f;         // playback speed
  float minDistance = 1.f;    // metres within which it is heard at full volume
  float maxDistance = 500.f;  // metres beyond which it is not heard
  AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
  bool loop = false;
  bool playOnAwake = true;   // plays whenever the source becomes enabled, as the common engines do
  float spatialBlend = 0.f;  // 0 flat, 1 fully positioned in the world

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Voice {
    uint64_t id;
    float length;
    float played;  // clip seconds
    float scale;   // a one-shot's volume scale; 1 for the clip
  };
  const AudioClipInfo* Lookup(const std::string& name, const char* what) const;
  void Record(const std::string& clipName, float entryVolume, bool oneShot, uint64_t voice);
  const Voice* FindVoice(uint64_t voice) const;
  // Clip seconds that have passed since the last Advance, at the current pitch.
  float Pending() const;
  void Advance();

  bool mainPlaying_ = false;
  Voice main_{0, 0.f, 0.f, 1.f};
  uint64_t nextVoice_ = 1;
  std::vector<Voice> oneShots_;
  double advancedTo_ = 0.0;  // game time up to which voices have been advanced
};

}  // namespace bl
