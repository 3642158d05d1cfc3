#include "platform/store/SettingsStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include <fmt/ranges.h>

#include "platform/engine/Log.h"

namespace bl {

namespace fs = std::filesystem;

namespace {

// "BLST" in the file header tells our settings apart from any other SQLite file left at the path.
constexpr std::int32_t kApplicationId = 0x424C5354;
constexpr int kFormatVersion = 1;
// Another copy of the game on the same profile only ever holds the lock for one short write.
constexpr int kBusyTimeoutMs = 250;
// SQLite's companion files; they belong to the database and travel with it when it is moved.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};
// Indexed like SettingsStore::Value's alternatives.
constexpr std::string_view kTypeNames[] = {"int", "float", "string"};

constexpr std::size_t kMaxProfileBytes = 64;

// Shows control characters as \xNN so a bad name or key cannot mangle the log line.
std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f)
      out += fmt::format("\\x{:02x}", c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// quick_check reports over several lines under a "*** in database main ***" banner.
std::string OneLine(std::string_view report) {
  std::string out;
  while (!report.empty()) {
    const auto end = report.find('\n');
    const std::string_view line = report.substr(0, end);
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    if (line.empty() || line.starts_with("***")) continue;
    if (!out.empty()) out += "; ";
    out += line;
  }
  return out;
}

std::string UtcStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  out += std::string(suffix);
  return out;
}

struct MoveResult {
  fs::path to;
  std::string error;  // empty on success
};

// Renames the file (and its companions, so a stale journal is never replayed into the fresh file)
// to "<file>.bad-<UTC time>", adding "-2", "-3"... rather than replacing an earlier bad copy.
MoveResult MoveAside(const fs::path& file) {
  const std::string stamp = UtcStamp();
  std::error_code ec;
  auto taken = [&](const fs::path& base) {
    if (fs::exists(fs::symlink_status(base, ec))) return true;
    for (const char* companion : kCompanions)
      if (fs::exists(fs::symlink_status(WithSuffix(base, companion), ec))) return true;
    return false;
  };
  fs::path to;
  for (int n = 1; n < 1000 && to.empty(); ++n) {
    fs::path candidate = WithSuffix(file, n == 1 ? ".bad-" + stamp : fmt::format(".bad-{}-{}", stamp, n));
    if (!taken(candidate)) to = std::move(candidate);
  }
  if (to.empty()) return {{}, "every name for the moved copy is taken"};

  fs::rename(file, to, ec);
  if (ec) return {to, ec.message()};
  for (const char* companion : kCompanions) {
    const fs::path from = WithSuffix(file, companion);
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    fs::rename(from, WithSuffix(to, companion), ec);
    if (ec) return {to, fmt::format("its companion file '{}' could not be moved: {}", from.string(), ec.message())};
  }
  return {to, {}};
}

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a one-value query such as a pragma; `rc` gets SQLite's result.
std::string QueryText(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) return {};
  rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) return {};
  rc = SQLITE_OK;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0))) : std::string();
}

std::int64_t QueryInt(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) return 0;
  rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) return 0;
  rc = SQLITE_OK;
  return sqlite3_column_int64(stmt.get(), 0);
}

std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
              : std::string_view();
}

}  // namespace

fs::path ResolveDataDir(std::string_view explicitDir, const std::function<const char*(const char*)>& getenv) {
  if (!explicitDir.empty()) {
    std::error_code ec;
    fs::path dir = fs::absolute(fs::path(explicitDir), ec);
    return ec ? fs::path(explicitDir) : dir;
  }
  auto variable = [&](const char* name) -> std::string_view {
    const char* value = getenv(name);
    return value ? value : "";
  };
  // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
  if (fs::path xdg(variable("XDG_DATA_HOME")); xdg.is_absolute()) return xdg / "breachline";
  if (std::string_view home = variable("HOME"); !home.empty())
    return fs::path(home) / ".local" / "share" / "breachline";
  throw SettingsPathError(
      "cannot find a folder for the game's data: neither XDG_DATA_HOME nor HOME is set; pass --data-dir");
}

