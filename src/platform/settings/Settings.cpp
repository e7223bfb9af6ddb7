#include "platform/settings/Settings.h"

#include "platform/fs/Fs.h"
#include "platform/log/Log.h"
#include "platform/log/PausePoint.h"
#include "platform/settings/SecretBox.h"
#include "platform/settings/SqliteStatement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sparescope::platform {

namespace {

// Keys whose values are never written to disk in the clear.
const std::set<std::string, std::less<>> SECRET_KEYS = {"Password"};

bool IsSecret(std::string_view key) {
  return SECRET_KEYS.count(key) != 0;
}

// The "kind" column: how "value" is to be read.
enum Kind : int { KIND_STRING = 0, KIND_INT = 1, KIND_SECRET = 2 };

constexpr int BUSY_TIMEOUT_MS = 5000;
constexpr int OPEN_ATTEMPTS = 100;
constexpr std::chrono::milliseconds OPEN_RETRY_PAUSE{20};
constexpr std::uintmax_t SQLITE_HEADER_BYTES = 100;

bool IsDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// True when the file's first bytes agree with the start of SQLite's header text.
bool StartsLikeADatabase(const std::filesystem::path& file, std::uintmax_t size) {
  static constexpr char MAGIC[] = "SQLite format 3";  // with its final NUL, 16 bytes
  const size_t count = static_cast<size_t>(std::min<std::uintmax_t>(size, sizeof MAGIC));
  char bytes[sizeof MAGIC] = {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return true;  // let SQLite report what is wrong
  }
  const ssize_t got = ::read(fd, bytes, count);
  ::close(fd);
  return got != static_cast<ssize_t>(count) || std::memcmp(bytes, MAGIC, count) == 0;
}

std::string SecretLabel(std::string_view key) {
  return "\"" + std::string(key) + "\"";
}

}  // namespace

struct Settings::Impl {
  sqlite3* db = nullptr;
  bool busy = false;  // the last open failed only because another connection held a lock
  SecretBox secrets;

  explicit Impl(std::filesystem::path keyFile) : secrets(std::move(keyFile)) {}
  ~Impl() { Close(); }

  void Close() {
    if (db != nullptr) {
      sqlite3_close_v2(db);
      db = nullptr;
    }
  }

  enum class OpenResult { Ok, Damaged, Failed };

