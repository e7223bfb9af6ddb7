// The SQLite back end: one connection for the statements (a session holds it alone) and one
// read-only connection that asks SQLite's data version for the change stamp.

#include "platform/log/Log.h"
#include "platform/settings/SqliteStatement.h"
#include "server/SqlDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <system_error>

namespace sparescope::server {

using platform::Log;

namespace {

class SqliteDatabase;

// Holds the database's mutex from construction to destruction, so a transaction of several calls
// cannot mix with another session's statements. It refers to the database, which must outlive it.
class SqliteSession : public SqlSession {
 public:
  SqliteSession(SqliteDatabase& database);
  std::optional<SqlResult> Run(std::string_view sql, const std::vector<SqlValue>& values) override;
  bool Execute(std::string_view script) override;
  SqlDialect Dialect() const override { return SqlDialect::Sqlite; }

 private:
  SqliteDatabase& database;
  std::unique_lock<std::mutex> lock;
};

// Owns both connections and the prepared statements. The statement side is guarded by mutex and
// the watching side by watchMutex, so a stamp can be read while a session is busy.
class SqliteDatabase : public SqlDatabase {
 public:
  SqliteDatabase(sqlite3* writer, sqlite3* watcher, std::filesystem::path file)
      : db(writer), watchDb(watcher), file(std::move(file)) {}

  ~SqliteDatabase() override {
    // Statements go before their connections: sqlite3_close refuses to close a connection that
    // still has one. Finalizing or closing a null pointer does nothing, so a missing watcher needs
    // no test.
    for (auto& [sql, statement] : statements) {
      sqlite3_finalize(statement);
    }
    sqlite3_finalize(versionStatement);
    sqlite3_close(watchDb);
    sqlite3_close(db);
  }

  std::unique_ptr<SqlSession> Session() override { return std::make_unique<SqliteSession>(*this); }
  SqlDialect Dialect() const override { return SqlDialect::Sqlite; }
  std::string Describe() const override { return file.string(); }

  std::uint64_t ChangeStamp() override {
    std::lock_guard guard(watchMutex);
    if (!watchDb) {
      return 0;
    }
    if (!versionStatement &&
        sqlite3_prepare_v3(watchDb, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                           &versionStatement, nullptr) != SQLITE_OK) {
      Log::Error("Database: cannot watch " + file.string() + ": " +
                 platform::SqliteMessage(watchDb));
      return 0;
    }
    std::uint64_t stamp = 0;
    if (sqlite3_step(versionStatement) == SQLITE_ROW) {
      // Data versions start at 1, so a real stamp is never 0.
      stamp = static_cast<std::uint64_t>(sqlite3_column_int64(versionStatement, 0));
    }
    // Ends the read, so the next call looks at the database again instead of continuing this
    // result.
    sqlite3_reset(versionStatement);
    return stamp;
  }

  // The kept statement for sql, reset and cleared; nullptr with a log line.
  sqlite3_stmt* Statement(std::string_view sql) {
    // The exact SQL text is the key, and the map's std::less<> lets a string_view be looked up
    // without a copy. The caller must hold the session lock, as nothing is locked here.
    auto found = statements.find(sql);
    if (found != statements.end()) {
      sqlite3_reset(found->second);
      sqlite3_clear_bindings(found->second);
      return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
      Log::Error("Database: cannot prepare statement: " + platform::SqliteMessage(db));
      sqlite3_finalize(statement);
      return nullptr;
    }
    statements.emplace(std::string(sql), statement);
    return statement;
  }

  sqlite3* db;
  // Locked by SqliteSession for its whole life. It is not recursive, so a thread that holds a
  // session must end it before asking for another.
  std::mutex mutex;

