#pragma once
// Persistent key/value settings ("player prefs"): ints, floats and strings, each read with a
// default. One SQLite file per profile; reads come from a cache loaded at open, writes go
// straight to disk and are durable when the call returns.
//
// The store never throws and never crashes the game over a bad file: an unreadable or damaged
// settings file is moved aside (never deleted) with one warning and the game carries on with
// defaults. Not thread-safe: use it from one thread.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace bl {

// Thrown only by the helpers that turn command-line input into a path; the store itself never throws.
class SettingsPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kDefaultProfile = "default";

// Where the profiles live: `explicitDir` (the --data-dir value) if not empty, else
// $XDG_DATA_HOME/breachline, else $HOME/.local/share/breachline. `getenv` is a parameter so the
// rules can be checked without touching the real environment. Throws SettingsPathError when
// none of them gives a folder.
std::filesystem::path ResolveDataDir(
    std::string_view explicitDir = {},
    const std::function<const char*(const char*)>& getenv = [](const char* name) { return std::getenv(name); });

// Why `profile` cannot be used as a profile's folder name, or nothing if it can.
std::optional<std::string> ProfileNameError(std::string_view profile);

// <dataDir>/<profile>/settings.sqlite3. Throws SettingsPathError for a bad profile name.
std::filesystem::path ProfileSettingsFile(const std::filesystem::path& dataDir,
                                          std::string_view profile = kDefaultProfile);

class SettingsStore {
 public:
  // Memory only: nothing is read from or written to disk.
  SettingsStore();
  // Opens `file`, creating it and its folders when missing.
  explicit SettingsStore(const std::filesystem::path& file);
  // Opens the profile's file under `dataDir`. Throws SettingsPathError for a bad profile name.
  static SettingsStore ForProfile(const std::filesystem::path& dataDir,
                                  std::string_view profile = kDefaultProfile);
  ~SettingsStore();

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // A key written with another type reads as the default.
  [[nodiscard]] std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  [[nodiscard]] float GetFloat(std::string_view key, float defaultValue = 0.f) const;
  [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  void SetInt(std::string_view key, std::int32_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  [[nodiscard]] bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // False when changes only live in memory: memory-only mode, or the file could not be used.
  [[nodiscard]] bool IsPersistent() const { return db_ != nullptr; }
  // Empty in memory-only mode.
  [[nodiscard]] const std::filesystem::path& File() const { return file_; }

 private:
  using Value = std::variant<std::int32_t, float, std::string>;
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using ValueMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;
  using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;
  struct Connection;

  void Open();
  void Adopt(Connection&& connection);
  void CloseDb();
  void Set(std::string_view key, Value value);
  void Persist(std::string_view key);
  bool Flush(bool mayReconnect = true);
  int WriteKey(const std::string& key);
  void Reconnect();
  bool FileReplaced() const;

  std::filesystem::path file_;
  ValueMap values_;
  struct FileId {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const FileId&) const = default;
  };
  FileId fileId_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  // Changes the file has not taken yet (a failed write); retried with the next write.
  KeySet pending_;
  bool pendingClear_ = false;
  bool writeFailing_ = false;
};

}  // namespace bl
