/*
 * Plays clips through AudioSource components in a world stepped at 0.1 s, and checks what is heard
 * and what the world's AudioLog records. A source looks its clip up in the AudioLibrary service,
 * starts a voice with its own id and advances it with game time. The log entry carries that id,
 * which can then be used to ask the source about the one voice. The last test uses an AudioLog
 * alone, without a world.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"

namespace bl::test {
namespace {

struct AudioTest : ::testing::Test {
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  // Must stay declared after world, because members are initialised in declaration order and this
  // one calls into it.
  AudioLibrary& library = world.AddService<AudioLibrary>();
  // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
  // used in a constructor.
  AudioTest() {
    std::string error;
    EXPECT_TRUE(library.Parse(R"({"clips": [{"name": "Shot", "length": 0.5}, {"name": "Warn0", "length": 1.2}]})",
                              "test clips", error))
        << error;
  }
  // A source that waits to be told.
  AudioSource& Source(const char* clip, float pitch = 1.f, bool loop = false) {
    SceneObject& o = world.CreateObject("Officer");
    o.transform().SetPosition({1, 2, 3});
    // Holds Awake back until the function returns; without it the source would wake with
    // playOnAwake still at its default and the fields below unset.
    World::AwakeGuard guard(world);
    auto& s = o.AddComponent<AudioSource>();
    s.clip = clip;
    s.pitch = pitch;
    s.loop = loop;
    s.playOnAwake = false;
    return s;
  }
  // How many frames isPlaying stays true after Play.
  int FramesPlaying(AudioSource& s, int limit = 40) {
    s.Play();
    int frames = 0;
    while (frames < limit) {
      world.Step();
      if (!s.isPlaying()) break;
      ++frames;
    }
    return frames;
  }
};

TEST_F(AudioTest, PlayAndOneShotAreLoggedWithWhereAndHow) {
  // Moves the world to frame 1, so the logged frame and time differ from their zero defaults.
  world.Step();
  auto& s = Source("Shot");
  s.volume = 0.8f;
  s.maxDistance = 40.f;
  s.Play();
  world.Step();
  s.PlayOneShot("Warn0", 0.5f);

  const auto& entries = AudioLog::Of(world).entries();
  ASSERT_EQ(entries.size(), 2u);
  const AudioLogEntry& play = entries[0];
  EXPECT_EQ(play.index, 0u);
  EXPECT_EQ(play.frame, 1u);
  EXPECT_NEAR(play.time, 0.1, 1e-6);
  EXPECT_EQ(play.object, "Officer");
  EXPECT_EQ(play.clip, "Shot");
  EXPECT_FLOAT_EQ(play.volume, 0.8f);
  EXPECT_EQ(play.position, glm::vec3(1, 2, 3));
  EXPECT_FALSE(play.oneShot);
  EXPECT_EQ(play.maxDistance, 40.f);
  const AudioLogEntry& shot = entries[1];
  EXPECT_EQ(shot.frame, 2u);
  EXPECT_EQ(shot.clip, "Warn0");
  // The source's volume times the one-shot's own scale: 0.8 * 0.5.
  EXPECT_FLOAT_EQ(shot.volume, 0.4f);
  EXPECT_TRUE(shot.oneShot);
}

TEST_F(AudioTest, PlayingLastsTheClipsLengthOverPitchOnGameTime) {
  struct Case {
    float pitch;
    int frames;  // of 0.1 s while playing; the clip is 0.5 s
  };
  // The sound lasts length over the size of the pitch. At pitch 2 that is 0.25 s, over by the
  // third step, so 2 frames count; at 0.5 it is 1 s, over at the tenth, so 9. A negative pitch
  // lasts as long as its positive twin.
  for (Case c : {Case{1.f, 4}, Case{2.f, 2}, Case{0.5f, 9}, Case{-1.f, 4}}) {
    auto& s = Source("Shot", c.pitch);
    EXPECT_EQ(FramesPlaying(s), c.frames) << "pitch " << c.pitch;
  }
}

TEST_F(AudioTest, TimeScaleZeroHoldsTheSound) {
  auto& s = Source("Shot");
  s.Play();
  world.Step();
  world.time().timeScale = 0.f;
  // Frames go by but game time does not, so the position stays at 0.1 s; the 4 steps after the
  // release complete the 0.5 s.
  for (int i = 0; i < 20; ++i) world.Step();
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.1f, 1e-5f);
  world.time().timeScale = 1.f;
  for (int i = 0; i < 4; ++i) world.Step();
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, LoopsPlayUntilStoppedAndOneShotsCount) {
  auto& looping = Source("Shot", 1.f, true);
  // Getting the limit back means the loop was still going when the count stopped.
  EXPECT_EQ(FramesPlaying(looping, 30), 30);
  world.Step();
  EXPECT_NEAR(looping.time(), 0.1f, 1e-4f);  // 3.1 s into a 0.5 s loop
  looping.Stop();
  EXPECT_FALSE(looping.isPlaying());

  auto& shots = Source("Shot");
  shots.PlayOneShot("Warn0");
  // Eleven frames are 1.1 s of the 1.2 s clip, and the twelfth ends it. isPlaying reports true for
  // a one-shot even though Play was not called.
  for (int i = 0; i < 11; ++i) world.Step();
  EXPECT_TRUE(shots.isPlaying());
  world.Step();
  EXPECT_FALSE(shots.isPlaying());
}

TEST_F(AudioTest, DeactivatingStopsAndPlayOnAwakePlaysOnEnable) {
  SceneObject& radio = world.CreateObject("Radio");
  auto& s = radio.AddComponent<AudioSource>();  // playOnAwake, but no clip yet: silent
  EXPECT_EQ(AudioLog::Of(world).totalCount(), 0u);
  s.clip = "Warn0";
  s.loop = true;
  // Enabling again is what triggers playOnAwake, this time with a clip set, which gives the single
  // log entry.
  radio.SetActive(false);
  radio.SetActive(true);
  EXPECT_TRUE(s.isPlaying());
  radio.SetActive(false);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(AudioLog::Of(world).totalCount(), 1u);
}

// A name missing from the library starts no voice and leaves no log entry, for Play and
// PlayOneShot alike.
TEST_F(AudioTest, UnknownClipsPlayNothing) {
  auto& s = Source("Whistle");
  s.Play();
  s.PlayOneShot("Whistle");
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(AudioLog::Of(world).totalCount(), 0u);
}

TEST_F(AudioTest, EachEntryNamesItsVoiceWhichStopsAndRestartsEndAlone) {
  auto& s = Source("Shot");
  s.volume = 0.5f;
  s.Play();
  s.PlayOneShot("Warn0", 0.5f);
  // A copy, not a reference, because the second Play below adds to the log.
  const auto first = AudioLog::Of(world).entries();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].source.get(), &s);
  const uint64_t clipVoice = first[0].voice, shotVoice = first[1].voice;
  EXPECT_NE(clipVoice, shotVoice);
  EXPECT_TRUE(s.IsVoicePlaying(clipVoice));
  // Source volume 0.5 times scale 0.5; when the source goes to 1 the same voice reads 0.5, so the
  // product is not frozen at the start.
  EXPECT_FLOAT_EQ(s.VoiceVolume(shotVoice), 0.25f);
  s.volume = 1.f;  // a volume change reaches what already plays
  EXPECT_FLOAT_EQ(s.VoiceVolume(shotVoice), 0.5f);

  s.Play();  // the restart is a new voice; the one-shot goes on
  const uint64_t restarted = AudioLog::Of(world).entries().back().voice;
  EXPECT_FALSE(s.IsVoicePlaying(clipVoice));
  // A voice that has ended answers 0 for its volume, and further down for its time, instead of
  // failing.
  EXPECT_EQ(s.VoiceVolume(clipVoice), 0.f);
  EXPECT_TRUE(s.IsVoicePlaying(restarted));
  EXPECT_TRUE(s.IsVoicePlaying(shotVoice));

  world.Step();
  EXPECT_NEAR(s.VoiceTime(shotVoice), 0.1f, 1e-5f);
  for (int i = 0; i < 4; ++i) world.Step();  // the 0.5 s clip has ended, the 1.2 s shot has not
  EXPECT_FALSE(s.IsVoicePlaying(restarted));
  EXPECT_EQ(s.VoiceTime(restarted), 0.f);
  EXPECT_TRUE(s.IsVoicePlaying(shotVoice));
  // Stop ends one-shots as well as the source's own clip.
  s.Stop();
  EXPECT_FALSE(s.IsVoicePlaying(shotVoice));
  EXPECT_FALSE(s.IsVoicePlaying(0));
}

TEST_F(AudioTest, DistanceGainFollowsTheRolloff) {
  struct Case {
    AudioRolloffMode mode;
    float distance;
    float gain;
  };
  auto& s = Source("Shot");
  s.minDistance = 2.f;
  s.maxDistance = 20.f;
  // Logarithmic gain is minDistance over distance, held at 1 inside minDistance: 2 / 8 = 0.25. At
  // maxDistance it is still 0.1 and beyond that it drops to 0. Linear falls evenly between the two
  // distances: (20 - 11) / (20 - 2) = 0.5.
  for (Case c : {Case{AudioRolloffMode::Logarithmic, 0.f, 1.f}, Case{AudioRolloffMode::Logarithmic, 2.f, 1.f},
                 Case{AudioRolloffMode::Logarithmic, 8.f, 0.25f}, Case{AudioRolloffMode::Logarithmic, 20.f, 0.1f},
                 Case{AudioRolloffMode::Logarithmic, 20.5f, 0.f}, Case{AudioRolloffMode::Linear, 1.f, 1.f},
                 Case{AudioRolloffMode::Linear, 11.f, 0.5f}, Case{AudioRolloffMode::Linear, 20.f, 0.f},
                 Case{AudioRolloffMode::Linear, 100.f, 0.f}}) {
    s.rolloffMode = c.mode;
    EXPECT_NEAR(s.DistanceGain(c.distance), c.gain, 1e-6f)
        << "mode " << static_cast<int>(c.mode) << " at " << c.distance << " m";
  }
}

// With room for 3, recording c0 to c4 leaves c2 to c4. Record numbers the entries itself and the
// numbers do not shift when old ones fall out, so Since(4) finds c4 alone, and Since(0) returns
// the 3 that are left.
TEST(AudioLog, KeepsTheLatestAndCountsAll) {
  AudioLog log(3);
  for (int i = 0; i < 5; ++i) {
    AudioLogEntry e;
    e.clip = "c" + std::to_string(i);
    log.Record(e);
  }
  EXPECT_EQ(log.totalCount(), 5u);
  ASSERT_EQ(log.entries().size(), 3u);
  EXPECT_EQ(log.entries().front().clip, "c2");
  EXPECT_EQ(log.entries().front().index, 2u);
  const auto recent = log.Since(4);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].clip, "c4");
  EXPECT_EQ(log.Since(0).size(), 3u);
}

}  // namespace
}  // namespace bl::test
