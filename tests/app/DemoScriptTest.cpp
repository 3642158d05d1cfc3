// `--demo NAME` finds data/demos/NAME.txt; anything else is refused with the demos there are.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "app/DemoScript.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

TEST(DemoScript, ANameIsAScriptOfTheDemosFolderAndNoNameIsTheWalkThrough) {
  TempDir data;
  std::filesystem::create_directories(data.Path() / "demos");
  // Each temporary stream closes at the end of its statement, so the files are complete before the
  // lookups. The .md file must not count as a demo.
  for (const char* name : {"walkthrough.txt", "breach.txt", "notes.md"}) std::ofstream(data.Path() / "demos" / name) << "echo\n";
  std::ofstream(data.Path() / "secret.txt") << "echo\n";
  std::string error;
  EXPECT_EQ(DemoScript(data.Path(), "", error), data.Path() / "demos" / "walkthrough.txt");
  EXPECT_EQ(DemoScript(data.Path(), "breach", error), data.Path() / "demos" / "breach.txt");
  // "../secret" would lead to a file that exists, but outside the demos folder; "breach.txt"
  // already carries the extension.
  for (const char* bad : {"moon", "../secret", "notes", "breach.txt", "/etc/passwd"}) {
    // Cleared so that each message checked comes from its own call.
    error.clear();
    EXPECT_FALSE(DemoScript(data.Path(), bad, error)) << bad;
    EXPECT_EQ(error, fmt::format("There is no demo \"{}\"; the demos are breach, walkthrough.", bad));
  }
}

}  // namespace
}  // namespace bl::test
