#pragma once
// The SQL back ends of the server's database: SQLite (a file in the data root, the default)
// and PostgreSQL (libpq, for several server processes on one catalogue). Storage.h writes its
// statements once, with "?" placeholders, and runs them through a session of either. Values
// are always bound, never spliced into the SQL text; each back end prepares a statement once
// per connection and keeps it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sparescope::server {

enum class SqlDialect { Sqlite, Postgres };

using SqlValue = std::variant<std::int64_t, std::string>;

struct SqlResult {
  // The rows' values as text (a NULL as ""), in the order of the statement's columns.
  std::vector<std::vector<std::string>> rows;
  // Rows an INSERT, UPDATE or DELETE changed.
  std::int64_t changed = 0;

  std::int64_t Int(std::size_t row, std::size_t column) const;
};

// One connection, held by one thread at a time, until the session ends.
class SqlSession {
 public:
  virtual ~SqlSession() = default;
  // Runs one statement with its values; std::nullopt with a log line when it fails.
  virtual std::optional<SqlResult> Run(std::string_view sql,
                                       const std::vector<SqlValue>& values = {}) = 0;
  // Runs a script of statements without values (a migration); false with a log line.
  virtual bool Execute(std::string_view script) = 0;
  // A transaction that writes: in SQLite it takes the write lock at once.
  bool Begin();
  bool Commit();
  void Rollback();
  virtual SqlDialect Dialect() const = 0;
};

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  // A session on a free connection (waiting for one); nullptr with a log line when no
  // connection can be made.
  virtual std::unique_ptr<SqlSession> Session() = 0;
  virtual SqlDialect Dialect() const = 0;
  // A number that moves whenever anyone (this process, another server process, the command
  // line) commits a change to the accounts or the catalogue; 0 when it cannot be read.
  virtual std::uint64_t ChangeStamp() = 0;
  // Where the database is, for log lines: the file, or the server without its password.
  virtual std::string Describe() const = 0;

  // The SQLite file (created owner-only when missing).
  static std::unique_ptr<SqlDatabase> OpenSqlite(const std::filesystem::path& file);
  // A PostgreSQL server given as a libpq connection URI (postgresql://…), with up to
  // `connections` connections kept open. A password belongs in PGPASSWORD or the
  // password file rather than in the URI; any given is never logged.
  static std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& uri, int connections);
};

// True for a location Storage opens with PostgreSQL rather than as a SQLite file.
bool IsPostgresLocation(std::string_view location);

// The statement with SQLite's "?" placeholders numbered as PostgreSQL's "$1", "$2", …
// (outside quoted text and names).
std::string NumberPlaceholders(std::string_view sql);

}  // namespace sparescope::server
