/*
 * Checks how accounts, catalogue entries and orders reach the SQLite file and come back unchanged.
 * Data goes in through the command line, the catalogue or posted forms, and is read back through
 * Storage, HTTP replies or raw file bytes. One test builds a database by hand with SQLite's own
 * API and opens it twice to exercise the migration. The last needs no database and compares
 * rewritten SQL text.
 */
#include "ServerFixture.h"

#include "server/CommandLine.h"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <sstream>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every byte the database keeps on disk: the file and its write-ahead log.
std::string DatabaseBytes(const fs::path& root) {
  // A recent write may still be only in the write-ahead log, so searching the main file alone
  // could miss it. A file that does not exist is skipped, and the result is empty when neither
  // does.
  std::string bytes;
  for (const char* name : {"catalogue.db", "catalogue.db-wal"}) {
    if (fs::exists(root / name)) {
      bytes += ReadText(root / name);
    }
  }
  return bytes;
}

TEST(ServerStorage, PasswordsAreStoredOnlyAsArgon2idHashes) {
  sparescope::testing::TempDir dir;
  const std::string password = "Unmistakable-Passw0rd-7731";
  auto parsed = ParseCommandLine(
      {"--data", dir.Path().string(), "--add-account", "Acme", "alice", password, "--admin"});
  ASSERT_TRUE(parsed.commandLine) << parsed.error;
  std::istringstream in;
  std::ostringstream out, err;
  ASSERT_EQ(RunCommand(*parsed.commandLine, in, out, err), 0) << err.str();

  std::string bytes = DatabaseBytes(dir.Path());
  // Without this check the searches for the password would also succeed on a missing database.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(password), std::string::npos);
  EXPECT_EQ(bytes.find("Unmistakable"), std::string::npos);
  EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
  EXPECT_EQ(out.str().find(password), std::string::npos);

  auto storage = Storage::Open(dir.Path() / "catalogue.db");
  ASSERT_TRUE(storage);
  auto account = storage->FindAccount("Acme", "alice");
  ASSERT_TRUE(account);
  EXPECT_TRUE(account->isAdmin);
  EXPECT_TRUE(PasswordHash::Verify(account->passwordHash, password));
  EXPECT_FALSE(PasswordHash::Verify(account->passwordHash, password + "x"));
  // A hash with the right prefix but a malformed rest must give false, even for the correct
  // password.
  EXPECT_FALSE(PasswordHash::Verify("$argon2id$garbage", password));
  // Owner-only file permissions.
  auto perms = fs::status(dir.Path() / "catalogue.db").permissions();
  // The mask keeps the group and others bits: 0600 leaves nothing, while 0640 would leave 0040 and
  // fail.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

class SqlMetacharacters : public ServerFixture {};

TEST_F(SqlMetacharacters, AreStoredAsPlainText) {
  // Each of the three values contains a single quote, which would end a string literal if the
  // value were pasted into a statement.
  const std::string company = "Robert'); DROP TABLE accounts;--";
  const std::string user = "o'neil\" OR 1=1 --";
  const std::string password = "' OR '1'='1";
  AddAccount(company, user, password, true);
  AddAccount("Plain", "user", "pw", false);

  PublishOptions options;
  options.modelDir = MakeModel(data.Path() / "src", "m1", "Pump'); DELETE FROM nodes;--");
  options.company = company;
  // The slash separates two folder levels, A' OR 'x'='x and %"_, so with the model itself the
  // company gets three nodes.
  options.folder = "A' OR 'x'='x/%\"_";
  ASSERT_TRUE(server->GetCatalogue().Publish(options).ok);

  httplib::Params login{{"company", company}, {"user", user}, {"password", password}};
  // Posted: a form field carries any password, encoded.
  auto res = Client().Post("/Apps/qvlme.php", login);
  ASSERT_TRUE(res);
  json answer = json::parse(res->body);
  ASSERT_EQ(answer.size(), 3u) << res->body;
  EXPECT_EQ(answer[0]["description"], "A' OR 'x'='x");
  EXPECT_EQ(answer[1]["description"], "%\"_");
  EXPECT_EQ(answer[2]["description"], "Pump'); DELETE FROM nodes;--");
  EXPECT_EQ(answer[2]["company"], company);

  // A metacharacter password does not open another account.
  for (const char* attempt : {"' OR '1'='1' --", "x' OR 1=1 --", "%", "*"}) {
    httplib::Params wrong{{"company", "Plain"}, {"user", "user"}, {"password", attempt}};
    auto denied = Client().Post("/Apps/check_credentials.php", wrong);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->body, "[]") << attempt;
  }
  // The password is right, and both names would match Plain and user as LIKE patterns, so an empty
  // list shows that names are compared literally.
  httplib::Params wildcard{{"company", "Pl%"}, {"user", "_ser"}, {"password", "pw"}};
  auto denied = Client().Post("/Apps/check_credentials.php", wildcard);
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->body, "[]");

  // Orders keep every field as sent.
  httplib::Params order{{"action", "send_order"},
                        {"caller", "'; DROP TABLE orders;--"},
                        {"requiresMailAddresses", ""},
                        {"modelName", "Pump'); DELETE FROM nodes;--"},
                        {"company", company},
                        {"user", user},
                        {"password", password},
                        {"subject", "Order from '--"},
                        {"message", "<td>'); DELETE FROM orders;--</td>"},
                        {"to", ""},
                        {"cc", ""},
                        {"number[]", "N'1"},
                        {"description[]", "D\"; --"},
                        {"quantity[]", "1); --"},
                        {"position[]", "0"}};
  auto posted = Client().Post("/Apps/order.php", order);
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200) << posted->body;
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].caller, "'; DROP TABLE orders;--");
  EXPECT_EQ(orders[0].modelName, "Pump'); DELETE FROM nodes;--");
  EXPECT_EQ(orders[0].message, "<td>'); DELETE FROM orders;--</td>");
  ASSERT_EQ(orders[0].items.size(), 1u);
  EXPECT_EQ(orders[0].items[0].number, "N'1");
  EXPECT_EQ(orders[0].items[0].description, "D\"; --");
  EXPECT_EQ(orders[0].items[0].quantity, "1); --");

  // Removal by a metacharacter model name removes nothing.
  httplib::Params remove{{"CompanyName", company},
                         {"ModelName", "' OR '1'='1"},
                         {"UserName", user},
                         {"Password", password}};
  auto removed = Client().Post("/Apps/remove_model.php", remove);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 404);
  // Still the two folders and the model. The name's OR clause would be true for every row if it
  // were pasted into the condition.
  EXPECT_EQ(server->GetStorage().Nodes(*server->GetStorage().FindCompany(company)).size(), 3u);
  // The company name carries a DROP of the accounts table, so a surviving account shows that the
  // table is still there.
  EXPECT_TRUE(server->GetStorage().FindAccount("Plain", "user"));
}