std::optional<std::string> ProfileNameError(std::string_view profile) {
  if (profile.empty()) return "a profile name cannot be empty";
  if (profile == "." || profile == "..") return fmt::format("'{}' cannot be a profile name", profile);
  if (profile.size() > kMaxProfileBytes)
    return fmt::format("profile name is longer than {} bytes", kMaxProfileBytes);
  for (unsigned char c : profile) {
    if (c < 0x20 || c == 0x7f)
      return fmt::format("profile name '{}' contains a control character", Printable(profile));
    // Path separators, plus what Windows refuses in a folder name, so a profile folder can be
    // copied to any machine.
    if (std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return fmt::format("profile name '{}' contains '{}', which cannot be used in a folder name", profile,
                         static_cast<char>(c));
  }
  if (profile.front() == ' ' || profile.back() == ' ' || profile.back() == '.')
    return fmt::format("profile name '{}' cannot start or end with a space or end with a dot", profile);
  return std::nullopt;
}

fs::path ProfileSettingsFile(const fs::path& dataDir, std::string_view profile) {
  if (auto error = ProfileNameError(profile)) throw SettingsPathError("bad profile name: " + *error);
  return dataDir / fs::path(profile) / "settings.sqlite3";
}

// One attempt at opening the file: either a ready connection with the stored values, or why not.
struct SettingsStore::Connection {
  DbPtr db;  // declared first so the statements are finalized before it closes
  StmtPtr upsert;
  StmtPtr erase;
  ValueMap values;
  // Problems worth a warning that still leave the file usable.
  std::vector<std::string> notes;
  bool readOnly = false;
  // Set when the file cannot be used; moveAside says whether the file itself is to blame.
  std::string failure;
  bool moveAside = false;

  static Connection Open(const fs::path& file);

 private:
  bool hadData_ = false;

  // Both return false so a failing step can `return Fail(...)`.
  bool Fail(std::string why, bool blameFile) {
    failure = std::move(why);
    // An empty or new file holds nothing of the player's, so there is nothing worth moving.
    moveAside = blameFile && hadData_;
    upsert.reset();
    erase.reset();
    db.reset();
    return false;
  }
  bool FailSqlite(int rc, std::string_view doing);
  bool Setup();
  bool Load();
};

bool SettingsStore::Connection::FailSqlite(int rc, std::string_view doing) {
  const std::string detail = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Fail(fmt::format("is in use by another program ({})", detail), false);
    case SQLITE_NOMEM:
      return Fail("could not be opened: out of memory", false);
    case SQLITE_FULL:
      return Fail(fmt::format("could not be opened: the disk is full ({})", detail), false);
    case SQLITE_NOTADB:
      return Fail("is not a database", true);
    case SQLITE_CORRUPT:
      return Fail(fmt::format("is damaged ({})", detail), true);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: {
      const int err = db ? sqlite3_system_errno(db.get()) : 0;
      if (err == EACCES || err == EPERM) return Fail("cannot be opened: permission denied", true);
      return Fail(fmt::format("cannot be opened ({}{}{})", detail, err ? ": " : "", err ? std::strerror(err) : ""),
                  true);
    }
    default:
      return Fail(fmt::format("could not be read while {} ({})", doing, detail), true);
  }
}

SettingsStore::Connection SettingsStore::Connection::Open(const fs::path& file) {
  Connection c;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) {
    if (fs::create_directories(file.parent_path(), ec); ec) {
      c.Fail(fmt::format("cannot be created: its folder could not be made ({})", ec.message()), false);
      return c;
    }
  } else if (ec) {
    c.Fail(fmt::format("cannot be checked ({})", ec.message()), false);
    return c;
  } else {
    c.hadData_ = true;
    if (fs::is_directory(status)) {
      c.Fail("is a folder, not a file", true);
      return c;
    }
    if (!fs::is_regular_file(status)) {
      c.Fail("is not a regular file", true);
      return c;
    }
    const auto size = fs::file_size(file, ec);
    c.hadData_ = ec || size > 0;
  }

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  c.db.reset(raw);
  if (rc != SQLITE_OK) {
    c.FailSqlite(rc, "opening it");
    return c;
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // Until the file has passed its checks, closing must not checkpoint a journal into it: a file
  // that gets moved aside keeps exactly the bytes it had.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  c.readOnly = sqlite3_db_readonly(raw, "main") == 1;

  if (!c.Load() || !c.Setup()) return c;
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  if (c.readOnly) {
    c.notes.emplace_back("is read-only, so changes made this session will not be saved");
    c.upsert.reset();
    c.erase.reset();
    c.db.reset();
  }
  return c;
}

