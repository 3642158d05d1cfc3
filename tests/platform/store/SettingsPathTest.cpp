// Where settings files live: the data folder and the profile folder under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/store/SettingsStore.h"
#include "support/TempDir.h"

namespace bl {
namespace {

namespace fs = std::filesystem;

// One row of the search order. An empty explicitDir means that none was given, and env stands in
// for the process environment, so the real variables play no part.
struct DataDirCase {
  const char* name;
  std::string explicitDir;
  std::map<std::string, std::string> env;
  fs::path expected;
};

TEST(ResolveDataDir, PicksTheFirstUsableSource) {
  const DataDirCase cases[] = {
      {"explicit wins", "/games/bl", {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}}, "/games/bl"},
      {"xdg next", "", {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}}, "/xdg/breachline"},
      {"home last", "", {{"HOME", "/home/p"}}, "/home/p/.local/share/breachline"},
      {"empty xdg is unset", "", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, "/home/p/.local/share/breachline"},
      {"relative xdg is ignored", "", {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/p"}}, "/home/p/.local/share/breachline"},
      {"relative explicit is made absolute", "rel/dir", {}, fs::current_path() / "rel/dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A variable that is not in the map gives null, as the real getenv does, while one set to
    // nothing gives an empty string; the row on an empty XDG_DATA_HOME needs the two kept apart.
    // The returned pointer stays valid because the map outlives the call.
    auto getenv = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(ResolveDataDir(c.explicitDir, getenv), c.expected);
  }
}

TEST(ResolveDataDir, FailsClearlyWithNothingToGoOn) {
  auto nothing = [](const char*) -> const char* { return nullptr; };
  try {
    (void)ResolveDataDir("", nothing);
    FAIL() << "expected SettingsPathError";
  } catch (const SettingsPathError& e) {
    // The message has to name the option that gets the user past the error.
    EXPECT_NE(std::string(e.what()).find("--data-dir"), std::string::npos) << e.what();
  }
}

TEST(ProfileName, AcceptsOrdinaryNames) {
  // Spaces and dots are fine inside a name, and so is a leading dash. The 64-letter name sits
  // right at the length limit; the refused list below has the one with 65.
  const std::string good[] = {"default", "José", "player 2", "a.b", "-dash", "スナイパー", std::string(64, 'p')};
  for (const auto& name : good) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ProfileNameError(name), std::nullopt);
    EXPECT_EQ(ProfileSettingsFile("/data", name), fs::path("/data") / name / "settings.sqlite3");
  }
}

TEST(ProfileName, RefusesNamesThatAreNotASingleFolder) {
  using namespace std::string_literals;
  // The s suffix keeps all 8 bytes of the name with a zero in it. As a plain literal it would end
  // at the zero, and just "nul" would be tested.
  const std::string bad[] = {
      "",         ".",          "..",          "/",         "../escape", "a/b", "/abs", "a\\b", "c:", "tab\tname",
      "new\nline", "nul\0name"s, "bell\x7f",   "what?",     "star*",     " lead", "trail ", "dot.",
      std::string(65, 'p'),
  };
  test::TempDir dir;
  // This is only a path and is not created here, so anything found in the temporary folder at the
  // end was made by the calls below.
  const fs::path dataDir = dir / "data";
  for (const auto& name : bad) {
    SCOPED_TRACE("profile '" + name + "'");
    const auto error = ProfileNameError(name);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    // Both ways to a settings file must refuse the name themselves, so a caller that skips
    // ProfileNameError gets an exception and not a path outside the data folder.
    EXPECT_THROW((void)ProfileSettingsFile(dataDir, name), SettingsPathError);
    EXPECT_THROW((void)SettingsStore::ForProfile(dataDir, name), SettingsPathError);
  }
  // Refused before anything was made, inside the data folder or next to it.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
}  // namespace bl