// A database file of a server that kept no schema versions: its data stays, it is taken as
// version 1 and brought to the newest version once.
TEST(ServerStorage, AnUnversionedDatabaseIsMigratedInPlace) {
  sparescope::testing::TempDir dir;
  const fs::path file = dir.Path() / "catalogue.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // The ids 7 and 3 are not what a fresh table would hand out first, so a migration that copied
  // rows under new ids would be noticed. The hash is only compared as text, never verified.
  ASSERT_EQ(
      sqlite3_exec(db,
                   "CREATE TABLE companies (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                   "CREATE TABLE accounts (id INTEGER PRIMARY KEY, company_id INTEGER NOT NULL "
                   "REFERENCES companies(id), user TEXT NOT NULL, password_hash TEXT NOT NULL, "
                   "is_admin INTEGER NOT NULL DEFAULT 0, UNIQUE (company_id, user));"
                   "INSERT INTO companies VALUES (7, 'Acme');"
                   "INSERT INTO accounts VALUES (3, 7, 'alice', 'kept-hash', 1);",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);

  auto versions = [](Storage& storage) {
    auto session = storage.Database().Session();
    auto r = session->Run("SELECT version FROM schema_migrations ORDER BY version");
    std::vector<std::int64_t> list;
    // A failed query leaves the list empty, so the caller's comparison with the expected versions
    // reports it.
    for (std::size_t i = 0; r && i < r->rows.size(); ++i) {
      list.push_back(r->Int(i, 0));
    }
    return list;
  };
  std::vector<std::int64_t> all;
  for (int v = 1; v <= Storage::SchemaVersion(); ++v) {
    all.push_back(v);
  }
  // The first round migrates, the second opens the migrated file again. Storage is destroyed at
  // the end of each round, and a migration recorded twice would make the list longer than 1 to
  // SchemaVersion().
  for (int round = 0; round < 2; ++round) {
    auto storage = Storage::Open(file);
    ASSERT_TRUE(storage);
    EXPECT_EQ(versions(*storage), all);
    auto account = storage->FindAccount("Acme", "alice");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->id, 3);
    EXPECT_EQ(account->passwordHash, "kept-hash");
    EXPECT_TRUE(account->isAdmin);
    // The tables the old file lacked are there.
    const std::string name = "pump" + std::to_string(round);
    // The round's number makes folder and image differ, pump0 and then pump1, so the second insert
    // does not repeat the first. Company 7 is the row from the old file.
    CatalogueNode node;
    node.companyId = 7;
    node.description = "Pump";
    node.image = name + ".png";
    node.folder = name;
    EXPECT_GT(storage->AddNode(node), 0);
  }
}

TEST(ServerStorage, PlaceholdersAreNumberedOutsideQuotes) {
  // Only marks outside quotes take a number. In the fourth case the doubled quote does not end the
  // literal, so the first ? is text and the second becomes $1, not $2.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2"},
      {"SELECT '?' FROM t WHERE b = ?", "SELECT '?' FROM t WHERE b = $1"},
      {"SELECT \"a?\" FROM t WHERE \"user\" = ?", "SELECT \"a?\" FROM t WHERE \"user\" = $1"},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1"},
      {"SELECT 1", "SELECT 1"},
  };
  for (const auto& [sql, numbered] : cases) {
    EXPECT_EQ(NumberPlaceholders(sql), numbered) << sql;
  }
}

}  // namespace
}  // namespace sparescope::server::testing