  // Opens the database and checks it is a settings store; on Damaged or Failed the message
  // says why and db is closed again.
  OpenResult Open(const std::filesystem::path& file, std::string& message) {
    // Another process opening the same new store at the same moment can make a step fail
    // with "database is locked" at once (SQLite does so rather than risk a deadlock), so a
    // busy open is tried again a while.
    OpenResult result = OpenResult::Failed;
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
      busy = false;
      result = TryOpen(file, message);
      if (result != OpenResult::Ok) {
        Close();
      }
      if (!busy) {
        break;
      }
      std::this_thread::sleep_for(OPEN_RETRY_PAUSE);
    }
    return result;
  }

  OpenResult TryOpen(const std::filesystem::path& file, std::string& message) {
    std::error_code error;
    if (file.has_parent_path()) {
      std::filesystem::create_directories(file.parent_path(), error);
    }
    // SQLite takes a short file for a new, empty database and would write over it. One that
    // begins like a database may be one another process is creating right now.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > 0 && size < SQLITE_HEADER_BYTES && !StartsLikeADatabase(file, size)) {
      message = "the file is too short to be a database";
      return OpenResult::Damaged;
    }
    int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      message = db != nullptr ? SqliteMessage(db) : sqlite3_errstr(rc);
      return OpenResult::Failed;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);

    auto failure = [&](int code) {
      message = SqliteMessage(db);
      busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
      return IsDamage(code) ? OpenResult::Damaged : OpenResult::Failed;
    };

    {
      SqliteStatement check(db, "PRAGMA quick_check");
      std::string problems;
      while (check.Step()) {
        const std::string line = check.ColumnText(0);
        if (line == "ok") {
          continue;
        }
        problems += problems.empty() ? line : "; " + line;
      }
      if (check.Code() != SQLITE_DONE) {
        return failure(check.Code());
      }
      if (!problems.empty()) {
        message = OneLine(problems);
        return OpenResult::Damaged;
      }
    }

    bool hasTable = false;
    bool hasOthers = false;
    {
      SqliteStatement objects(
          db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
      while (objects.Step()) {
        if (objects.ColumnText(0) == "table" && objects.ColumnText(1) == "settings") {
          hasTable = true;
        } else {
          hasOthers = true;
        }
      }
      if (objects.Code() != SQLITE_DONE) {
        return failure(objects.Code());
      }
    }
    if (!hasTable && hasOthers) {
      message = "it holds no settings table";
      return OpenResult::Damaged;
    }
    if (hasTable) {
      SqliteStatement columns(db,
                              "SELECT name, pk FROM pragma_table_info('settings') ORDER BY cid");
      std::vector<std::pair<std::string, std::int64_t>> shape;
      while (columns.Step()) {
        shape.emplace_back(columns.ColumnText(0), columns.ColumnInt(1));
      }
      if (columns.Code() != SQLITE_DONE) {
        return failure(columns.Code());
      }
      const std::vector<std::pair<std::string, std::int64_t>> expected = {
          {"key", 1}, {"kind", 0}, {"value", 0}};
      if (shape != expected) {
        message = "the settings table has the wrong columns";
        return OpenResult::Damaged;
      }
    }

    // Only a file known to be a settings store is switched to write-ahead logging: a file
    // moved aside keeps the bytes it had.
    {
      SqliteStatement wal(db, "PRAGMA journal_mode=WAL");
      const bool row = wal.Step();
      if (!row) {
        return failure(wal.Code());
      }
      if (wal.ColumnText(0) != "wal") {
        Log::Warning("Settings: database " + file.string() + " cannot use write-ahead logging (" +
                     wal.ColumnText(0) + " journal instead)");
      }
    }
    if (!SqliteExec(db, "PRAGMA synchronous=FULL", &rc)) {
      return failure(rc);
    }

    if (!hasTable) {
      // Taking the write lock first lets a second process wait instead of failing.
      if (!SqliteExec(db, "BEGIN IMMEDIATE", &rc) ||
          !SqliteExec(
              db,
              "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind INTEGER "
              "NOT NULL, value)",
              &rc) ||
          !SqliteExec(db, "COMMIT", &rc)) {
        return failure(rc);
      }
    }
    return OpenResult::Ok;
  }

  // Reads every row into values; a row that cannot be read is skipped with a log line.
  OpenResult Load(std::map<std::string, Value, std::less<>>& values, std::string& message) {
    SqliteStatement rows(db, "SELECT key, kind, value FROM settings");
    while (rows.Step()) {
      if (rows.ColumnType(0) != SQLITE_TEXT) {
        Log::Warning("Settings: ignoring a stored value without a text key");
        continue;
      }
      const std::string key = rows.ColumnText(0);
      const std::int64_t kind = rows.ColumnInt(1);
      const int type = rows.ColumnType(2);
      auto ignore = [&](const std::string& why) {
        Log::Warning("Settings: ignoring the stored value of \"" + key + "\" (" + why + ")");
      };
      if (IsSecret(key)) {
        if (rows.ColumnType(1) != SQLITE_INTEGER || kind != KIND_SECRET || type != SQLITE_BLOB) {
          ignore("it is not stored encrypted");
          continue;
        }
        if (auto value = secrets.Decrypt(key, rows.ColumnBlob(2))) {
          values[key] = std::move(*value);
        }
        continue;
      }
      if (rows.ColumnType(1) == SQLITE_INTEGER && kind == KIND_STRING && type == SQLITE_TEXT) {
        values[key] = rows.ColumnText(2);
      } else if (rows.ColumnType(1) == SQLITE_INTEGER && kind == KIND_INT &&
                 type == SQLITE_INTEGER) {
        const std::int64_t number = rows.ColumnInt(2);
        if (number < INT32_MIN || number > INT32_MAX) {
          ignore("the number is out of range");
          continue;
        }
        values[key] = static_cast<std::int32_t>(number);
      } else {
        ignore("unknown kind or type");
      }
    }
    if (rows.Code() != SQLITE_DONE) {
      message = rows.Message();
      return IsDamage(rows.Code()) ? OpenResult::Damaged : OpenResult::Failed;
    }
    return OpenResult::Ok;
  }
};

