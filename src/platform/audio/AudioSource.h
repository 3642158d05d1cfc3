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
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

struct AudioClipInfo;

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
    v("maxDistance", maxDistance);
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

  std::string clip;
  float volume = 1.f;        // 0 to 1
  float pitch = 1.f;         // playback speed
  float maxDistance = 500.f;  // metres beyond which it is not heard
  bool loop = false;
  bool playOnAwake = true;   // plays whenever the source becomes enabled, as the common engines do
  float spatialBlend = 0.f;  // 0 flat, 1 fully positioned in the world

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Voice {
    float length;
    float played;  // clip seconds
  };
  const AudioClipInfo* Lookup(const std::string& name, const char* what) const;
  void Record(const std::string& clipName, float entryVolume, bool oneShot);
  // Clip seconds that have passed since the last Advance, at the current pitch.
  float Pending() const;
  void Advance();

  bool mainPlaying_ = false;
  Voice main_{0.f, 0.f};
  std::vector<Voice> oneShots_;
  double advancedTo_ = 0.0;  // game time up to which voices have been advanced
};

}  // namespace bl
