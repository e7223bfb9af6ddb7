#include "ServerFixture.h"

#include "server/CommandLine.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every byte the database keeps on disk: the file and its write-ahead log.
std::string DatabaseBytes(const fs::path& root) {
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
  EXPECT_FALSE(PasswordHash::Verify("$argon2id$garbage", password));
  // Owner-only file permissions.
  auto perms = fs::status(dir.Path() / "catalogue.db").permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

class SqlMetacharacters : public ServerFixture {};

TEST_F(SqlMetacharacters, AreStoredAsPlainText) {
  const std::string company = "Robert'); DROP TABLE accounts;--";
  const std::string user = "o'neil\" OR 1=1 --";
  const std::string password = "' OR '1'='1";
  AddAccount(company, user, password, true);
  AddAccount("Plain", "user", "pw", false);

  PublishOptions options;
  options.modelDir = MakeModel(data.Path() / "src", "m1", "Pump'); DELETE FROM nodes;--");
  options.company = company;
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
  EXPECT_EQ(server->GetStorage().Nodes(*server->GetStorage().FindCompany(company)).size(), 3u);
  EXPECT_TRUE(server->GetStorage().FindAccount("Plain", "user"));
}

}  // namespace
}  // namespace sparescope::server::testing
