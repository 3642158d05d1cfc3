/*
 * Checks how the clip table is read, first from the game's own file and then from small JSON texts
 * given inline. Load takes a path and Parse takes text plus a name to use in messages; both return
 * false and fill the error string on failure. Find then looks clips up by name. The error cases
 * also check that a refused table leaves the earlier one in force.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/audio/AudioLibrary.h"

namespace bl::test {
namespace {

using ::testing::HasSubstr;

TEST(AudioLibrary, TheGamesClipTableLoads) {
  AudioLibrary library;
  std::string error;
  ASSERT_TRUE(library.Load(AudioLibrary::DefaultPath(), error)) << error;
  for (const char* name : {"AK47Shot", "M1911Shot", "Warn0", "Warn1", "Warn2", "DoorKick", "Flashbang"}) {
    const AudioClipInfo* clip = library.Find(name);
    // Asserted, since the next line reads through the pointer.
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_GT(clip->length, 0.f) << name;
  }
  EXPECT_EQ(library.Find("AK47Shot")->file, "audio/weapons/ak47_shot.ogg");
  EXPECT_EQ(library.Find("Warn0")->file, "audio/voice/warn_0.ogg");
}

TEST(AudioLibrary, AFileIsOptional) {
  AudioLibrary library;
  std::string error;
  ASSERT_TRUE(library.Parse(R"({"clips": [{"name": "Hum", "length": 2}]})", "clips.json", error)) << error;
  EXPECT_EQ(library.Find("Hum")->file, "");
}

// A faulty table and a fragment that its error message must contain.
struct BadTable {
  const char* json;
  const char* says;
};

class AudioLibraryErrors : public ::testing::TestWithParam<BadTable> {};

// A good table goes in first, so the failure has something to destroy. With the duplicate \"A\"
// table, the first \"A\" is valid, yet the library must still hold just \"Old\": nothing is taken
// over until the whole table passes.
TEST_P(AudioLibraryErrors, NameTheEntryAndKeepTheOldTable) {
  AudioLibrary library;
  std::string error;
  ASSERT_TRUE(library.Parse(R"({"clips": [{"name": "Old", "length": 1}]})", "first.json", error));
  EXPECT_FALSE(library.Parse(GetParam().json, "clips.json", error));
  EXPECT_THAT(error, HasSubstr("clips.json"));
  EXPECT_THAT(error, HasSubstr(GetParam().says));
  ASSERT_EQ(library.clips().size(), 1u);
  EXPECT_NE(library.Find("Old"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    AudioLibrary, AudioLibraryErrors,
    ::testing::Values(BadTable{"{\"clips\": [\n{\"name\": \"A\", \"length\": 1},\n]}", "line 3"},
                      BadTable{R"([{"name": "A", "length": 1}])", "list \"clips\""},
                      BadTable{R"({"clips": [7]})", "clips[0] must be an object"},
                      BadTable{R"({"clips": [{"length": 1}]})", "clips[0]: field \"name\""},
                      BadTable{R"({"clips": [{"name": "", "length": 1}]})", "field \"name\""},
                      BadTable{R"({"clips": [{"name": "A", "length": 1}, {"name": "A", "length": 2}]})",
                               "clips[1] (\"A\"): the name is already used"},
                      BadTable{R"({"clips": [{"name": "A"}]})", "(\"A\"): field \"length\""},
                      BadTable{R"({"clips": [{"name": "A", "length": 0}]})", "greater than 0"},
                      BadTable{R"({"clips": [{"name": "A", "length": "2s"}]})", "field \"length\""},
                      BadTable{R"({"clips": [{"name": "A", "length": 1, "file": 3}]})", "field \"file\""},
                      BadTable{R"({"clips": [{"name": "A", "lenght": 1}]})", "\"lenght\" is not a field"}));

TEST(AudioLibrary, AMissingFileSaysSo) {
  AudioLibrary library;
  std::string error;
  EXPECT_FALSE(library.Load("/nonexistent/clips.json", error));
  EXPECT_EQ(error, "/nonexistent/clips.json: cannot be read.");
}

}  // namespace
}  // namespace bl::test
