// What the store does with values: defaults, types, deletion, and what survives a reopen.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/store/SettingsStore.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl {
namespace {

using test::LogCapture;
using test::TempDir;

// The same behaviour is owed by the memory-only store and the file-backed one.
class SettingsStoreModes : public testing::TestWithParam<bool> {
 protected:
  // The parameter picks the kind of store: true opens a file under dir_, false uses the default
  // constructor.
  std::unique_ptr<SettingsStore> MakeStore() {
    return GetParam() ? std::make_unique<SettingsStore>(dir_ / "settings.sqlite3") : std::make_unique<SettingsStore>();
  }
  // A fixture member, so it outlives the store that each test body holds as a local.
  TempDir dir_;
};

// Bool() runs the suite with false and true. The lambda turns these into the suffixes Memory and
// File, and the empty first argument leaves the suite without a prefix.
INSTANTIATE_TEST_SUITE_P(, SettingsStoreModes, testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_P(SettingsStoreModes, AbsentKeysReadTheirDefaults) {
  auto store = MakeStore();
  EXPECT_FALSE(store->HasKey("missing"));
  EXPECT_EQ(store->GetInt("missing"), 0);
  EXPECT_EQ(store->GetInt("missing", -7), -7);
  EXPECT_EQ(store->GetFloat("missing"), 0.f);
  EXPECT_EQ(store->GetFloat("missing", 2.5f), 2.5f);
  EXPECT_EQ(store->GetString("missing"), "");
  EXPECT_EQ(store->GetString("missing", "fallback"), "fallback");
}

// Reads do not convert: the string "7" is not the int 7. The defaults differ from the stored
// values and from zero, so a converted or zeroed result would fail.
TEST_P(SettingsStoreModes, ReadingAsAnotherTypeGivesTheDefault) {
  auto store = MakeStore();
  store->SetInt("i", 5);
  store->SetFloat("f", 1.5f);
  store->SetString("s", "7");

  EXPECT_EQ(store->GetFloat("i", -1.f), -1.f);
  EXPECT_EQ(store->GetString("i", "d"), "d");
  EXPECT_EQ(store->GetInt("f", -1), -1);
  EXPECT_EQ(store->GetString("f", "d"), "d");
  EXPECT_EQ(store->GetInt("s", -1), -1);
  EXPECT_EQ(store->GetFloat("s", -1.f), -1.f);
  // A read as the wrong type must not remove the key, and HasKey answers for the key whatever its
  // type.
  for (const char* key : {"i", "f", "s"}) EXPECT_TRUE(store->HasKey(key)) << key;

  // Writing another type replaces the key's type, not just its value.
  store->SetString("i", "now text");
  EXPECT_EQ(store->GetInt("i", -1), -1);
  EXPECT_EQ(store->GetString("i"), "now text");
}

TEST_P(SettingsStoreModes, DeleteKeyAndDeleteAll) {
  auto store = MakeStore();
  store->SetInt("a", 1);
  store->SetFloat("b", 2.f);
  store->SetString("c", "3");

  store->DeleteKey("a");
  // A key that was not set may be deleted too, and the keys beside it stay.
  store->DeleteKey("never set");
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_EQ(store->GetInt("a", 9), 9);
  EXPECT_TRUE(store->HasKey("b"));

  store->DeleteAll();
  EXPECT_FALSE(store->HasKey("b"));
  EXPECT_FALSE(store->HasKey("c"));
  store->SetInt("a", 4);  // the store is still usable afterwards
  EXPECT_EQ(store->GetInt("a"), 4);
}

TEST(SettingsStoreMemoryOnly, TouchesNoFile) {
  SettingsStore store;
  store.SetInt("a", 1);
  EXPECT_FALSE(store.IsPersistent());
  EXPECT_TRUE(store.File().empty());
}

using Stored = std::variant<std::int32_t, float, std::string>;
// The alternative held by value decides which setter writes the entry and which getter checks it.
struct Entry {
  std::string key;
  Stored value;
};

// Checks an entry from two sides: read as its own type it gives the stored value, read as another
// type it gives the default. A missing key ends this helper but not the calling test, so the
// remaining entries are still checked.
void ExpectHolds(const SettingsStore& store, const Entry& entry) {
  SCOPED_TRACE("key '" + entry.key + "'");
  ASSERT_TRUE(store.HasKey(entry.key));
  if (const auto* i = std::get_if<std::int32_t>(&entry.value)) {
    // The complement differs from the number in each bit, so the default cannot pass for the
    // stored value: for 0 it is -1, and for the smallest int it is the largest.
    EXPECT_EQ(store.GetInt(entry.key, ~*i), *i);
    EXPECT_EQ(store.GetString(entry.key, "other type"), "other type");
  } else if (const auto* f = std::get_if<float>(&entry.value)) {
    const float got = store.GetFloat(entry.key, 123.f);
    // NaN is unequal even to itself, so it is tested by class and its exact bits are left open.
    if (std::isnan(*f))
      EXPECT_TRUE(std::isnan(got));
    else  // bitwise, so -0 must come back as -0
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(*f)) << got << " vs " << *f;
    EXPECT_EQ(store.GetInt(entry.key, 77), 77);
  } else {
    EXPECT_EQ(store.GetString(entry.key, "other"), std::get<std::string>(entry.value));
    EXPECT_EQ(store.GetFloat(entry.key, 77.f), 77.f);
  }
}

TEST(SettingsStoreFile, EverythingWrittenComesBackAfterReopening) {
  using namespace std::string_literals;
  using F = std::numeric_limits<float>;
  using I = std::numeric_limits<std::int32_t>;
  // The s suffix keeps what follows an embedded NUL: "before\0after"s has 12 characters, where the
  // same literal read as a C string would give 6. The keys are varied as well as the values:
  // empty, non-ASCII, with a NUL, and with SQL text that has to be stored as plain data.
  const std::vector<Entry> entries = {
      {"int.min", I::min()},
      {"int.max", I::max()},
      {"int.zero", 0},
      {"int.minus_one", -1},
      {"float.max", F::max()},
      {"float.lowest", F::lowest()},
      {"float.min_normal", F::min()},
      {"float.denorm", F::denorm_min()},
      {"float.inf", F::infinity()},
      {"float.minus_inf", -F::infinity()},
      {"float.minus_zero", -0.f},
      {"float.nan", F::quiet_NaN()},
      {"float.tenth", 0.1f},
      {"string.empty", ""s},
      {"string.unicode", "Ünïcødé — 日本語 — 🚓"s},
      {"string.nul", "before\0after"s},
      {"string.long", std::string(100'000, 'x')},
      {"", "empty key"s},
      {"ключ 🔑", 42},
      {"nul\0key"s, 43},
      {"'); DROP TABLE settings; --", "quoted"s},
  };
  TempDir dir;
  LogCapture log;
  // The test does not create the profile directory, so opening the store has to.
  const auto file = dir / "profile" / "settings.sqlite3";
  {
    // This scope ends the first store before the second opens, so what is read below has come
    // through the file.
    SettingsStore store(file);
    ASSERT_TRUE(store.IsPersistent());
    for (const auto& [key, value] : entries)
      std::visit(
          [&, &key = key](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>) store.SetInt(key, v);
            else if constexpr (std::is_same_v<T, float>) store.SetFloat(key, v);
            else store.SetString(key, v);
          },
          value);
    store.SetInt("overwritten", 1);
    store.SetInt("overwritten", 2);
    store.SetInt("deleted", 1);
    store.DeleteKey("deleted");
  }
  SettingsStore reopened(file);
  for (const auto& entry : entries) ExpectHolds(reopened, entry);
  EXPECT_EQ(reopened.GetInt("overwritten"), 2);
  EXPECT_FALSE(reopened.HasKey("deleted"));
  EXPECT_FALSE(reopened.HasKey("nul"));  // the embedded NUL is part of the key, not its end
  // front() is evaluated when the check fails, which is when there is a warning to read.
  EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}

TEST(SettingsStoreFile, DeleteAllEmptiesTheFile) {
  TempDir dir;
  const auto file = dir / "settings.sqlite3";
  {
    SettingsStore store(file);
    store.SetInt("a", 1);
    store.SetString("b", "x");
    store.DeleteAll();
    // Written after the clearing, so the file has to respect the order: a and b go, this one
    // stays.
    store.SetInt("after", 3);
  }
  SettingsStore reopened(file);
  EXPECT_FALSE(reopened.HasKey("a"));
  EXPECT_FALSE(reopened.HasKey("b"));
  EXPECT_EQ(reopened.GetInt("after"), 3);
}

TEST(SettingsStoreFile, ProfilesInOneDataDirKeepSeparateValues) {
  TempDir dir;
  const auto dataDir = dir / "not" / "yet" / "made";
  {
    // Both profiles are open at once and write the same key, with different numbers so that a
    // shared file would show.
    auto alice = SettingsStore::ForProfile(dataDir, "alice");
    auto bob = SettingsStore::ForProfile(dataDir, "bob");
    alice.SetInt("fov", 90);
    bob.SetInt("fov", 70);
    alice.SetString("only.alice", "a");
  }
  auto alice = SettingsStore::ForProfile(dataDir, "alice");
  auto bob = SettingsStore::ForProfile(dataDir, "bob");
  EXPECT_EQ(alice.GetInt("fov"), 90);
  EXPECT_EQ(bob.GetInt("fov"), 70);
  EXPECT_FALSE(bob.HasKey("only.alice"));
  EXPECT_EQ(alice.File(), dataDir / "alice" / "settings.sqlite3");
  EXPECT_TRUE(std::filesystem::is_regular_file(dataDir / "bob" / "settings.sqlite3"));
}

}  // namespace
}  // namespace bl
