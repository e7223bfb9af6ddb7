#include "server/ChangeWatch.h"

#include "platform/log/Log.h"

#include <sqlite3.h>

namespace sparescope::server {

std::unique_ptr<ChangeWatch> ChangeWatch::Open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    platform::Log::Error("Database: cannot watch " + file.string());
    // SQLite usually hands out a handle even when opening fails, so it must be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 1000);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &statement,
                         nullptr) != SQLITE_OK) {
    platform::Log::Error(std::string("Database: cannot watch: ") + sqlite3_errmsg(db));
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<ChangeWatch>(new ChangeWatch(db, statement));
}

ChangeWatch::ChangeWatch(sqlite3* database, sqlite3_stmt* stmt) : db(database), statement(stmt) {}

ChangeWatch::~ChangeWatch() {
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

std::uint64_t ChangeWatch::Stamp() {
  // The connection is opened without SQLite's own mutex, so this lock serialises the callers.
  std::lock_guard lock(mutex);
  std::uint64_t stamp = 0;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    // Data versions start at 1, so a real stamp is never 0.
    stamp = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
  }
  sqlite3_reset(statement);
  return stamp;
}

}  // namespace sparescope::server
