// The PostgreSQL back end (libpq): a pool of connections, each with its statements prepared
// once under names of their own. A connection that breaks is reset before its next use.

#include "platform/log/Log.h"
#include "server/SqlDatabase.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace sparescope::server {

using platform::Log;

namespace {

// libpq ends its messages with a newline and may spread them over several lines; this makes them
// fit one log line.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return text;
}

// Destroying a Connection does not close conn: whoever holds one must pass it to Give or call
// PQfinish. The map's std::less<> allows lookups by string_view without building a string.
struct Connection {
  PGconn* conn = nullptr;
  std::map<std::string, std::string, std::less<>> prepared;  // SQL to statement name
};

class PostgresDatabase;

// Borrows one pooled connection for its lifetime and returns it in the destructor. It holds a
// reference to the database, which must therefore outlive it.
class PostgresSession : public SqlSession {
 public:
  PostgresSession(PostgresDatabase& database, std::unique_ptr<Connection> connection)
      : database(database), connection(std::move(connection)) {}
  ~PostgresSession() override;
  std::optional<SqlResult> Run(std::string_view sql, const std::vector<SqlValue>& values) override;
  bool Execute(std::string_view script) override;
  SqlDialect Dialect() const override { return SqlDialect::Postgres; }

 private:
  // The statement's name on this connection, prepared when new; "" with a log line.
  std::string Prepare(std::string_view sql, int parameters);

  PostgresDatabase& database;
  std::unique_ptr<Connection> connection;
};

// Hands out at most limit connections and blocks further callers until one is returned.
// Connections in use are not in idle, so the destructor closes only those that have come back;
// sessions must end first.
class PostgresDatabase : public SqlDatabase {
 public:
  // A limit below 1 is raised to 1, since Take would otherwise wait forever.
  PostgresDatabase(std::string uri, int connections)
      : uri(std::move(uri)), limit(connections < 1 ? 1 : connections) {}

  ~PostgresDatabase() override {
    for (auto& c : idle) {
      PQfinish(c->conn);
    }
  }

  std::unique_ptr<SqlSession> Session() override {
    auto connection = Take();
    if (!connection) {
      return nullptr;
    }
    return std::make_unique<PostgresSession>(*this, std::move(connection));
  }

  SqlDialect Dialect() const override { return SqlDialect::Postgres; }

  std::string Describe() const override {
    PGconn* conn = nullptr;
    {
      std::lock_guard guard(mutex);
      if (!idle.empty()) {
        conn = idle.front()->conn;
      }
    }
    if (!conn) {
      return "PostgreSQL";
    }
    // The host, port and database only: the URI may hold a password.
    const char* host = PQhost(conn);
    return std::string("PostgreSQL database ") + PQdb(conn) + " on " +
           (host && *host ? host : "the local socket") + " port " + PQport(conn);
  }

  // Returns 0 when no connection is to be had, the query fails or the row is missing, so callers
  // must read 0 as "unknown" and not as a stamp.
  std::uint64_t ChangeStamp() override {
    // On a pooled connection, so the requests of many threads ask at once.
    auto session = Session();
    if (!session) {
      return 0;
    }
    auto result = session->Run("SELECT stamp FROM change_stamp WHERE id = 1", {});
    if (!result || result->rows.empty()) {
      return 0;
    }
    // The counter starts at 1, so a real stamp is never 0.
    return static_cast<std::uint64_t>(result->Int(0, 0));
  }

  // A new connection; nullptr with a log line.
  std::unique_ptr<Connection> Connect() {
    auto connection = std::make_unique<Connection>();
    connection->conn = PQconnectdb(uri.c_str());
    if (!connection->conn || PQstatus(connection->conn) != CONNECTION_OK) {
      Log::Error("Database: cannot connect to PostgreSQL: " +
                 (connection->conn ? OneLine(PQerrorMessage(connection->conn))
                                   : std::string("out of memory")));
      // libpq wants PQfinish even after a failed connection attempt, and accepts null. It frees
      // the error message too, so the log line has to come first.
      PQfinish(connection->conn);
      return nullptr;
    }
    // The server's notices (such as "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(
        connection->conn, [](void*, const char*) {}, nullptr);
    return connection;
  }

  // A free connection, waiting while all are in use; nullptr when none can be made.
  std::unique_ptr<Connection> Take() {
    std::unique_lock guard(mutex);
    // With a limit of 2 and both connections in use, idle is empty and open is 2, so the caller
    // sleeps until Give or Forget signals.
    available.wait(guard, [this] { return !idle.empty() || open < limit; });
    if (!idle.empty()) {
      // Takes the connection returned last, so a lightly loaded pool keeps reusing the one with
      // the most recent statements.
      auto connection = std::move(idle.back());
      idle.pop_back();
      // Resetting and connecting wait on the network, so both run without the lock and leave other
      // threads free to use the pool.
      guard.unlock();
      if (PQstatus(connection->conn) != CONNECTION_OK) {
        PQreset(connection->conn);
        // Prepared statements belong to the server session that the reset ended. Keeping the old
        // names would make later runs refer to statements that no longer exist.
        connection->prepared.clear();
        if (PQstatus(connection->conn) != CONNECTION_OK) {
          Log::Error("Database: the connection to PostgreSQL is lost: " +
                     OneLine(PQerrorMessage(connection->conn)));
          PQfinish(connection->conn);
          Forget();
          return nullptr;
        }
      }
      return connection;
    }
    // The place is counted before connecting, so threads that arrive meanwhile cannot exceed the
    // limit. Forget gives it back if the attempt fails.
    ++open;
    guard.unlock();
    auto connection = Connect();
    if (!connection) {
      Forget();
    }
    return connection;
  }

  void Give(std::unique_ptr<Connection> connection) {
    if (!connection) {
      return;
    }
    // A connection left inside a transaction (a failed statement before its rollback) is
    // never handed to the next session so.
    if (PQtransactionStatus(connection->conn) != PQTRANS_IDLE) {
      PGresult* r = PQexec(connection->conn, "ROLLBACK");
      PQclear(r);
    }
    {
      std::lock_guard guard(mutex);
      idle.push_back(std::move(connection));
    }
    available.notify_one();
  }

 private:
  // Gives up the place of a connection that is gone and wakes a waiter, which may now open a new
  // one.
  void Forget() {
    {
      std::lock_guard guard(mutex);
      --open;
    }
    available.notify_one();
  }

  const std::string uri;
  const int limit;
  mutable std::mutex mutex;
  std::condition_variable available;
  std::vector<std::unique_ptr<Connection>> idle;
  // Counts idle connections, those in use and those being opened, so it is never below
  // idle.size().
  int open = 0;

  friend class PostgresSession;
};

