/*
 * Keeps time for the sounds of one source and logs each one it starts. Play and PlayOneShot look
 * the clip up, bring the running voices up to date, add a voice with a fresh id and record it.
 * Advance moves the voices forward and drops finished ones, while the const queries add the time
 * still pending, so their answers are current between updates without changing state.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLog.h"
#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"

namespace bl {
namespace {
// As the engine does for delayed calls: float frame times must add up to the clip's length.
constexpr float kEndTolerance = 1e-5f;
bool Finished(float played, float length) { return played >= length - kEndTolerance; }
}  // namespace

const AudioClipInfo* AudioSource::Lookup(const std::string& name, const char* what) const {
  const AudioLibrary* library = world().GetService<AudioLibrary>();
  const AudioClipInfo* info = library ? library->Find(name) : nullptr;
  if (!info)
    log::Warn("AudioSource on \"{}\" cannot {} \"{}\": {}.", gameObject().path(), what, name,
              library ? "there is no such clip in the clip table" : "the world has no clip table");
  return info;
}

void AudioSource::Record(const std::string& clipName, float entryVolume, bool oneShot, uint64_t voice) {
  World& w = world();
  AudioLogEntry e;
  e.frame = w.time().frameCount;
  e.time = w.time().time;
  e.object = gameObject().path();
  e.clip = clipName;
  e.volume = entryVolume;
  e.pitch = pitch;
  e.position = transform().position();
  e.oneShot = oneShot;
  e.maxDistance = maxDistance;
  e.source = this;
  e.voice = voice;
  AudioLog::Of(w).Record(std::move(e));
}

void AudioSource::Play() {
  if (!enabled() || !gameObject().activeInHierarchy()) {
    log::Warn("AudioSource on \"{}\" cannot play \"{}\": it is disabled or its object is inactive.",
              gameObject().path(), clip);
    return;
  }
  const AudioClipInfo* info = Lookup(clip, "play");
  if (!info) return;
  // Settles the time already passed before the voice is added; otherwise the next Advance would
  // charge the new voice for time before it began.
  Advance();
  mainPlaying_ = true;
  // Ids are never reused within a source, so after a restart the old id no longer matches and its
  // voice reads as ended.
  main_ = {nextVoice_++, info->length, 0.f, 1.f};
  Record(clip, math::Clamp01(volume), false, main_.id);
}

void AudioSource::Stop() {
  mainPlaying_ = false;
  oneShots_.clear();
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
  if (!enabled() || !gameObject().activeInHierarchy()) {
    log::Warn("AudioSource on \"{}\" cannot play \"{}\": it is disabled or its object is inactive.",
              gameObject().path(), clipName);
    return;
  }
  const AudioClipInfo* info = Lookup(clipName, "play");
  if (!info) return;
  Advance();
  // A negative scale becomes 0, but there is no upper limit: volume 0.5 with scale 3 logs 1.5.
  const float scale = std::max(0.f, volumeScale);
  oneShots_.push_back({nextVoice_++, info->length, 0.f, scale});
  Record(clipName, math::Clamp01(volume) * scale, true, oneShots_.back().id);
}

float AudioSource::Pending() const {
  // The subtraction is done in double and only the small difference is narrowed, which keeps steps
  // accurate late in a long run. A negative pitch also moves time forward: 0.1 s at pitch -2 gives
  // 0.2 clip seconds.
  return static_cast<float>(world().time().time - advancedTo_) * std::abs(pitch);
}

void AudioSource::Advance() {
  const float step = Pending();
  advancedTo_ = world().time().time;
  if (step <= 0.f) return;
  if (mainPlaying_) {
    // A looping voice keeps adding past its length, so switching loop off after the first pass
    // ends it at the next Advance.
    main_.played += step;
    if (!loop && Finished(main_.played, main_.length)) mainPlaying_ = false;
  }
  for (Voice& v : oneShots_) v.played += step;
  std::erase_if(oneShots_, [](const Voice& v) { return Finished(v.played, v.length); });
}

bool AudioSource::isPlaying() const {
  const float step = Pending();
  if (mainPlaying_ && (loop || !Finished(main_.played + step, main_.length))) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(),
                     [step](const Voice& v) { return !Finished(v.played + step, v.length); });
}

float AudioSource::time() const { return mainPlaying_ ? VoiceTime(main_.id) : 0.f; }

const AudioSource::Voice* AudioSource::FindVoice(uint64_t voice) const {
  const float step = Pending();
  if (mainPlaying_ && main_.id == voice) return loop || !Finished(main_.played + step, main_.length) ? &main_ : nullptr;
  for (const Voice& v : oneShots_)
    if (v.id == voice) return Finished(v.played + step, v.length) ? nullptr : &v;
  return nullptr;
}

bool AudioSource::IsVoicePlaying(uint64_t voice) const { return FindVoice(voice) != nullptr; }

float AudioSource::VoiceVolume(uint64_t voice) const {
  const Voice* v = FindVoice(voice);
  return v ? math::Clamp01(volume) * v->scale : 0.f;
}

float AudioSource::VoiceTime(uint64_t voice) const {
  const Voice* v = FindVoice(voice);
  if (!v) return 0.f;
  const float at = v->played + Pending();
  // The stored time is wrapped only for reading: a 2 second loop with 5 seconds played reads 1.
  return v == &main_ && loop ? math::Repeat(at, v->length) : at;
}

float AudioSource::DistanceGain(float distance) const {
  const float nearest = std::max(minDistance, 0.f);
  // From here on the distance lies above nearest and at or below maxDistance, so neither divisor
  // below can be zero. With distances 10 and 20, a listener at 15 gets 0.5 from Linear and about
  // 0.67 from Logarithmic.
  if (!(distance <= maxDistance)) return 0.f;  // also for a NaN distance
  if (distance <= nearest) return 1.f;
  if (rolloffMode == AudioRolloffMode::Linear) return math::Clamp01((maxDistance - distance) / (maxDistance - nearest));
  return nearest / distance;
}

void AudioSource::OnEnable() {
  advancedTo_ = world().time().time;
  if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() { Advance(); }

}  // namespace bl