namespace {

std::mutex instanceMutex;
std::unique_ptr<Settings> instance;

// Moves the database and its journal files aside under a name not yet taken.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path& moved, std::string& why) {
  const std::string base = file.string() + ".corrupt-" + std::to_string(std::time(nullptr));
  std::error_code error;
  moved = base;
  for (int n = 2; std::filesystem::exists(moved, error) ||
                  std::filesystem::exists(moved.string() + "-wal", error);
       ++n) {
    moved = base + "-" + std::to_string(n);
  }
  // The journal files go first: a write-ahead log left beside a fresh database would be
  // replayed into it.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path journal = file.string() + suffix;
    if (std::filesystem::exists(journal, error)) {
      std::filesystem::rename(journal, moved.string() + suffix, error);
      if (error) {
        why = error.message();
        return false;
      }
    }
  }
  std::filesystem::rename(file, moved, error);
  if (error) {
    why = error.message();
    // Put the journals back with their database, so nothing of it is lost.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::error_code ignored;
      if (std::filesystem::exists(moved.string() + suffix, ignored)) {
        std::filesystem::rename(moved.string() + suffix, file.string() + suffix, ignored);
      }
    }
    return false;
  }
  return true;
}

}  // namespace

Settings& Settings::Instance() {
  std::lock_guard lock(instanceMutex);
  if (!instance) {
    instance = std::make_unique<Settings>(Fs::DataFolder() / "settings.db");
  }
  return *instance;
}

void Settings::ResetInstance() {
  std::lock_guard lock(instanceMutex);
  instance.reset();
}

Settings::Settings(std::filesystem::path databaseFile)
    : databaseFile(std::move(databaseFile)),
      impl(std::make_unique<Impl>(
          std::filesystem::path(this->databaseFile).replace_extension(".key"))) {
  const std::string name = this->databaseFile.string();
  try {
    std::string message;
    Impl::OpenResult result = impl->Open(this->databaseFile, message);
    if (result == Impl::OpenResult::Ok) {
      result = impl->Load(values, message);
      if (result != Impl::OpenResult::Ok) {
        values.clear();
        impl->Close();
      }
    }
    if (result == Impl::OpenResult::Damaged) {
      std::filesystem::path moved;
      std::string why;
      if (!MoveAside(this->databaseFile, moved, why)) {
        Log::Error("Settings: database " + name + " is damaged (" + message +
                   ") and cannot be moved aside (" + why + "); settings are kept in memory only");
        return;
      }
      Log::Error("Settings: database " + name + " is damaged (" + message + "); moved aside to " +
                 moved.string() + ", starting with empty settings");
      result = impl->Open(this->databaseFile, message);
    }
    if (result != Impl::OpenResult::Ok) {
      Log::Error("Settings: cannot open database " + name + " (" + message +
                 "); settings are kept in memory only");
    }
  } catch (const std::exception& error) {
    impl->Close();
    values.clear();
    Log::Error("Settings: cannot open database " + name + " (" + error.what() +
               "); settings are kept in memory only");
  }
}

Settings::~Settings() = default;

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto found = values.find(key);
  if (found != values.end()) {
    if (const auto* text = std::get_if<std::string>(&found->second)) {
      return *text;
    }
  }
  return std::string(defaultValue);
}

