#pragma once
// One prepared SQLite statement, for the settings store and the catalogue server's database.
// Values are bound by position and never spliced into the SQL text. The result code of the
// last call is kept (Code()), so a caller can tell a finished statement from a failed one and
// report SQLite's message (Message()) in its own words.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sparescope::platform {

class SqliteStatement {
 public:
  // Prepares sql on db. With a logName, a statement that cannot be prepared and a step that
  // fails each write one log line ("logName: cannot prepare statement: …", "logName: …");
  // without one, failures are only kept in Code() and Message(). A statement that could not
  // be prepared binds nothing and steps to false.
  SqliteStatement(sqlite3* db, std::string_view sql, std::string_view logName = {});
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool Prepared() const { return stmt != nullptr; }
  // The result code of the last prepare, bind or step.
  int Code() const { return rc; }
  // SQLite's message for the last failure on the connection, on one line.
  std::string Message() const;

  // Bind to a position (1 first); false when SQLite refuses the value. An empty text is bound
  // as an empty text, never as NULL.
  bool BindText(int index, std::string_view text);
  bool BindInt(int index, std::int64_t value);
  bool BindBlob(int index, const std::vector<unsigned char>& blob);
  // Bind to the position after the one the last of these bound (1 first), for a chain of
  // values in the order of the SQL's placeholders. A refusal is kept in Code().
  SqliteStatement& Bind(std::string_view text);
  SqliteStatement& Bind(std::int64_t value);

  // True while a row is there; false when done or failed (Code() is SQLITE_DONE when done).
  bool Step();
  // Runs a statement that returns no rows: true when it ran to its end.
  bool Run();

  int ColumnType(int column) const;
  std::int64_t ColumnInt(int column) const;
  std::string ColumnText(int column) const;
  std::vector<unsigned char> ColumnBlob(int column) const;

 private:
  sqlite3* db;
  sqlite3_stmt* stmt = nullptr;
  int rc = 0;
  int nextIndex = 0;
  std::string logName;
};

// sqlite3_exec of sql (statements without results); the result code goes to *rc when given.
bool SqliteExec(sqlite3* db, const char* sql, int* rc = nullptr);
// SQLite's message for the connection's last failure, on one line.
std::string SqliteMessage(sqlite3* db);
// text with its line breaks turned into spaces, so a message fits one log line.
std::string OneLine(std::string text);

}  // namespace sparescope::platform
