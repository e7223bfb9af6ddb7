#include "platform/settings/Settings.h"

#include "platform/fs/Fs.h"
#include "platform/log/Log.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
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

// First byte of a decrypted secret: which type the value had.
constexpr char SECRET_STRING = 's';
constexpr char SECRET_INT = 'i';

constexpr int BUSY_TIMEOUT_MS = 5000;
constexpr int OPEN_ATTEMPTS = 100;
constexpr std::chrono::milliseconds OPEN_RETRY_PAUSE{20};
constexpr std::uintmax_t SQLITE_HEADER_BYTES = 100;

using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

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

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return text;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db(db) {
    rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE; }
  int Code() const { return rc; }
  std::string Message() const { return OneLine(sqlite3_errmsg(db)); }

  bool BindText(int index, std::string_view text) {
    rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return rc == SQLITE_OK;
  }
  bool BindInt(int index, std::int64_t value) {
    rc = sqlite3_bind_int64(stmt, index, value);
    return rc == SQLITE_OK;
  }
  bool BindBlob(int index, const std::vector<unsigned char>& blob) {
    rc = sqlite3_bind_blob64(stmt, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
    return rc == SQLITE_OK;
  }

  // True while a row is there; false when done or failed (see Ok()).
  bool Step() {
    if (stmt == nullptr) {
      return false;
    }
    rc = sqlite3_step(stmt);
    return rc == SQLITE_ROW;
  }
  // Runs a statement that returns no rows.
  bool Run() {
    Step();
    return rc == SQLITE_DONE;
  }

  int ColumnType(int column) const { return sqlite3_column_type(stmt, column); }
  std::int64_t ColumnInt(int column) const { return sqlite3_column_int64(stmt, column); }
  std::string ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text == nullptr
               ? std::string()
               : std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
  }
  std::vector<unsigned char> ColumnBlob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    return data == nullptr ? std::vector<unsigned char>()
                           : std::vector<unsigned char>(data, data + size);
  }

 private:
  sqlite3* db;
  sqlite3_stmt* stmt = nullptr;
  int rc = SQLITE_OK;
};

bool Exec(sqlite3* db, const char* sql, int* rc = nullptr) {
  const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != nullptr) {
    *rc = result;
  }
  return result == SQLITE_OK;
}

std::string SecretLabel(std::string_view key) {
  return "\"" + std::string(key) + "\"";
}

}  // namespace

