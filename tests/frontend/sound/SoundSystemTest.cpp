/*
 * Checks which voices a SoundSystem reports, and where it puts the OpenAL listener, for small
 * worlds built by hand. The fixture writes short WAV files to a temporary data directory and lists
 * them in the world's AudioLibrary. Tests then start, change or stop AudioSource components, run a
 * frame, and compare Playing() with what the sources asked for. A frame steps the world before it
 * updates the sound, so the expected values belong to the state after that step. The last test
 * opens a device that does not exist and expects silence with a single warning.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <AL/al.h>

#include "frontend/sound/SoundSystem.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/Camera.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

using frontend::SoundSystem;

// A 16-bit mono PCM file of a quiet tone, long enough to be still playing while a test looks.
void WriteWav(const std::filesystem::path& file, float seconds, int rate = 8000) {
  std::filesystem::create_directories(file.parent_path());
  const auto frames = static_cast<uint32_t>(seconds * static_cast<float>(rate));
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size counts all that follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
  // data header, then the samples. 3 s at 8000 Hz gives 24000 frames, so 48000 data bytes and a
  // size of 48036.
  u32(36 + frames * 2);
  out << "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame and bits per sample: one channel of 16 bits makes 2
  // bytes a frame, and the three fields must agree.
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out << "data";
  u32(frames * 2);
  // A sawtooth that repeats every 16 frames, 500 Hz at the default rate, rising from -1600 to 1400
  // of a possible 32767.
  for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>((i % 16) * 200 - 1600)));
}

struct SoundTest : ::testing::Test {
  // OpenAL Soft picks its backend once per process: the null one renders into nothing, so
  // these tests need no sound card.
  static void SetUpTestSuite() { ::setenv("ALSOFT_DRIVERS", "null", 1); }

  // Members are built in this order: the directory exists before the constructor writes to it, and
  // the world before the reference to its library is bound.
  TempDir data;
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  AudioLibrary& library = world.AddService<AudioLibrary>();
  Camera* camera = nullptr;

  // The last three clips each fail differently: a file with damaged content, a path with no file
  // behind it, and an entry that names no file.
  SoundTest() {
    WriteWav(data / "audio/hum.wav", 3.f);
    WriteWav(data / "audio/shot.wav", 3.f);
    data.Write("audio/broken.wav", "RIFF but not a sound at all");
    std::string error;
    EXPECT_TRUE(library.Parse(R"({"clips": [
        {"name": "Hum", "length": 3, "file": "audio/hum.wav"},
        {"name": "Shot", "length": 3, "file": "audio/shot.wav"},
        {"name": "Broken", "length": 1, "file": "audio/broken.wav"},
        {"name": "Absent", "length": 1, "file": "audio/absent.ogg"},
        {"name": "Unfiled", "length": 1}]})",
                              "test clips", error))
        << error;
    camera = &world.CreateObject("Camera").AddComponent<Camera>();
  }

  AudioSource& Source(const char* name, glm::vec3 position, const char* clip = "Hum") {
    SceneObject& o = world.CreateObject(name);
    o.transform().SetPosition(position);
    // Held until the return, so the clip and the cleared playOnAwake are set while the guard is
    // still in force.
    World::AwakeGuard guard(world);
    auto& s = o.AddComponent<AudioSource>();
    s.clip = clip;
    s.playOnAwake = false;
    s.spatialBlend = 1.f;
    return s;
  }
  // One drawn frame: the world's frame, then the sound's.
  void Frame(SoundSystem& sound) {
    world.Step();
    sound.Update(world);
  }
};

// Gives the first voice of the object with that name, so an object with two voices shows just one.
// The result is a copy and outlives the temporary list that Playing() returns.
std::optional<SoundSystem::Voice> Find(const std::vector<SoundSystem::Voice>& voices, const std::string& object) {
  for (const auto& v : voices)
    if (v.object == object) return v;
  return std::nullopt;
}

TEST_F(SoundTest, AFrameStartsWhatTheSourcesBeganWithTheirPlaceVolumeAndPitch) {
  auto sound = SoundSystem::Open(data.Path());
  ASSERT_TRUE(sound->hasDevice());
  auto& radio = Source("Radio", {3, 0, 4});  // 5 m from the camera
  radio.loop = true;
  radio.volume = 0.8f;
  radio.pitch = -1.5f;  // played at the speed the game times it by
  radio.minDistance = 1.f;
  radio.Play();
  auto& gun = Source("Gun", {0, 0, 40});
  gun.spatialBlend = 0.f;  // flat: heard the same anywhere
  gun.volume = 0.5f;
  gun.PlayOneShot("Shot", 0.5f);
  Frame(*sound);

  const auto voices = sound->Playing();
  ASSERT_EQ(voices.size(), 2u);
  const auto hum = Find(voices, "Radio");
  ASSERT_TRUE(hum);
  EXPECT_EQ(hum->clip, "Hum");
  // The source is sqrt(9 + 16) = 5 m away, so the fade is 1 / 5 = 0.2 and the gain 0.16.
  EXPECT_NEAR(hum->gain, 0.8f * 0.2f, 1e-5f);  // logarithmic: minDistance / distance
  EXPECT_FLOAT_EQ(hum->pitch, 1.5f);
  EXPECT_TRUE(hum->positioned);
  EXPECT_EQ(hum->position, glm::vec3(3, 0, 4));
  EXPECT_TRUE(hum->looping);
  EXPECT_FALSE(hum->paused);
  const auto shot = Find(voices, "Gun");
  ASSERT_TRUE(shot);
  // The source's volume times the one-shot's own scale, 0.5 * 0.5, with no fade for the 40 m.
  EXPECT_NEAR(shot->gain, 0.25f, 1e-5f);
  EXPECT_FALSE(shot->positioned);
  EXPECT_FALSE(shot->looping);  // a one-shot never loops
}

TEST_F(SoundTest, VoicesFollowTheirSourceAndEndWithIt) {
  auto sound = SoundSystem::Open(data.Path());
  auto& radio = Source("Radio", {0, 0, 2});
  radio.rolloffMode = AudioRolloffMode::Linear;
  radio.minDistance = 2.f;
  radio.maxDistance = 12.f;
  radio.loop = true;
  radio.Play();
  auto& steps = Source("Steps", {1, 0, 0});
  steps.PlayOneShot("Shot");
  Frame(*sound);
  ASSERT_EQ(sound->Playing().size(), 2u);

  struct Case {
    glm::vec3 at;
    float volume, pitch;
    float gain;
    bool paused;
  };
  // The linear fade is (max - distance) / (max - min): at 7 m, (12 - 7) / (12 - 2) = 0.5, and
  // times a volume of 0.4 it is 0.2. At 20 m it stops at 0, yet the voice stays listed.
  for (Case c : {Case{{0, 0, 7}, 1.f, 1.f, 0.5f, false}, Case{{0, 0, 7}, 0.4f, 2.f, 0.2f, false},
                 Case{{0, 0, 7}, 1.f, 0.f, 0.5f, true},  // a pitch of 0 holds it
                 Case{{0, 0, 7}, 1.f, 1.f, 0.5f, false},  // and it goes on
                 Case{{0, 0, -20}, 1.f, 1.f, 0.f, false}}) {  // beyond maxDistance
    radio.transform().SetPosition(c.at);
    radio.volume = c.volume;
    radio.pitch = c.pitch;
    Frame(*sound);
    const auto v = Find(sound->Playing(), "Radio");
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->gain, c.gain, 1e-5f) << "at z " << c.at.z << ", volume " << c.volume;
    EXPECT_EQ(v->position, c.at);
    EXPECT_EQ(v->paused, c.paused) << "pitch " << c.pitch;
    // A held voice has no pitch to compare, since the source's 0 shows up as the pause.
    if (!c.paused) {
      EXPECT_FLOAT_EQ(v->pitch, c.pitch);
    }
  }

  radio.loop = false;  // a loop switched off mid-play ends at the clip's end
  Frame(*sound);
  const auto once = Find(sound->Playing(), "Radio");
  ASSERT_TRUE(once);
  EXPECT_FALSE(once->looping);
  radio.Stop();
  Frame(*sound);
  EXPECT_FALSE(Find(sound->Playing(), "Radio"));
  // Steps has played for eight frames of 0.1 s, well within its 3 s clip, so its voice can only
  // vanish below because its object is destroyed.
  ASSERT_TRUE(Find(sound->Playing(), "Steps"));
  world.Destroy(steps.gameObject());
  Frame(*sound);
  EXPECT_TRUE(sound->Playing().empty());
}

TEST_F(SoundTest, ARestartOrAStopWithinTheFrameLeavesOnlyWhatStillPlays) {
  auto sound = SoundSystem::Open(data.Path());
  auto& gun = Source("Gun", {0, 0, 0}, "Shot");
  gun.PlayOneShot("Shot");
  Frame(*sound);
  // A gun stops its source before each round: the last round alone is heard.
  gun.Stop();
  gun.PlayOneShot("Shot");
  gun.Stop();
  gun.PlayOneShot("Shot");
  gun.Play();
  gun.Play();
  Frame(*sound);
  const auto voices = sound->Playing();
  // Stop ends one-shots as well, so just the one after the second Stop survives. Play replaces the
  // source's own clip but leaves one-shots alone, hence one voice of each kind.
  ASSERT_EQ(voices.size(), 2u);  // the last one-shot and the last start of the clip
  EXPECT_EQ(sound->Playing()[0].object, "Gun");
}

TEST_F(SoundTest, TheListenerSitsOnTheActiveCamera) {
  auto sound = SoundSystem::Open(data.Path());
  camera->transform().SetPosition({1, 2, 3});
  camera->transform().SetEulerAngles({0, 90, 0});  // facing +x
  Frame(*sound);
  float position[3], orientation[6];
  // Read back from OpenAL itself, as Playing() says nothing of the listener. The orientation holds
  // the forward vector in its first three values and the up vector in the last three.
  alGetListenerfv(AL_POSITION, position);
  alGetListenerfv(AL_ORIENTATION, orientation);
  EXPECT_FLOAT_EQ(position[0], 1.f);
  EXPECT_FLOAT_EQ(position[1], 2.f);
  EXPECT_FLOAT_EQ(position[2], -3.f);  // OpenAL's z points back
  EXPECT_NEAR(orientation[0], 1.f, 1e-5f);
  EXPECT_NEAR(orientation[2], 0.f, 1e-5f);
  EXPECT_NEAR(orientation[4], 1.f, 1e-5f);

  // Distance fades from the listener, not from the origin.
  auto& radio = Source("Radio", {1, 2, 7});
  radio.minDistance = 2.f;
  radio.Play();
  Frame(*sound);
  const auto near = Find(sound->Playing(), "Radio");
  ASSERT_TRUE(near);
  // 4 m from the camera gives 2 / 4 = 0.5; measured from the origin, about 7.35 m, it would be
  // near 0.27.
  EXPECT_NEAR(near->gain, 0.5f, 1e-5f);
}

TEST_F(SoundTest, AClipThatCannotBePlayedWarnsOnceAndPlaysNothing) {
  auto sound = SoundSystem::Open(data.Path());
  LogCapture capture;
  auto& s = Source("Radio", {0, 0, 0});
  // The second round plays the same clips again and must add no warnings to the first round's
  // three.
  for (int round = 0; round < 2; ++round) {
    for (const char* clip : {"Broken", "Absent", "Unfiled"}) s.PlayOneShot(clip);
    Frame(*sound);
  }
  EXPECT_TRUE(s.isPlaying());  // the game still times them
  EXPECT_TRUE(sound->Playing().empty());
  const auto warnings = capture.Warnings();
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("\"Broken\""), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("broken.wav"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("absent.ogg"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("\"Unfiled\" names no file"), std::string::npos) << warnings[2];
}

TEST_F(SoundTest, AnotherWorldDropsTheOldSoundsAndJoinsWhatItPlaysWhereItIs) {
  auto sound = SoundSystem::Open(data.Path());
  Source("Radio", {0, 0, 0}).Play();
  Frame(*sound);
  ASSERT_EQ(sound->Playing().size(), 1u);

  World other{WorldOptions{.fixedDeltaTime = 0.1f}};
  // Blip is 0.1 s long in the table although its file lasts 3 s, so it counts as over by the
  // table's length.
  AudioLibrary& clips = other.AddService<AudioLibrary>();
  std::string error;
  ASSERT_TRUE(clips.Parse(R"({"clips": [{"name": "Hum", "length": 3, "file": "audio/hum.wav"},
                                       {"name": "Blip", "length": 0.1, "file": "audio/shot.wav"}]})",
                          "clips", error));
  auto& old = other.CreateObject("Old").AddComponent<AudioSource>();
  old.playOnAwake = false;
  old.clip = "Hum";
  other.Step();
  old.Play();               // before this system ever saw the world
  old.PlayOneShot("Blip");  // over by the time it does
  other.Step();
  other.Step();
  sound->Update(other);
  const auto voices = sound->Playing();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].object, "Old");
  EXPECT_EQ(voices[0].clip, "Hum");
  // Two frames of 0.1 s in; the null device's mixer runs on in real time from there.
  EXPECT_GE(voices[0].offset, 0.19f);
  EXPECT_LT(voices[0].offset, 1.f);
}

TEST(SoundWithoutDevice, PlaysNothingAndSaysSoOnce) {
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  // Capturing starts before Open, so a warning counts whether it comes from opening or from a
  // later update.
  LogCapture capture;
  auto sound = SoundSystem::Open(".", "No such device");
  EXPECT_FALSE(sound->hasDevice());
  World world;
  world.AddService<AudioLibrary>();
  world.CreateObject("Radio").AddComponent<AudioSource>();
  for (int i = 0; i < 3; ++i) {
    world.Step();
    sound->Update(world);
  }
  EXPECT_TRUE(sound->Playing().empty());
  const auto warnings = capture.Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("plays silently"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace bl::test
