/*
 * Checks which links Input::OpenUrl accepts and what becomes of them. In log mode an accepted link
 * is just added to openedUrls(); in launch mode it is handed to an opener program. The launch
 * tests put their own Input into the World with AddService before using it, name the program to
 * start, and read back from a temp directory what that program was given.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

namespace fs = std::filesystem;

TEST(OpenUrl, RefusesAnythingButHttpLinks) {
  World world;
  Input& input = Input::Of(world);
  for (const char* url : {"ftp://example.com/file", "file:///etc/passwd", "javascript:alert(1)", "xdg-open",
                          "-http://example.com", "http://", "https:///path", "http://exa mple.com",
                          "http://example.com/\n--help", ""}) {
    // A fresh capture for each link, so that the count of one belongs to this link and not to
    // earlier refusals.
    LogCapture log;
    EXPECT_FALSE(input.OpenUrl(url)) << url;
    EXPECT_EQ(log.Warnings().size(), 1u) << url;
  }
  EXPECT_TRUE(input.openedUrls().empty());
}

TEST(OpenUrl, LogModeIsTheDefaultAndOnlyRecords) {
  World world;
  Input& input = Input::Of(world);
  EXPECT_EQ(input.urlMode(), UrlMode::Log);
  EXPECT_TRUE(input.OpenUrl("https://breachline.example/discord"));
  // The scheme is matched whatever its case, yet the link is recorded as it was given, not
  // lowercased.
  EXPECT_TRUE(input.OpenUrl("HTTP://breachline.example/"));
  EXPECT_EQ(input.openedUrls(), (std::vector<std::string>{"https://breachline.example/discord", "HTTP://breachline.example/"}));
}

// A stand-in opener writes the arguments it got, one per line, so the test can see that the
// link arrived as one argument that no shell has read.
struct FakeOpener {
  // Declared before program and output because their initialisers use it; members are built in
  // declaration order.
  TempDir dir;
  fs::path program = dir / "fake-open";
  fs::path output = dir / "args";
  FakeOpener() {
    // The script writes the argument count and then the arguments to a .tmp file and renames it,
    // so output appears under its final name already complete. WaitForOutput relies on that.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << output.string() << ".tmp\"\nmv \""
                           << output.string() << ".tmp\" \"" << output.string() << "\"\n";
    // The script needs the execute bit to be started as a program.
    fs::permissions(program, fs::perms::owner_all);
  }
  std::string WaitForOutput() const {
    // Waits at most 500 * 10 ms = 5 s. On a timeout the file cannot be opened and the text stays
    // empty, so the caller's comparison fails instead of hanging.
    for (int i = 0; i < 500 && !fs::exists(output); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST(OpenUrl, LaunchModePassesTheLinkAsOneArgumentWithoutAShell) {
  FakeOpener opener;
  World world;
  Input& input = world.AddService<Input>(world, InputOptions{UrlMode::Launch, opener.program.string()});
  // The characters ; $( & ' | and the backquote all mean something to a shell, so one reading this
  // link would split or change it.
  const std::string url = "https://example.com/a;b?c=$(touch%20x)&d='e'|f`g`";
  ASSERT_TRUE(input.OpenUrl(url));
  EXPECT_EQ(opener.WaitForOutput(), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(opener.dir / "x"));
}

TEST(OpenUrl, LaunchModeRefusesBeforeStartingAnything) {
  FakeOpener opener;
  World world;
  Input& input = world.AddService<Input>(world, InputOptions{UrlMode::Launch, opener.program.string()});
  LogCapture log;
  EXPECT_FALSE(input.OpenUrl("file:///etc/passwd"));
  // There is no event to wait for when nothing should happen, so this gives an opener started by
  // mistake time to write its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(opener.output));
}

TEST(OpenUrl, AMissingOpenerIsAWarningNotACrash) {
  World world;
  Input& input = world.AddService<Input>(world, InputOptions{UrlMode::Launch, "/nonexistent/bl-opener"});
  LogCapture log;
  EXPECT_FALSE(input.OpenUrl("https://example.com/"));
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_TRUE(input.openedUrls().empty());
}

}  // namespace
}  // namespace bl::test
