#pragma once
// Tells whether the database has changed, cheaply enough to ask on every request: SQLite's
// data version, or the change stamp PostgreSQL's triggers keep (SqlDatabase::ChangeStamp),
// which move whenever anyone (this process, another server process, --add-account or
// --publish) commits a change. Caches built from the database keep the stamp they were built
// at, so each process's caches stay correct when another process changes the database.

#include "server/SqlDatabase.h"

#include <cstdint>

namespace sparescope::server {

class ChangeWatch {
 public:
  explicit ChangeWatch(SqlDatabase& database) : database(database) {}
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // The current stamp; equal stamps mean nothing was committed in between. 0 when the
  // database cannot be read (never equal to a stamp of a cache entry, so caches are bypassed).
  std::uint64_t Stamp() { return database.ChangeStamp(); }

 private:
  SqlDatabase& database;
};

}  // namespace sparescope::server
