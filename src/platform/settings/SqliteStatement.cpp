/*
 * Wraps one SQLite statement from preparation to finalization: values are bound, Step or Run
 * executes, and the Column functions read the current row. Prepare, bind and step calls all
 * overwrite the same result code, so a caller who cares about a refused bind must check it before
 * the next call. The connection is borrowed and is not closed here.
 */
#include "platform/settings/SqliteStatement.h"

#include "platform/log/Log.h"

#include <sqlite3.h>

namespace sparescope::platform {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql, std::string_view logName)
    : db(db), logName(logName) {
  // The length is passed explicitly, so sql needs no terminating zero.
  rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
    if (!this->logName.empty()) {
      Log::Error(this->logName + ": cannot prepare statement: " + Message());
    }
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(stmt);
}

std::string SqliteStatement::Message() const {
  return SqliteMessage(db);
}

bool SqliteStatement::BindText(int index, std::string_view text) {
  // Returning before rc is touched keeps the prepare error readable through Code().
  if (stmt == nullptr) {
    return false;
  }
  // An empty view may have no data pointer, which SQLite would bind as NULL.
  rc = sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(),
                           SQLITE_TRANSIENT, SQLITE_UTF8);
  return rc == SQLITE_OK;
}

bool SqliteStatement::BindInt(int index, std::int64_t value) {
  if (stmt == nullptr) {
    return false;
  }
  rc = sqlite3_bind_int64(stmt, index, value);
  return rc == SQLITE_OK;
}

bool SqliteStatement::BindBlob(int index, const std::vector<unsigned char>& blob) {
  if (stmt == nullptr) {
    return false;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so blob may go away before the step.
  rc = sqlite3_bind_blob64(stmt, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
  return rc == SQLITE_OK;
}

SqliteStatement& SqliteStatement::Bind(std::string_view text) {
  // nextIndex starts at 0 and is raised first: two chained calls bind positions 1 and 2. A refused
  // value still uses up its position.
  BindText(++nextIndex, text);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(std::int64_t value) {
  BindInt(++nextIndex, value);
  return *this;
}

bool SqliteStatement::Step() {
  if (stmt == nullptr) {
    return false;
  }
  rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && !logName.empty()) {
    Log::Error(logName + ": " + Message());
  }
  return rc == SQLITE_ROW;
}

bool SqliteStatement::Run() {
  Step();
  // Step() returns false both at the end and on failure, so rc decides. A statement that yields a
  // row also gives false.
  return rc == SQLITE_DONE;
}

int SqliteStatement::ColumnType(int column) const {
  return sqlite3_column_type(stmt, column);
}

std::int64_t SqliteStatement::ColumnInt(int column) const {
  return sqlite3_column_int64(stmt, column);
}

std::string SqliteStatement::ColumnText(int column) const {
  // Fetch the text before its size: the call may convert the value, and sqlite3_column_bytes then
  // counts the converted bytes. A NULL column becomes an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text == nullptr
             ? std::string()
             : std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

std::vector<unsigned char> SqliteStatement::ColumnBlob(int column) const {
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
  const int size = sqlite3_column_bytes(stmt, column);
  return data == nullptr ? std::vector<unsigned char>()
                         : std::vector<unsigned char>(data, data + size);
}

bool SqliteExec(sqlite3* db, const char* sql, int* rc) {
  const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != nullptr) {
    *rc = result;
  }
  return result == SQLITE_OK;
}

std::string SqliteMessage(sqlite3* db) {
  return OneLine(sqlite3_errmsg(db));
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Each character is replaced singly, so "\r\n" becomes two spaces.
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return text;
}

}  // namespace sparescope::platform
