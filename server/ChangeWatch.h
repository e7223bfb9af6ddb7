#pragma once
// Tells whether the database has changed, cheaply enough to ask on every request: a
// connection of its own asks SQLite's data version, which moves whenever any other
// connection (the server's own or another process's, such as --add-account or --publish)
// commits a change. Caches built from the database keep the stamp they were built at.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace sparescope::server {

class ChangeWatch {
 public:
  // Watches the database file (which must exist); nullptr with a log line when it cannot be
  // opened.
  static std::unique_ptr<ChangeWatch> Open(const std::filesystem::path& file);
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // The current stamp; equal stamps mean nothing was committed in between. 0 when the
  // database cannot be read (never equal to a stamp of a cache entry, so caches are bypassed).
  std::uint64_t Stamp();

 private:
  ChangeWatch(sqlite3* db, sqlite3_stmt* statement);

  std::mutex mutex;
  sqlite3* db;
  sqlite3_stmt* statement;
};

}  // namespace sparescope::server
