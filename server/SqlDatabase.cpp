/*
 * Holds the SQL code that needs no database library: transactions sent as statements through the
 * session's own Execute, numbers read from text results, and the rewriting of placeholders.
 */
#include "server/SqlDatabase.h"

#include <charconv>

namespace sparescope::server {

std::int64_t SqlResult::Int(std::size_t row, std::size_t column) const {
  if (row >= rows.size() || column >= rows[row].size()) {
    return 0;
  }
  const std::string& text = rows[row][column];
  std::int64_t value = 0;
  // A text without a leading number, such as the "" of a NULL, leaves the 0 in place.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool SqlSession::Begin() {
  return Execute(Dialect() == SqlDialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

bool SqlSession::Commit() {
  return Execute("COMMIT");
}

void SqlSession::Rollback() {
  Execute("ROLLBACK");
}

bool IsPostgresLocation(std::string_view location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string NumberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 1;
  char quote = 0;
  for (char c : sql) {
    // A doubled quote closes and reopens the text, so it needs no case of its own. "a = ? AND b =
    // '?'" becomes "a = $1 AND b = '?'".
    if (quote) {
      if (c == quote) {
        quote = 0;
      }
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sparescope::server
