// What happens when the disk is not kind: a killed process, bad files, files in use, failed writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/store/SettingsStore.h"
#include "platform/store/StoreTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using testing::HasSubstr;

// Runs SQL straight against a file, as another program (or a hand edit) would.
void RawSql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  // SQLite allocates the message, so it is copied, freed and the database closed before the last
  // ASSERT, which would otherwise return early and leak both.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Lists the bad copies in a folder. SQLite's side files are left out, so that one moved database
// counts once, and the result is sorted because directory order is not defined.
std::vector<fs::path> MovedAside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("settings.sqlite3.bad-") && !name.ends_with("-wal") && !name.ends_with("-shm") &&
        !name.ends_with("-journal"))
      out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A real settings file spanning many pages, closed cleanly.
void MakeBigSettingsFile(const fs::path& file) {
  // 300 values of 200 bytes make about 60,000 bytes, more than a dozen pages of 4096. The store's
  // destructor closes the file on return, so callers can then damage it.
  SettingsStore store(file);
  for (int i = 0; i < 300; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
}

// The child writes settings and reports through a pipe, and the parent then sends SIGKILL, which
// runs no handler and no destructor. What the reopened store finds must therefore have been handed
// to the system by the time each setter returned.
TEST(SettingsDurability, AWriteSurvivesTheProcessBeingKilledRightAfterIt) {
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    {
      SettingsStore store(file);
      store.SetInt("volume", 80);
      store.SetFloat("sensitivity", 1.25f);
      store.SetString("callsign", "Bravo-6");
      // Report back, then wait to be killed with the store still open.
      if (::write(ready[1], "k", 1) != 1) ::_exit(1);
      // pause returns after a handled signal, hence the loop. Leaving this block would destroy the
      // store and close the file cleanly, and the test would prove nothing.
      for (;;) ::pause();
    }
  }
  ::close(ready[1]);
  char signal = 0;
  // Blocks until the child has written. Because the parent closed its own write end, a child that
  // dies early gives 0 here and not an endless wait.
  const auto got = ::read(ready[0], &signal, 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  // Checked only after the kill and the wait, so that a failure leaves no child process behind.
  ASSERT_EQ(got, 1) << "the child died before writing";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  LogCapture log;
  SettingsStore reopened(file);
  EXPECT_EQ(reopened.GetInt("volume"), 80);
  EXPECT_EQ(reopened.GetFloat("sensitivity"), 1.25f);
  EXPECT_EQ(reopened.GetString("callsign"), "Bravo-6");
  EXPECT_THAT(log.Warnings(), testing::IsEmpty());
}

// One way to spoil a settings file. make puts the file in place, and needsPermissions has the test
// take away all access afterwards; such a case is skipped for root, whom file modes do not stop.
struct BadFileCase {
  const char* name;
  std::function<void(const fs::path& file)> make;
  const char* reason;  // what the warning has to say
  bool needsPermissions = false;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it, a failure would print
// the struct as raw bytes.
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class SettingsBadFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(SettingsBadFile, IsMovedAsideWithOneWarningAndTheGameCarriesOn) {
  const BadFileCase& c = GetParam();
  if (c.needsPermissions && ::geteuid() == 0) GTEST_SKIP() << "root reads any file regardless of its mode";
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  c.make(file);
  const bool folder = fs::is_directory(file);
  // Read before the mode drops to 0, because the test could not read the file either after that. A
  // folder has no bytes of its own, so its keep.txt is checked instead.
  const std::string original = folder ? "" : ReadBytes(file);
  if (c.needsPermissions) ::chmod(file.c_str(), 0);

  {
    // The capture starts before the store, since the warning is raised while the store is being
    // constructed.
    LogCapture log;
    SettingsStore store(file);
    const auto warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_THAT(warnings[0], HasSubstr(file.string()));
    EXPECT_THAT(warnings[0], HasSubstr(c.reason));
    EXPECT_THAT(warnings[0], HasSubstr("moved it to"));

    const auto moved = MovedAside(dir.Path());
    ASSERT_EQ(moved.size(), 1u);
    // regex_match needs the whole name to fit: eight digits, T, six digits and Z, with nothing
    // after them.
    EXPECT_TRUE(std::regex_match(moved[0].filename().string(),
                                 std::regex(R"(settings\.sqlite3\.bad-\d{8}T\d{6}Z)")))
        << moved[0];
    EXPECT_THAT(warnings[0], HasSubstr(moved[0].string()));
    ::chmod(moved[0].c_str(), 0700);
    // A renamed file keeps its mode, so access had to be restored above before the contents can be
    // compared.
    if (folder)
      EXPECT_EQ(ReadBytes(moved[0] / "keep.txt"), "keep me");
    else
      EXPECT_EQ(ReadBytes(moved[0]), original) << "the bad file must keep its bytes";

    EXPECT_TRUE(store.IsPersistent());
    // MakeBigSettingsFile writes key1, so finding it here would mean that old entries leaked into
    // the new file, which has to start empty.
    EXPECT_FALSE(store.HasKey("key1"));
    EXPECT_EQ(store.GetInt("key1", 5), 5);
    store.SetInt("after", 11);
  }
  // Opening once more shows that the replacement is a working file: it kept the value and raises
  // no second warning.
  LogCapture log;
  SettingsStore reopened(file);
  EXPECT_EQ(reopened.GetInt("after"), 11);
  EXPECT_THAT(log.Warnings(), testing::IsEmpty());
}

std::string Garbage(std::size_t size) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    , SettingsBadFile,
    testing::Values(
        BadFileCase{"Garbage", [](const fs::path& f) { WriteBytes(f, Garbage(8192)); }, "is not a database"},
        BadFileCase{"TextFile", [](const fs::path& f) { WriteBytes(f, "volume=80\n"); }, "is not a database"},
        BadFileCase{"TruncatedDatabase",
                    [](const fs::path& f) {
                      MakeBigSettingsFile(f);
                      // Cutting off the second half leaves SQLite's header at the start, so the
                      // file still looks like a database and the damage has to be found further
                      // in.
                      fs::resize_file(f, fs::file_size(f) / 2);
                    },
                    "is damaged"},
        BadFileCase{"OverwrittenPages",
                    [](const fs::path& f) {
                      MakeBigSettingsFile(f);
                      // The junk covers bytes 4096 to 12287. Page 1 with the header stays intact,
                      // and the file is far longer than that, so its size does not change.
                      std::string bytes = ReadBytes(f);
                      const std::string junk = Garbage(8192);
                      bytes.replace(4096, junk.size(), junk);  // pages 2-3: the table's
                      WriteBytes(f, bytes);
                    },
                    "is damaged"},
        BadFileCase{"ForeignDatabase",
                    [](const fs::path& f) { RawSql(f, "CREATE TABLE scores(name TEXT, points INT)"); },
                    "not a Breachline settings file"},
        BadFileCase{"OurIdWrongLayout",
                    [](const fs::path& f) {
                      // Both header numbers are accepted here, which leaves the table's columns as
                      // the one thing that gives the file away.
                      RawSql(f,
                             "PRAGMA application_id = 1112298324; PRAGMA user_version = 1;"
                             "CREATE TABLE settings(k TEXT, v TEXT)");
                    },
                    "wrong layout"},
        BadFileCase{"FolderInItsPlace",
                    [](const fs::path& f) { WriteBytes(f / "keep.txt", "keep me"); },
                    "is a folder"},
        BadFileCase{"NoPermission", [](const fs::path& f) { MakeBigSettingsFile(f); }, "permission denied", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsRecovery, AMoveNeverReplacesAnEarlierBadCopy) {
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  LogCapture log;
  WriteBytes(file, "first bad file");
  { SettingsStore store(file); }
  WriteBytes(file, "second bad file");  // most likely within the same second
  { SettingsStore store(file); }
  const auto moved = MovedAside(dir.Path());
  ASSERT_EQ(moved.size(), 2u);
  std::vector<std::string> contents = {ReadBytes(moved[0]), ReadBytes(moved[1])};
  // Which copy got which name does not matter, so the contents are compared in sorted order.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first bad file", "second bad file"}));
}

TEST(SettingsRecovery, ABadFileThatCannotBeMovedStaysAndNothingIsSaved) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can rename in any folder regardless of its mode";
  TempDir dir;
  const fs::path folder = dir / "locked";
  const fs::path file = folder / "settings.sqlite3";
  WriteBytes(file, "volume=80\n");
  ::chmod(folder.c_str(), 0500);
  {
    // Mode 0500 lets the file inside be opened but forbids adding, removing or renaming entries in
    // the folder, and moving the file aside needs a rename.
    LogCapture log;
    SettingsStore store(file);
    ASSERT_EQ(log.Warnings().size(), 1u) << testing::PrintToString(log.Warnings());
    EXPECT_THAT(log.Warnings()[0], HasSubstr("could not be moved aside"));
    EXPECT_THAT(log.Warnings()[0], HasSubstr("memory only"));
    EXPECT_FALSE(store.IsPersistent());
    store.SetInt("k", 1);
    EXPECT_EQ(store.GetInt("k"), 1);
  }
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(ReadBytes(file), "volume=80\n");
}

TEST(SettingsRecovery, UnreadableEntriesReadAsDefaultsAndStayInTheFile) {
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  {
    SettingsStore store(file);
    store.SetInt("good", 1);
  }
  // Nine rows go in and eight are unreadable. Most hold a value of another kind than their type
  // column says; 1099511627776 is 2^40, too big for a 32-bit int, and 1e300 is too big for a
  // float. Only int.float passes, since 2 converts to a float.
  RawSql(file,
         "INSERT INTO settings VALUES"
         " ('text.int', 'int', 'abc'), ('huge.int', 'int', 1099511627776), ('real.int', 'int', 1.5),"
         " ('text.float', 'float', 'x'), ('huge.float', 'float', 1e300), ('int.string', 'string', 5),"
         " ('blob.string', 'string', x'00ff'), ('other.type', 'bool', 1), ('int.float', 'float', 2)");
  {
    LogCapture log;
    SettingsStore store(file);
    const auto warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_THAT(warnings[0], HasSubstr("8 unreadable settings"));
    EXPECT_THAT(warnings[0], HasSubstr(file.string()));
    // Bad rows do not condemn the whole file: it stays where it is, and its good entries are still
    // read and saved.
    EXPECT_TRUE(MovedAside(dir.Path()).empty());
    EXPECT_TRUE(store.IsPersistent());

    EXPECT_EQ(store.GetInt("good"), 1);
    EXPECT_EQ(store.GetFloat("int.float"), 2.f);  // a whole number typed in by hand is still a float
    for (const char* key : {"text.int", "huge.int", "real.int", "other.type"}) EXPECT_EQ(store.GetInt(key, -3), -3) << key;
    EXPECT_EQ(store.GetFloat("huge.float", -3.f), -3.f);
    EXPECT_EQ(store.GetString("int.string", "d"), "d");
    EXPECT_FALSE(store.HasKey("blob.string"));
    store.SetInt("text.int", 3);  // writing the key replaces the bad row
  }
  LogCapture log;
  SettingsStore store(file);
  EXPECT_EQ(store.GetInt("text.int"), 3);
  ASSERT_EQ(log.Warnings().size(), 1u);
  // SetInt replaced one of the eight bad rows. The other seven still being counted shows that
  // loading does not delete them.
  EXPECT_THAT(log.Warnings()[0], HasSubstr("7 unreadable settings"));
}

TEST(SettingsRecovery, AFileFromANewerGameIsLeftUntouched) {
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  {
    SettingsStore store(file);
    store.SetInt("k", 1);
  }
  // Only the version number goes up and the table stays as it was, so the number alone has to make
  // the store hold back.
  RawSql(file, "PRAGMA user_version = 2");
  const std::string original = ReadBytes(file);
  {
    LogCapture log;
    SettingsStore store(file);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_THAT(log.Warnings()[0], HasSubstr("newer version"));
    EXPECT_FALSE(store.IsPersistent());
    store.SetInt("k", 2);
    EXPECT_EQ(store.GetInt("k"), 2);
  }
  // Equal bytes show that neither the opening nor the SetInt above reached the file; the 2 lived
  // in memory.
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_TRUE(MovedAside(dir.Path()).empty());
}

TEST(SettingsRecovery, AFileLockedByAnotherProgramIsNotMistakenForABadOne) {
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  {
    SettingsStore store(file);
    store.SetInt("k", 1);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // The transaction is left open on purpose. Its exclusive lock keeps the store from reading the
  // file for as long as this connection lives.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE settings SET value = 2",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    LogCapture log;
    SettingsStore store(file);
    ASSERT_EQ(log.Warnings().size(), 1u) << testing::PrintToString(log.Warnings());
    EXPECT_THAT(log.Warnings()[0], HasSubstr("in use"));
    EXPECT_FALSE(store.IsPersistent());
    // Nothing could be loaded, so the saved 1 is unknown and the caller's default comes back.
    EXPECT_EQ(store.GetInt("k", 7), 7);
  }
  sqlite3_close(other);  // rolls the update back
  EXPECT_TRUE(MovedAside(dir.Path()).empty());
  // With the lock gone, a new store reads the old value, as the file was neither moved nor
  // overwritten in the meantime.
  SettingsStore store(file);
  EXPECT_EQ(store.GetInt("k"), 1);
}

// Lowers the largest file this process may write, the way a full disk would stop a write.
class FileSizeLimit {
 public:
  // The limit holds for every regular file the process writes, not just the settings, so keep the
  // object's scope down to the writes under test.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of being killed
    rlimit lowered = saved_;
    // Only the soft limit drops. An ordinary process may not raise a lowered hard limit, so the
    // destructor could not undo that.
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // Restored after the limit, so that no write can meet the low limit while the signal's default
    // action, which ends the process, is back in force.
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(SettingsWriteFailure, KeepsTheValueWarnsOnceAndSavesItOnceWritingWorksAgain) {
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  {
    LogCapture log;
    SettingsStore store(file);
    store.SetInt("before", 1);
    {
      // The log already holds this write; the next one has to grow it and cannot.
      FileSizeLimit full(fs::file_size(fs::path(file.string() + "-wal")));
      // These three changes cannot reach the disk, but they still apply in memory, and the reads
      // below are answered from there.
      store.SetInt("during", 2);
      store.SetString("during.too", "x");
      store.DeleteKey("before");
      EXPECT_EQ(store.GetInt("during"), 2);
      EXPECT_EQ(store.GetString("during.too"), "x");
      EXPECT_FALSE(store.HasKey("before"));
      const auto warnings = log.Warnings();
      // Three failed writes give a single warning, so a full disk does not flood the log.
      ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
      EXPECT_THAT(warnings[0], HasSubstr("Could not save settings"));
      EXPECT_THAT(warnings[0], HasSubstr(file.string()));
    }
    // The limit is gone by now. The changes held back earlier have to be in the file together with
    // this one by the time the store closes, and reopening checks all four.
    store.SetInt("after", 3);
    EXPECT_EQ(log.Warnings().size(), 1u);
  }
  SettingsStore reopened(file);
  EXPECT_EQ(reopened.GetInt("during"), 2);
  EXPECT_EQ(reopened.GetString("during.too"), "x");
  EXPECT_FALSE(reopened.HasKey("before"));
  EXPECT_EQ(reopened.GetInt("after"), 3);
}

TEST(SettingsWriteFailure, AFileDeletedWhileRunningIsWrittenAgainInFull) {
  TempDir dir;
  const fs::path file = dir / "profile" / "settings.sqlite3";
  {
    LogCapture log;
    SettingsStore store(file);
    store.SetInt("a", 1);
    store.SetString("b", "two");
    // The store still has the file open, and a removed file can be written through an open handle
    // without an error. Unless the store notices that the path is gone, later settings vanish with
    // it.
    fs::remove_all(dir / "profile");
    store.SetInt("c", 3);
    EXPECT_EQ(store.GetInt("c"), 3);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_THAT(log.Warnings()[0], HasSubstr("deleted"));
  }
  SettingsStore reopened(file);
  // a and b were saved only to the deleted file, so finding them shows that the whole set was
  // written again from memory and not just c.
  EXPECT_EQ(reopened.GetInt("a"), 1);
  EXPECT_EQ(reopened.GetString("b"), "two");
  EXPECT_EQ(reopened.GetInt("c"), 3);
}

TEST(SettingsWriteFailure, AnUnwritableFolderMeansMemoryOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes to any folder regardless of its mode";
  TempDir dir;
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  LogCapture log;
  // The profile folder does not exist yet, and mode 0500 on its parent keeps the store from making
  // it.
  SettingsStore store(locked / "profile" / "settings.sqlite3");
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_THAT(log.Warnings()[0], HasSubstr("memory only"));
  EXPECT_FALSE(store.IsPersistent());
  store.SetInt("k", 4);
  EXPECT_EQ(store.GetInt("k"), 4);
}

TEST(SettingsWriteFailure, AReadOnlyFileIsReadButNotWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes to any file regardless of its mode";
  TempDir dir;
  const fs::path file = dir / "settings.sqlite3";
  {
    SettingsStore store(file);
    store.SetInt("k", 1);
  }
  ::chmod(file.c_str(), 0400);
  const std::string original = ReadBytes(file);
  {
    LogCapture log;
    SettingsStore store(file);
    ASSERT_EQ(log.Warnings().size(), 1u) << testing::PrintToString(log.Warnings());
    EXPECT_THAT(log.Warnings()[0], HasSubstr("read-only"));
    // Unlike a file locked by another program, a read-only one is loaded, so the saved 1 is there.
    // The 2 set next stays in memory, and the byte comparison at the end proves it.
    EXPECT_EQ(store.GetInt("k"), 1);
    store.SetInt("k", 2);
    EXPECT_EQ(store.GetInt("k"), 2);
  }
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_TRUE(MovedAside(dir.Path()).empty());
}

}  // namespace
}  // namespace bl