PostgresSession::~PostgresSession() {
  database.Give(std::move(connection));
}

// Looks the statement up by the caller's own text, before the placeholders are numbered, so a
// repeated query skips both the numbering and the round trip.
std::string PostgresSession::Prepare(std::string_view sql, int parameters) {
  auto found = connection->prepared.find(sql);
  if (found != connection->prepared.end()) {
    return found->second;
  }
  // Entries are only ever cleared all together, after a reset, so size plus one is unused: with
  // two statements known the next is "s3". A failed prepare adds nothing and leaves its name free.
  std::string name = "s" + std::to_string(connection->prepared.size() + 1);
  const std::string text = NumberPlaceholders(sql);
  PGresult* r = PQprepare(connection->conn, name.c_str(), text.c_str(), parameters, nullptr);
  const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) {
    Log::Error("Database: cannot prepare statement: " + OneLine(PQerrorMessage(connection->conn)));
  }
  PQclear(r);
  if (!ok) {
    return "";
  }
  connection->prepared.emplace(std::string(sql), name);
  return name;
}

std::optional<SqlResult> PostgresSession::Run(std::string_view sql,
                                              const std::vector<SqlValue>& values) {
  const std::string name = Prepare(sql, static_cast<int>(values.size()));
  if (name.empty()) {
    return std::nullopt;
  }
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const SqlValue& value : values) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      texts.push_back(std::to_string(*number));
    } else {
      texts.push_back(std::get<std::string>(value));
    }
  }
  // Pointers are taken only once texts is complete, because they point into its strings and must
  // stay valid until the call below.
  std::vector<const char*> pointers;
  std::vector<int> lengths;
  for (const std::string& text : texts) {
    pointers.push_back(text.c_str());
    lengths.push_back(static_cast<int>(text.size()));
  }
  // The null formats and the final 0 select text form for parameters and results alike, which is
  // why numbers were turned into strings above.
  PGresult* r = PQexecPrepared(connection->conn, name.c_str(), static_cast<int>(values.size()),
                               pointers.data(), lengths.data(), nullptr, 0);
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    Log::Error("Database: " + OneLine(PQerrorMessage(connection->conn)));
    PQclear(r);
    return std::nullopt;
  }
  SqlResult result;
  const int rows = PQntuples(r);
  const int columns = PQnfields(r);
  result.rows.resize(rows);
  for (int row = 0; row < rows; ++row) {
    for (int c = 0; c < columns; ++c) {
      // Copies each value, since libpq's pointers die with PQclear. An SQL NULL arrives as empty
      // text, so callers cannot tell the two apart.
      result.rows[row].emplace_back(PQgetvalue(r, row, c), PQgetlength(r, row, c));
    }
  }
  // libpq gives the count as text: "3" after an UPDATE of three rows, "" for commands without a
  // count such as CREATE TABLE. For a SELECT it is the number of rows returned.
  const char* changed = PQcmdTuples(r);
  result.changed = changed && *changed ? std::stoll(changed) : 0;
  PQclear(r);
  return result;
}

// PQexec accepts several statements separated by semicolons, which prepared statements do not. It
// stops at the first error and reports only the last result; an empty script counts as a failure,
// as its status is neither of the two accepted.
bool PostgresSession::Execute(std::string_view script) {
  const std::string text(script);
  PGresult* r = PQexec(connection->conn, text.c_str());
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok) {
    Log::Error("Database: " + OneLine(PQerrorMessage(connection->conn)));
  }
  PQclear(r);
  return ok;
}

}  // namespace

std::unique_ptr<SqlDatabase> SqlDatabase::OpenPostgres(const std::string& uri, int connections) {
  auto database = std::make_unique<PostgresDatabase>(uri, connections);
  // One connection at once, so a wrong address or login is reported at the start.
  auto first = database->Take();
  if (!first) {
    return nullptr;
  }
  database->Give(std::move(first));
  return database;
}

}  // namespace sparescope::server