 private:
  sqlite3* watchDb;
  std::filesystem::path file;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements;
  std::mutex watchMutex;
  sqlite3_stmt* versionStatement = nullptr;
};

// Waits here until the previous session has ended. The parameter is the SqliteDatabase, not the
// raw connection of the same name.
SqliteSession::SqliteSession(SqliteDatabase& db) : database(db), lock(db.mutex) {}

std::optional<SqlResult> SqliteSession::Run(std::string_view sql,
                                            const std::vector<SqlValue>& values) {
  sqlite3_stmt* statement = database.Statement(sql);
  if (!statement) {
    return std::nullopt;
  }
  // SQLite counts parameters from 1, so values[0] goes to index 1. A value too many fails to bind
  // and ends the run; a placeholder without a value stays NULL, because Statement() cleared the
  // old bindings.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
      rc = sqlite3_bind_int64(statement, index, *number);
    } else {
      // SQLITE_TRANSIENT makes SQLite copy the text, since the kept statement holds its bindings
      // after this call has returned.
      const std::string& text = std::get<std::string>(values[i]);
      // An empty text is bound as an empty text, never as NULL.
      rc = sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                             static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
      Log::Error("Database: cannot bind a value: " + platform::SqliteMessage(database.db));
      return std::nullopt;
    }
  }
  SqlResult result;
  const int columns = sqlite3_column_count(statement);
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::string>& row = result.rows.emplace_back();
    for (int c = 0; c < columns; ++c) {
      // The text is asked for before its byte count, because that call may convert the value.
      // Taking the length from SQLite keeps any zero bytes inside the text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      row.emplace_back(text ? std::string(text, sqlite3_column_bytes(statement, c)) : "");
    }
  }
  if (rc != SQLITE_DONE) {
    Log::Error("Database: " + platform::SqliteMessage(database.db));
    sqlite3_reset(statement);
    return std::nullopt;
  }
  // SQLite leaves this count alone for a SELECT, so it has a meaning only after an INSERT, UPDATE
  // or DELETE.
  result.changed = sqlite3_changes(database.db);
  // A statement left unreset could keep its read transaction open until its next use.
  sqlite3_reset(statement);
  return result;
}

bool SqliteSession::Execute(std::string_view script) {
  // A string_view need not end in a zero byte, which c_str() of the copy provides.
  const std::string text(script);
  int rc = SQLITE_OK;
  if (!platform::SqliteExec(database.db, text.c_str(), &rc)) {
    Log::Error("Database: " + platform::SqliteMessage(database.db));
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<SqlDatabase> SqlDatabase::OpenSqlite(const std::filesystem::path& file) {
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  // Made owner-only before SQLite writes a byte; its journal files take the same mode.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The descriptor only served to create the file. It is closed before SQLite opens the file,
  // because closing any descriptor of a file drops the POSIX locks the process holds on it.
  if (fd >= 0) {
    ::close(fd);
  }
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection; the mutex that each session holds
  // takes its place.
  if (sqlite3_open_v2(file.string().c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    Log::Error("Database: cannot open " + file.string() + ": " +
               (db ? platform::SqliteMessage(db) : std::string("out of memory")));
    // A failed open can still hand back a connection, which has to be closed.
    sqlite3_close(db);
    return nullptr;
  }
  // The mode given to open() counts only for a new file; this narrows one that already existed.
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, ec);
  sqlite3_busy_timeout(db, 5000);
  // Foreign keys are a setting of the connection, not of the file, so they have to be switched on
  // at every open.
  if (!platform::SqliteExec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;")) {
    Log::Error("Database: cannot set up " + file.string() + ": " + platform::SqliteMessage(db));
    sqlite3_close(db);
    return nullptr;
  }
  // For journal files that were already there with a wider mode. A missing one only sets ec, which
  // is not looked at.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::filesystem::permissions(
        file.string() + suffix,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ec);
  }
  sqlite3* watcher = nullptr;
  // A failure here is not fatal: without a watcher ChangeStamp() returns 0 and statements run as
  // usual.
  if (sqlite3_open_v2(file.c_str(), &watcher, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    Log::Error("Database: cannot watch " + file.string());
    sqlite3_close(watcher);
    watcher = nullptr;
  } else {
    sqlite3_busy_timeout(watcher, 1000);
  }
  return std::make_unique<SqliteDatabase>(db, watcher, file);
}

}  // namespace sparescope::server