bool SettingsStore::Connection::Load() {
  sqlite3* raw = db.get();
  int rc = SQLITE_OK;
  // Reading the header is the first real read, so this is where a file that is not a database shows.
  const auto appId = QueryInt(raw, "PRAGMA application_id", rc);
  if (rc != SQLITE_OK) return FailSqlite(rc, "reading its header");
  const auto version = QueryInt(raw, "PRAGMA user_version", rc);
  if (rc != SQLITE_OK) return FailSqlite(rc, "reading its header");
  const auto objects = QueryInt(raw, "SELECT count(*) FROM sqlite_schema", rc);
  if (rc != SQLITE_OK) return FailSqlite(rc, "reading its layout");

  if (objects == 0 && appId == 0) {
    // New, or a crash came between creating the file and setting it up: nothing to read.
    if (readOnly) return Fail("is read-only and empty", false);
    // STRICT with an ANY column keeps each value exactly as bound: no affinity turning "1" into 1.
    const std::string setup = fmt::format(
        "BEGIN IMMEDIATE;"
        "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value ANY) STRICT, WITHOUT ROWID;"
        "PRAGMA application_id = {};"
        "PRAGMA user_version = {};"
        "COMMIT;",
        kApplicationId, kFormatVersion);
    rc = Exec(raw, setup.c_str());
    if (rc != SQLITE_OK) return FailSqlite(rc, "setting it up");
    return true;
  }
  if (appId != kApplicationId) {
    return Fail(appId == 0 ? std::string("is an SQLite database but not a Breachline settings file")
                           : fmt::format("is not a Breachline settings file (application id {:#x})", appId),
                true);
  }
  if (version > kFormatVersion) {
    // Not damaged, just newer: leave it for the build that wrote it.
    return Fail(fmt::format("was written by a newer version of the game (format {}, this build reads {}) and is "
                            "left as it is",
                            version, kFormatVersion),
                false);
  }

  const std::string check = QueryText(raw, "PRAGMA quick_check(1)", rc);
  if (rc != SQLITE_OK) return FailSqlite(rc, "checking it");
  if (check != "ok") return Fail(fmt::format("is damaged ({})", OneLine(check)), true);

  sqlite3_stmt* rawStmt = nullptr;
  rc = sqlite3_prepare_v2(raw, "SELECT key, type, value FROM settings", -1, &rawStmt, nullptr);
  StmtPtr rows(rawStmt);
  if (rc != SQLITE_OK) {
    if ((rc & 0xff) == SQLITE_ERROR)
      return Fail(fmt::format("has the wrong layout ({})", sqlite3_errmsg(raw)), true);
    return FailSqlite(rc, "reading its settings");
  }

  std::size_t badRows = 0;
  std::string firstBad;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    std::string key(ColumnText(rows.get(), 0));
    const std::string_view type = ColumnText(rows.get(), 1);
    const int storage = sqlite3_column_type(rows.get(), 2);
    std::optional<Value> value;
    if (type == kTypeNames[0] && storage == SQLITE_INTEGER) {
      const auto v = sqlite3_column_int64(rows.get(), 2);
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        value = static_cast<std::int32_t>(v);
    } else if (type == kTypeNames[1]) {
      if (storage == SQLITE_NULL) {
        value = std::numeric_limits<float>::quiet_NaN();  // SQLite keeps NaN as NULL
      } else if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER) {
        const double v = sqlite3_column_double(rows.get(), 2);
        if (!std::isfinite(v) || std::fabs(v) <= std::numeric_limits<float>::max()) value = static_cast<float>(v);
      }
    } else if (type == kTypeNames[2] && storage == SQLITE_TEXT) {
      value = std::string(ColumnText(rows.get(), 2));
    }
    if (value) {
      values.insert_or_assign(std::move(key), std::move(*value));
    } else if (badRows++ == 0) {
      firstBad = fmt::format("'{}' is stored as type '{}' with a {} value", Printable(key), Printable(type),
                             storage == SQLITE_INTEGER ? "out-of-range or integer"
                             : storage == SQLITE_FLOAT ? "out-of-range or real"
                             : storage == SQLITE_TEXT  ? "text"
                             : storage == SQLITE_NULL  ? "missing"
                                                       : "binary");
    }
  }
  if (rc != SQLITE_DONE) return FailSqlite(rc, "reading its settings");
  if (badRows > 0) {
    // The rows stay in the file untouched until the game writes those keys again.
    notes.push_back(fmt::format("has {} unreadable setting{} that will read as defaults (first: {})", badRows,
                                badRows == 1 ? "" : "s", firstBad));
  }
  return true;
}

