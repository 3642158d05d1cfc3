#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "frontend/sound/SoundFile.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/engine/GameDataDir.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

using frontend::LoadSoundFile;

// The game times every sound by the table's length, so a file that is longer is cut off in
// play and a shorter one leaves silence where the game thinks something is heard. A failure
// names the clip: remake it with scripts/make-sounds, or fix its length in clips.json.
TEST(ClipFiles, EveryClipHasAFileOfItsLength) {
  AudioLibrary library;
  std::string error;
  ASSERT_TRUE(library.Load(AudioLibrary::DefaultPath(), error)) << error;
  ASSERT_FALSE(library.clips().empty());
  for (const AudioClipInfo& clip : library.clips()) {
    SCOPED_TRACE(clip.name);
    ASSERT_FALSE(clip.file.empty()) << "the clip names no file";
    const auto sound = LoadSoundFile(std::filesystem::path(GameDataDir()) / clip.file, error);
    ASSERT_TRUE(sound) << error;
    EXPECT_NEAR(sound->length(), clip.length, 0.003) << clip.file;
    EXPECT_EQ(sound->channels, 1) << clip.file << ": only mono sounds are placed in the world";
  }
}

// A file no clip names is left over from a rename and ships for nothing.
TEST(ClipFiles, EverySoundFileBelongsToAClip) {
  AudioLibrary library;
  std::string error;
  ASSERT_TRUE(library.Load(AudioLibrary::DefaultPath(), error)) << error;
  std::set<std::string> named;
  for (const AudioClipInfo& clip : library.clips()) named.insert(clip.file);
  const std::filesystem::path data(GameDataDir());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "audio")) {
    if (!entry.is_regular_file() || entry.path().extension() == ".json") continue;
    const std::string relative = std::filesystem::relative(entry.path(), data).generic_string();
    EXPECT_TRUE(named.contains(relative)) << relative << " is not the file of any clip in clips.json";
  }
}

TEST(SoundFile, AFileThatIsNoSoundIsRefusedWithItsName) {
  TempDir dir;
  dir.Write("text.ogg", "this is not a sound");
  dir.Write("empty.wav", "");
  for (const char* name : {"text.ogg", "empty.wav", "absent.wav"}) {
    std::string error;
    EXPECT_FALSE(LoadSoundFile(dir / name, error)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bl::test
