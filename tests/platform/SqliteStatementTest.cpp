// The statement wrapper shared by the settings store and the server's database, on an
// in-memory database.

#include "platform/settings/SqliteStatement.h"

#include "platform/log/Log.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

namespace sparescope::platform {
namespace {

// Each test declares its database handle before its statements, so the handle is destroyed last.
// The order matters because sqlite3_close refuses with SQLITE_BUSY while a statement is still
// unfinalized.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

std::unique_ptr<sqlite3, CloseDatabase> OpenMemory() {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  std::unique_ptr<sqlite3, CloseDatabase> owned(db);
  // The columns have no declared type and therefore no affinity: a value keeps the type it was
  // bound with, which the ColumnType check relies on.
  EXPECT_TRUE(SqliteExec(db, "CREATE TABLE t (a, b NOT NULL, c)"));
  return owned;
}

TEST(SqliteStatement, ChainedAndPositionalBindsStoreTheValuesTheyWereGiven) {
  auto db = OpenMemory();
  SqliteStatement insert(db.get(), "INSERT INTO t (a, b, c) VALUES (?, ?, ?)");
  // An empty text must stay an empty text: a NULL would break the NOT NULL column.
  insert.Bind(std::string_view()).Bind(std::int64_t{-7});
  // Bind positions count from 1 and result columns from 0, so the blob bound at 3 is read back
  // from column 2. Its leading zero byte would cut it short if the length came from a terminator.
  ASSERT_TRUE(insert.BindBlob(3, {0, 1, 2}));
  ASSERT_TRUE(insert.Run());
  EXPECT_EQ(insert.Code(), SQLITE_DONE);

  SqliteStatement select(db.get(), "SELECT a, b, c FROM t");
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnType(0), SQLITE_TEXT);
  EXPECT_EQ(select.ColumnText(0), "");
  EXPECT_EQ(select.ColumnInt(1), -7);
  EXPECT_EQ(select.ColumnBlob(2), (std::vector<unsigned char>{0, 1, 2}));
  EXPECT_FALSE(select.Step());
  EXPECT_EQ(select.Code(), SQLITE_DONE);
}

TEST(SqliteStatement, FailuresAreLoggedOnlyUnderALogName) {
  auto db = OpenMemory();
  struct Case {
    const char* logName;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"Database",
       {"Database: cannot prepare statement: no such table: missing",
        "Database: NOT NULL constraint failed: t.b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logName);
    LogCapture log;
    // A failed prepare is logged once; the bind, step and run tried on the dead statement return
    // false and add no lines.
    SqliteStatement bad(db.get(), "SELECT * FROM missing", c.logName);
    EXPECT_FALSE(bad.Prepared());
    EXPECT_EQ(bad.Code(), SQLITE_ERROR);
    EXPECT_FALSE(bad.BindText(1, "x"));
    EXPECT_FALSE(bad.Step());
    EXPECT_FALSE(bad.Run());

    // Column b is left out and becomes NULL, which SQLite rejects when the statement runs, not
    // when it is prepared.
    SqliteStatement insert(db.get(), "INSERT INTO t (a) VALUES (1)", c.logName);
    EXPECT_TRUE(insert.Prepared());
    EXPECT_FALSE(insert.Run());
    // The low byte is the primary code, so an extended one passes too: 1299 & 0xff is 19,
    // SQLITE_CONSTRAINT.
    EXPECT_EQ(insert.Code() & 0xff, SQLITE_CONSTRAINT);
    EXPECT_EQ(insert.Message(), "NOT NULL constraint failed: t.b");
    EXPECT_EQ(log.Lines(), c.lines);
  }
}

}  // namespace
}  // namespace sparescope::platform