bool SettingsStore::Connection::Setup() {
  if (readOnly) return true;
  sqlite3* raw = db.get();
  int rc = SQLITE_OK;
  // WAL with synchronous=FULL: each write is one append and one fsync of the log, so a call that
  // returned has reached the disk, and the main file is only rewritten at checkpoints. A rollback
  // journal would cost a journal file create, two fsyncs and a delete per write. Where WAL is
  // unavailable SQLite keeps the rollback journal, which is just as durable, only slower.
  QueryText(raw, "PRAGMA journal_mode=WAL", rc);
  if (rc == SQLITE_OK) rc = Exec(raw, "PRAGMA synchronous=FULL");
  if (rc != SQLITE_OK) return FailSqlite(rc, "setting it up");

  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v3(raw,
                          "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3)"
                          " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                          -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  upsert.reset(stmt);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v3(raw, "DELETE FROM settings WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                            nullptr);
    erase.reset(stmt);
  }
  if (rc != SQLITE_OK) return Fail(fmt::format("has the wrong layout ({})", sqlite3_errmsg(raw)), true);
  return true;
}

SettingsStore::SettingsStore() = default;

SettingsStore::SettingsStore(const fs::path& file) {
  if (file.filename().empty()) {
    log::Warn("No settings file named (given '{}'); settings will be kept in memory only this session",
              file.string());
    return;
  }
  std::error_code ec;
  file_ = fs::absolute(file, ec);
  if (ec) file_ = file;
  Open();
}

SettingsStore SettingsStore::ForProfile(const fs::path& dataDir, std::string_view profile) {
  return SettingsStore(ProfileSettingsFile(dataDir, profile));
}

SettingsStore::~SettingsStore() {
  if (db_ && (pendingClear_ || !pending_.empty()) && !Flush(false)) {
    log::Warn("Settings changes could not be saved to '{}' before closing and are lost", file_.string());
  }
  CloseDb();
}

void SettingsStore::Open() {
  Connection c = Connection::Open(file_);
  if (c.failure.empty()) {
    if (!c.notes.empty()) log::Warn("Settings file '{}' {}", file_.string(), fmt::join(c.notes, "; "));
    values_ = std::move(c.values);
    Adopt(std::move(c));
    return;
  }
  // One warning that says what was wrong and what was done about it.
  std::string message = fmt::format("Settings file '{}' {}", file_.string(), c.failure);
  if (!c.moveAside) {
    message += "; settings will be kept in memory only this session";
  } else if (MoveResult moved = MoveAside(file_); !moved.error.empty()) {
    message += fmt::format(
        "; it could not be moved aside ({}), so it is left where it is and settings will be kept in memory only "
        "this session",
        moved.error);
  } else {
    message += fmt::format("; moved it to '{}'", moved.to.string());
    Connection fresh = Connection::Open(file_);
    if (fresh.failure.empty()) {
      message += " and started with default settings";
      Adopt(std::move(fresh));  // its values are empty, like ours
    } else {
      message += fmt::format("; a new file {}, so settings will be kept in memory only this session", fresh.failure);
    }
  }
  log::Warn("{}", message);
}

void SettingsStore::Adopt(Connection&& c) {
  db_ = c.db.release();
  upsert_ = c.upsert.release();
  erase_ = c.erase.release();
  struct stat info {};
  if (db_ && ::stat(file_.c_str(), &info) == 0) fileId_ = {info.st_dev, info.st_ino};
}

// SQLite keeps writing to a deleted file without complaint, so compare what is at the path now
// with what was opened.
bool SettingsStore::FileReplaced() const {
  struct stat info {};
  if (::stat(file_.c_str(), &info) != 0) return true;
  return FileId{info.st_dev, info.st_ino} != fileId_;
}

void SettingsStore::CloseDb() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  sqlite3_close_v2(db_);
  upsert_ = erase_ = nullptr;
  db_ = nullptr;
}

namespace {

template <class T, class Map>
const T* Find(const Map& values, std::string_view key) {
  const auto it = values.find(key);
  return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

template <class Value>
bool SameValue(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  // Bitwise for floats, so -0 replaces 0 and NaN equals itself.
  if (const float* f = std::get_if<float>(&a))
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  return a == b;
}

}  // namespace

std::int32_t SettingsStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  const auto* v = Find<std::int32_t>(values_, key);
  return v ? *v : defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
  const auto* v = Find<float>(values_, key);
  return v ? *v : defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto* v = Find<std::string>(values_, key);
  return v ? *v : std::string(defaultValue);
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.contains(key); }