struct Settings::Impl {
  sqlite3* db = nullptr;
  bool busy = false;  // the last open failed only because another connection held a lock
  std::filesystem::path keyFile;
  std::optional<SecretKey> key;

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
      message = db != nullptr ? OneLine(sqlite3_errmsg(db)) : sqlite3_errstr(rc);
      return OpenResult::Failed;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);

    auto failure = [&](int code) {
      message = OneLine(sqlite3_errmsg(db));
      busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
      return IsDamage(code) ? OpenResult::Damaged : OpenResult::Failed;
    };

    {
      Statement check(db, "PRAGMA quick_check");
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
      Statement objects(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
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
      Statement columns(db, "SELECT name, pk FROM pragma_table_info('settings') ORDER BY cid");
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
      Statement wal(db, "PRAGMA journal_mode=WAL");
      const bool row = wal.Step();
      if (!row) {
        return failure(wal.Code());
      }
      if (wal.ColumnText(0) != "wal") {
        Log::Warning("Settings: database " + file.string() + " cannot use write-ahead logging (" +
                     wal.ColumnText(0) + " journal instead)");
      }
    }
    if (!Exec(db, "PRAGMA synchronous=FULL", &rc)) {
      return failure(rc);
    }

    if (!hasTable) {
      // Taking the write lock first lets a second process wait instead of failing.
      if (!Exec(db, "BEGIN IMMEDIATE", &rc) ||
          !Exec(db,
                "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind INTEGER "
                "NOT NULL, value)",
                &rc) ||
          !Exec(db, "COMMIT", &rc)) {
        return failure(rc);
      }
    }
    return OpenResult::Ok;
  }

  // Reads every row into values; a row that cannot be read is skipped with a log line.
  OpenResult Load(std::map<std::string, Value, std::less<>>& values, std::string& message) {
    Statement rows(db, "SELECT key, kind, value FROM settings");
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
        if (auto value = Decrypt(key, rows.ColumnBlob(2))) {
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

  // Reads the key file; create makes a new one when there is none. Sets why on failure.
  bool LoadKey(bool create, std::string& why) {
    if (key) {
      return true;
    }
    if (sodium_init() < 0) {
      why = "the encryption library cannot be initialised";
      return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        // One byte more than a key, so that a longer file is seen as unusable.
        std::array<unsigned char, crypto_secretbox_KEYBYTES + 1> buffer{};
        ssize_t got = 0;
        size_t total = 0;
        while (total < buffer.size() &&
               (got = ::read(fd, buffer.data() + total, buffer.size() - total)) > 0) {
          total += static_cast<size_t>(got);
        }
        const int readError = errno;
        ::close(fd);
        if (got < 0) {
          why = std::strerror(readError);
        } else if (total > crypto_secretbox_KEYBYTES) {
          why = "it holds more than " + std::to_string(crypto_secretbox_KEYBYTES) + " bytes, not " +
                std::to_string(crypto_secretbox_KEYBYTES);
        } else if (total < crypto_secretbox_KEYBYTES) {
          why = "it holds " + std::to_string(total) + " bytes, not " +
                std::to_string(crypto_secretbox_KEYBYTES);
        } else {
          key.emplace();
          std::memcpy(key->data(), buffer.data(), key->size());
        }
        sodium_memzero(buffer.data(), buffer.size());
        return key.has_value();
      }
      if (errno != ENOENT) {
        why = std::strerror(errno);
        return false;
      }
      if (!create) {
        why = "missing";
        return false;
      }
      if (!CreateKeyFile(why)) {
        return false;
      }
      // Read back what is there now: ours, or another process's that came first.
    }
    why = "it cannot be read back";
    return false;
  }

  // Writes a new key to a private temporary file and links it into place, so the key file
  // appears complete or not at all and two processes never both create one. True when a key
  // file now exists (also when another process made it first).
  bool CreateKeyFile(std::string& why) {
    const std::string temp = keyFile.string() + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      why = std::string("cannot create it: ") + std::strerror(errno);
      return false;
    }
    SecretKey bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fsync(fd) == 0;
    int error = errno;
    sodium_memzero(bytes.data(), bytes.size());
    ok = ::close(fd) == 0 && ok;
    if (ok && ::link(temp.c_str(), keyFile.c_str()) != 0 && errno != EEXIST) {
      error = errno;
      ok = false;
    }
    ::unlink(temp.c_str());
    if (!ok) {
      why = std::string("cannot create it: ") + std::strerror(error);
      return false;
    }
    // The new name must reach the disk before a value encrypted with the key does.
    const std::filesystem::path parent =
        keyFile.has_parent_path() ? keyFile.parent_path() : std::filesystem::path(".");
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    return true;
  }

  std::optional<Value> Decrypt(const std::string& name, const std::vector<unsigned char>& blob) {
    std::string why;
    if (!LoadKey(false, why)) {
      Log::Error("Settings: cannot read " + SecretLabel(name) + ": key file " + keyFile.string() +
                 " is " + (why == "missing" ? why : "unusable (" + why + ")"));
      return std::nullopt;
    }
    constexpr size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    std::vector<unsigned char> plain(blob.size() > overhead ? blob.size() - overhead : 0);
    if (plain.empty() ||
        crypto_secretbox_open_easy(plain.data(), blob.data() + crypto_secretbox_NONCEBYTES,
                                   blob.size() - crypto_secretbox_NONCEBYTES, blob.data(),
                                   key->data()) != 0) {
      Log::Error("Settings: cannot read " + SecretLabel(name) +
                 ": the stored value does not decrypt with key file " + keyFile.string());
      return std::nullopt;
    }
    std::optional<Value> value;
    const std::string_view text(reinterpret_cast<const char*>(plain.data()) + 1, plain.size() - 1);
    if (plain[0] == SECRET_STRING) {
      value = std::string(text);
    } else if (plain[0] == SECRET_INT) {
      std::int32_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error == std::errc() && end == text.data() + text.size()) {
        value = number;
      }
    }
    sodium_memzero(plain.data(), plain.size());
    if (!value) {
      Log::Error("Settings: cannot read " + SecretLabel(name) +
                 ": the decrypted value has an unknown form");
    }
    return value;
  }

  // Nonce followed by the ciphertext of the type byte and the value.
  std::vector<unsigned char> Encrypt(const Value& value) const {
    std::string plain;
    if (const auto* text = std::get_if<std::string>(&value)) {
      plain = SECRET_STRING + *text;
    } else {
      plain = SECRET_INT + std::to_string(std::get<std::int32_t>(value));
    }
    std::vector<unsigned char> blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    plain.size());
    randombytes_buf(blob.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(blob.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          blob.data(), key->data());
    sodium_memzero(plain.data(), plain.size());
    return blob;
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
    : databaseFile(std::move(databaseFile)), impl(std::make_unique<Impl>()) {
  impl->keyFile = std::filesystem::path(this->databaseFile).replace_extension(".key");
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
    if (value && IsSecret(key) && !impl->LoadKey(true, why)) {
      Log::Error("Settings: " + SecretLabel(key) + " not saved: key file " +
                 impl->keyFile.string() + " is unusable (" + why +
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
    if (!Exec(db, "BEGIN IMMEDIATE")) {
      return fail(OneLine(sqlite3_errmsg(db)));
    }
    if (deleteAllPending) {
      Statement clear(db, "DELETE FROM settings");
      if (!clear.Run()) {
        return fail(clear.Message());
      }
    }
    for (const auto& [key, value] : pending) {
      if (!value) {
        Statement remove(db, "DELETE FROM settings WHERE key = ?1");
        if (!remove.BindText(1, key) || !remove.Run()) {
          return fail(remove.Message());
        }
        continue;
      }
      Statement put(db, "INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?1, ?2, ?3)");
      bool bound = put.BindText(1, key);
      if (IsSecret(key)) {
        bound = bound && put.BindInt(2, KIND_SECRET) && put.BindBlob(3, impl->Encrypt(*value));
      } else if (const auto* text = std::get_if<std::string>(&*value)) {
        bound = bound && put.BindInt(2, KIND_STRING) && put.BindText(3, *text);
      } else {
        bound = bound && put.BindInt(2, KIND_INT) && put.BindInt(3, std::get<std::int32_t>(*value));
      }
      if (!bound || !put.Run()) {
        return fail(put.Message());
      }
    }
    if (!Exec(db, "COMMIT")) {
      return fail(OneLine(sqlite3_errmsg(db)));
    }
    return true;
  };
  if (!write()) {
    if (!sqlite3_get_autocommit(db)) {
      Exec(db, "ROLLBACK");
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
