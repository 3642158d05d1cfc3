/*
 * Plays the game's own voices through OpenAL. Each Update places the listener at the main camera,
 * starts sources for new AudioLog entries, then copies volume, position, pitch and looping from
 * each AudioSource to its OpenAL source. A Playback ties the two together until the game's voice
 * ends, its owner goes or OpenAL reaches the end of the samples. nextEntry_ marks how far the log
 * has been read. Without a device context_ is null, and Update and Playing do nothing.
 */
#include "frontend/sound/SoundSystem.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "frontend/sound/ClipBuffers.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLog.h"
#include "platform/engine/Log.h"
#include "platform/engine/MathUtil.h"
#include "platform/render/Camera.h"

namespace bl::frontend {
namespace {
// The engine's axes are left-handed and OpenAL's right-handed, so z changes sign: (1, 2, 3)
// becomes (1, 2, -3). Applying it twice gives the first vector back, which Playing relies on.
glm::vec3 ToAl(glm::vec3 v) { return {v.x, v.y, -v.z}; }
}  // namespace

std::unique_ptr<SoundSystem> SoundSystem::Open(const std::filesystem::path& gameData, const std::string& device) {
  ALCdevice* dev = alcOpenDevice(device.empty() ? nullptr : device.c_str());
  ALCcontext* context = dev ? alcCreateContext(dev, nullptr) : nullptr;
  if (!context || !alcMakeContextCurrent(context)) {
    const std::string which = device.empty() ? "the default sound device" : "the sound device \"" + device + "\"";
    log::Warn("No sound: {} {}; the game plays silently.", which, dev ? "has no playable context" : "cannot be opened");
    // The context goes first, since a device that still has contexts cannot be closed.
    if (context) alcDestroyContext(context);
    if (dev) alcCloseDevice(dev);
    return std::unique_ptr<SoundSystem>(new SoundSystem(gameData, nullptr, nullptr));
  }
  // Follow works out the fade itself with DistanceGain; OpenAL's own model on top would count
  // distance twice.
  alDistanceModel(AL_NONE);
  alDopplerFactor(0.f);
  return std::unique_ptr<SoundSystem>(new SoundSystem(gameData, dev, context));
}

SoundSystem::SoundSystem(std::filesystem::path gameData, ALCdevice* device, ALCcontext* context)
    : gameData_(std::move(gameData)), device_(device), context_(context) {
  // StartNew uses buffers_ without a test, which holds because Update returns early when there is
  // no context.
  if (context_) buffers_ = std::make_unique<ClipBuffers>(gameData_);
}

SoundSystem::~SoundSystem() {
  if (!context_) return;
  alcMakeContextCurrent(context_);
  // Sources go before buffers because OpenAL refuses to delete a buffer that a source still uses.
  // Both need the context current, so it is released only afterwards.
  StopAll();
  buffers_.reset();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

void SoundSystem::StopAll() {
  for (const Playback& p : playing_) {
    alSourceStop(p.source);
    alDeleteSources(1, &p.source);
  }
  playing_.clear();
}

void SoundSystem::Update(World& world) {
  if (!context_) return;
  alcMakeContextCurrent(context_);
  const AudioLog* log = world.GetService<AudioLog>();
  // A log shorter than what was read is a new world at the old one's address.
  if (&world != world_ || (log ? log->totalCount() : 0) < nextEntry_) {
    StopAll();
    world_ = &world;
    // Every kept entry is looked at: what has ended is skipped, what still plays joins in
    // where the game has it.
    nextEntry_ = 0;
  }
  // Comes before Follow, which measures distances from the listener_ set here.
  FollowListener(world);
  StartNew(world);
  // Runs after StartNew so that new sources get their gain and pitch and begin to play in this
  // same Update. The OpenAL source is deleted before its record, which holds the only copy of its
  // id.
  std::erase_if(playing_, [this](const Playback& p) {
    if (Follow(p)) return false;
    alSourceStop(p.source);
    alDeleteSources(1, &p.source);
    return true;
  });
}

void SoundSystem::FollowListener(World& world) {
  const Camera* camera = Camera::Main(world);
  if (!camera) return;  // keep the last place rather than jump to the origin
  const Transform& t = camera->transform();
  // Kept in the engine's axes, because Follow compares it with positions that are not converted.
  listener_ = t.position();
  const glm::vec3 at = ToAl(t.forward()), up = ToAl(t.up());
  const float orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
  const glm::vec3 p = ToAl(listener_);
  alListener3f(AL_POSITION, p.x, p.y, p.z);
  alListenerfv(AL_ORIENTATION, orientation);
}

void SoundSystem::StartNew(World& world) {
  const AudioLog* log = world.GetService<AudioLog>();
  if (!log || log->totalCount() <= nextEntry_) return;
  const AudioLibrary* library = world.GetService<AudioLibrary>();
  for (const AudioLogEntry& e : log->Since(nextEntry_)) {
    // Moved on before any of the skips below, so an entry that is passed over, even for want of a
    // free voice, is not tried again.
    nextEntry_ = e.index + 1;
    // Restarted or stopped within the frame, or gone with its object: nothing to hear.
    if (!e.source || !e.source->IsVoicePlaying(e.voice)) continue;
    const AudioClipInfo* clip = library ? library->Find(e.clip) : nullptr;
    const ALuint buffer = clip ? buffers_->Get(*clip) : 0;
    if (!buffer) continue;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
      if (!warnedFull_)
        log::Warn("Sound: OpenAL has no free voice for \"{}\" on \"{}\"; sounds beyond its limit are dropped.", e.clip,
                  e.object);
      warnedFull_ = true;
      continue;
    }
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    // Started earlier in the frame, or before this system met the world: catch up. An offset
    // past the file's end is refused, and the voice ends on its own.
    if (const float at = e.source->VoiceTime(e.voice); at > 0.f) {
      alSourcef(source, AL_SEC_OFFSET, at);
      // Drops the error of a refused offset; the source then simply starts from the beginning.
      alGetError();
    }
    playing_.push_back({source, e.source, e.voice, e.oneShot, e.object, e.clip});
  }
}

// Returns false when the source should be released; otherwise brings it in line with the game's
// current values. This is also where a new source is first started.
bool SoundSystem::Follow(const Playback& p) const {
  const AudioSource* s = p.owner.get();
  if (!s || !s->IsVoicePlaying(p.voice)) return false;
  ALint state = AL_INITIAL;
  alGetSourcei(p.source, AL_SOURCE_STATE, &state);
  // A source not yet started reports AL_INITIAL, so it is not taken for one that has ended.
  if (state == AL_STOPPED) return false;

  const glm::vec3 position = s->transform().position();
  const float blend = math::Clamp01(s->spatialBlend);
  const float fade = s->DistanceGain(glm::distance(position, listener_));
  // The blend weighs full volume against the faded one: blend 0.5, fade 0.2 and volume 1 give 0.5
  // + 0.1 = 0.6.
  float gain = s->VoiceVolume(p.voice) * ((1.f - blend) + blend * fade);
  if (!std::isfinite(gain)) gain = 0.f;
  alSourcef(p.source, AL_GAIN, gain);
  // At blend 0 the source sits on the listener and follows it, so it has no direction. Any blend
  // above 0 uses the real position, and its size affects only the fade.
  const bool positioned = blend > 0.f;
  alSourcei(p.source, AL_SOURCE_RELATIVE, positioned ? AL_FALSE : AL_TRUE);
  const glm::vec3 at = positioned ? ToAl(position) : glm::vec3(0.f);
  alSource3f(p.source, AL_POSITION, at.x, at.y, at.z);
  // Set on each update, so a change to the loop setting reaches a voice that is already playing.
  // One-shots do not loop whatever the setting.
  alSourcei(p.source, AL_LOOPING, !p.oneShot && s->loop ? AL_TRUE : AL_FALSE);

  // The game times a clip by |pitch| (AudioSource), so OpenAL plays it at that speed.
  const float pitch = std::abs(s->pitch);
  // A pitch of 0 pauses the source instead of being passed on, and it resumes from the same place
  // once the pitch is usable again.
  const bool moving = std::isfinite(pitch) && pitch > 0.f;
  if (moving) alSourcef(p.source, AL_PITCH, pitch);
  // The state test matters: playing a source that already plays would restart it from the
  // beginning.
  if (moving && state != AL_PLAYING) alSourcePlay(p.source);
  if (!moving && state == AL_PLAYING) alSourcePause(p.source);
  return true;
}

// Gain, pitch, offset and place are read back from OpenAL, so they show what was really applied
// rather than what the game asked for.
std::vector<SoundSystem::Voice> SoundSystem::Playing() const {
  std::vector<Voice> out;
  if (!context_) return out;
  alcMakeContextCurrent(context_);
  for (const Playback& p : playing_) {
    Voice v;
    v.object = p.object;
    v.clip = p.clip;
    alGetSourcef(p.source, AL_GAIN, &v.gain);
    alGetSourcef(p.source, AL_PITCH, &v.pitch);
    alGetSourcef(p.source, AL_SEC_OFFSET, &v.offset);
    glm::vec3 at{0.f};
    alGetSource3f(p.source, AL_POSITION, &at.x, &at.y, &at.z);
    v.position = ToAl(at);
    ALint relative = AL_FALSE, looping = AL_FALSE, state = AL_INITIAL;
    alGetSourcei(p.source, AL_SOURCE_RELATIVE, &relative);
    alGetSourcei(p.source, AL_LOOPING, &looping);
    alGetSourcei(p.source, AL_SOURCE_STATE, &state);
    v.positioned = relative == AL_FALSE;
    v.looping = looping == AL_TRUE;
    // Anything other than playing counts as paused here, including a source that has reached its
    // end since the last Update.
    v.paused = state != AL_PLAYING;
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace bl::frontend