void SettingsStore::SetInt(std::string_view key, std::int32_t value) { Set(key, value); }
void SettingsStore::SetFloat(std::string_view key, float value) { Set(key, value); }
void SettingsStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

void SettingsStore::Set(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else if (SameValue(it->second, value) && pending_.empty() && !pendingClear_) {
    return;  // games set the same value over and over; each write costs an fsync
  } else {
    it->second = std::move(value);
  }
  Persist(key);
}

void SettingsStore::DeleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  // Persisted even when not cached: the file may still hold a row that could not be read.
  Persist(key);
}

void SettingsStore::DeleteAll() {
  values_.clear();
  pending_.clear();
  if (!db_) return;
  pendingClear_ = true;
  Flush();
}

void SettingsStore::Persist(std::string_view key) {
  if (!db_) return;
  if (!pending_.contains(key)) pending_.emplace(key);
  Flush();
}

int SettingsStore::WriteKey(const std::string& key) {
  sqlite3_stmt* stmt = nullptr;
  const auto it = values_.find(key);
  if (it == values_.end()) {
    stmt = erase_;
    sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  } else {
    stmt = upsert_;
    const Value& value = it->second;
    const std::string_view type = kTypeNames[value.index()];
    sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text64(stmt, 2, type.data(), type.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      sqlite3_bind_int(stmt, 3, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      if (std::isnan(*f))
        sqlite3_bind_null(stmt, 3);
      else
        sqlite3_bind_double(stmt, 3, *f);
    } else {
      const auto& s = std::get<std::string>(value);
      sqlite3_bind_text64(stmt, 3, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
  }
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool SettingsStore::Flush(bool mayReconnect) {
  if (mayReconnect && FileReplaced()) {
    Reconnect();
    return pending_.empty() && !pendingClear_;
  }
  // A single change commits on its own; leftovers from failed writes go with it in one transaction.
  const bool batch = pendingClear_ || pending_.size() > 1;
  int rc = batch ? Exec(db_, "BEGIN IMMEDIATE") : SQLITE_OK;
  if (rc == SQLITE_OK && pendingClear_) rc = Exec(db_, "DELETE FROM settings");
  for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end();) {
    rc = WriteKey(*it);
    if (rc == SQLITE_TOOBIG) {
      // Retrying could never succeed and would block every later write, so give up on this one.
      log::Warn("Setting '{}' is too large to save to '{}'; it is kept in memory only", Printable(*it),
                file_.string());
      it = pending_.erase(it);
      rc = SQLITE_OK;
    } else {
      ++it;
    }
  }
  if (rc == SQLITE_OK && batch) rc = Exec(db_, "COMMIT");
  if (rc == SQLITE_OK) {
    pending_.clear();
    pendingClear_ = false;
    if (writeFailing_) log::Info("Saving settings to '{}' works again", file_.string());
    writeFailing_ = false;
    return true;
  }

  const int extended = sqlite3_extended_errcode(db_);
  const std::string detail = sqlite3_errmsg(db_);
  if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
  if (extended == SQLITE_READONLY_DBMOVED && mayReconnect) {
    Reconnect();
    return pending_.empty() && !pendingClear_;
  }
  // Warn once per run of failures, not on every write while the disk stays full.
  if (!writeFailing_) {
    log::Warn("Could not save settings to '{}' ({}); changes are kept in memory and saving will be retried",
              file_.string(), detail);
  }
  writeFailing_ = true;
  return false;
}

// The file was deleted or replaced under us: write everything we have to a new one.
void SettingsStore::Reconnect() {
  CloseDb();
  Connection c = Connection::Open(file_);
  if (!c.failure.empty() || c.readOnly) {
    log::Warn("Settings file '{}' was moved or deleted while the game was running and a new one {}; settings "
              "will be kept in memory only this session",
              file_.string(), c.failure.empty() ? "is read-only" : c.failure);
    pending_.clear();
    pendingClear_ = false;
    return;
  }
  Adopt(std::move(c));  // what we hold in memory wins over whatever the new file has
  pendingClear_ = true;
  for (const auto& [key, value] : values_) pending_.insert(key);
  log::Warn("Settings file '{}' was moved or deleted while the game was running; writing the current settings "
            "to a new one",
            file_.string());
  Flush(false);
}

}  // namespace bl