std::int32_t Settings::GetInt(std::string_view key, std::int32_t defaultValue) const {
  const auto found = values.find(key);
  if (found != values.end()) {
    if (const auto* number = std::get_if<std::int32_t>(&found->second)) {
      return *number;
    }
  }
  return defaultValue;
}

bool Settings::HasKey(std::string_view key) const {
  return values.find(key) != values.end();
}

void Settings::SetString(std::string_view key, std::string_view value) {
  values.insert_or_assign(std::string(key), Value(std::string(value)));
  pending.insert_or_assign(std::string(key), Value(std::string(value)));
}

void Settings::SetInt(std::string_view key, std::int32_t value) {
  values.insert_or_assign(std::string(key), Value(value));
  pending.insert_or_assign(std::string(key), Value(value));
}

void Settings::DeleteKey(std::string_view key) {
  const auto found = values.find(key);
  if (found != values.end()) {
    values.erase(found);
  }
  pending.insert_or_assign(std::string(key), std::nullopt);
}

void Settings::DeleteAll() {
  values.clear();
  pending.clear();
  deleteAllPending = true;
}

bool Settings::Save() {
  if (impl->db == nullptr) {
    Log::Error("Settings: not saved, the database " + databaseFile.string() +
               " is not open; settings are kept in memory only");
    return false;
  }
  if (pending.empty() && !deleteAllPending) {
    return true;
  }
  // A secret that cannot be encrypted is not written, and its stored value goes, so the next
  // start asks for it again instead of offering an old one; everything else is saved, and the
  // secret is not left pending to fail every later Save() of the run.
  for (auto& [key, value] : pending) {
    std::string why;
    if (value && IsSecret(key) && !impl->secrets.LoadKey(true, why)) {
      Log::Error("Settings: " + SecretLabel(key) + " not saved: key file " +
                 impl->secrets.KeyFile().string() + " is unusable (" + why +
                 "); it is asked for again at the next start");
      value.reset();
    }
  }

  sqlite3* db = impl->db;
  std::string failure;
  auto fail = [&](const std::string& message) {
    failure = message;
    return false;
  };
  auto write = [&]() {
    if (!SqliteExec(db, "BEGIN IMMEDIATE")) {
      return fail(SqliteMessage(db));
    }
    if (deleteAllPending) {
      SqliteStatement clear(db, "DELETE FROM settings");
      if (!clear.Run()) {
        return fail(clear.Message());
      }
    }
    for (const auto& [key, value] : pending) {
      if (!value) {
        SqliteStatement remove(db, "DELETE FROM settings WHERE key = ?1");
        if (!remove.BindText(1, key) || !remove.Run()) {
          return fail(remove.Message());
        }
        continue;
      }
      SqliteStatement put(db,
                          "INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?1, ?2, ?3)");
      bool bound = put.BindText(1, key);
      if (IsSecret(key)) {
        bound =
            bound && put.BindInt(2, KIND_SECRET) && put.BindBlob(3, impl->secrets.Encrypt(*value));
      } else if (const auto* text = std::get_if<std::string>(&*value)) {
        bound = bound && put.BindInt(2, KIND_STRING) && put.BindText(3, *text);
      } else {
        bound = bound && put.BindInt(2, KIND_INT) && put.BindInt(3, std::get<std::int32_t>(*value));
      }
      if (!bound || !put.Run()) {
        return fail(put.Message());
      }
    }
    PausePoint("settings-commit");
    if (!SqliteExec(db, "COMMIT")) {
      return fail(SqliteMessage(db));
    }
    return true;
  };
  if (!write()) {
    if (!sqlite3_get_autocommit(db)) {
      SqliteExec(db, "ROLLBACK");
    }
    Log::Error("Settings: saving to " + databaseFile.string() + " failed (" + failure +
               "); the changes stay pending");
    return false;
  }
  pending.clear();
  deleteAllPending = false;
  return true;
}

}  // namespace sparescope::platform
