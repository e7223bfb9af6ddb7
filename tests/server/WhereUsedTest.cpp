/*
 * Asks the server in which published models an order number occurs, and checks the places it
 * lists. The fixture sets up two companies with accounts and models that share one number; Ask
 * sends the request and Rows flattens the reply into strings that can be compared whole. The tests
 * then publish, replace and remove models and watch the rows follow. The last one deletes the
 * index file and queries a second Catalogue directly.
 */
#include "ServerFixture.h"

#include "platform/text/PercentEncoding.h"

#include <nlohmann/json.hpp>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only the password and the number are percent-encoded. Company and user go in as they are, so
// callers must pass names that need no escaping.
std::string WhereUsedQuery(const std::string& company, const std::string& user,
                           const std::string& password, const std::string& number) {
  return "/Apps/where_used.php?company=" + company + "&user=" + user +
         "&password=" + platform::PercentEncode(password, "-._~", false) +
         "&number=" + platform::PercentEncode(number, "-._~", false);
}

// A lift whose bolt sits in the model itself (second element) and in its drive's sub-model.
fs::path MakeLift(const fs::path& parent) {
  const fs::path dir = parent / "lift";
  // The ampersand is escaped twice: parsing the XML once still leaves an entity, and the rows
  // expected below hold a plain &, so a second decoding has to take place. Frame gets index 0 and
  // Bolt index 1.
  WriteText(dir / "data" / "info.xml",
            "<Model DisplayName=\"lift\"><Property DisplayName=\"Description\" "
            "Value=\"Lift table &amp;amp; frame\"/>"
            "<Occurrence DisplayName=\"Frame\" DataType=\"Part\" IsBuyPart=\"No\">"
            "<Property DisplayName=\"Description\" Value=\"Welded frame\"/>"
            "<Property DisplayName=\"Order Number\" Value=\"LT-1\"/></Occurrence>"
            "<Occurrence DisplayName=\"Bolt\" DataType=\"Part\" IsBuyPart=\"Yes\">"
            "<Property DisplayName=\"Description\" Value=\"Hexagon bolt M8\"/>"
            "<Property DisplayName=\"Order Number\" Value=\"HX-100\"/></Occurrence></Model>");
  WriteText(dir / "data" / "000002" / "info.xml",
            "<Model DisplayName=\"drive\"><Property DisplayName=\"Description\" "
            "Value=\"Lift drive\"/><Occurrence DisplayName=\"Bolt\" DataType=\"Part\" "
            "IsBuyPart=\"Yes\"><Property DisplayName=\"Description\" Value=\"Bolt in drive\"/>"
            "<Property DisplayName=\"Order Number\" Value=\"HX-100\"/></Occurrence></Model>");
  // Cut off in the middle of a tag: publishing must still succeed, and this folder adds no rows.
  WriteText(dir / "data" / "000002" / "broken" / "info.xml", "<Model><Occurrence");
  WriteText(dir / "data" / "000.gz", "model bytes");
  return dir;
}

class WhereUsed : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    AddAccount("Acme", "clerk", "clerkpw", false);
    AddAccount("Acme", "admin", "s3cret", true);
    AddAccount("Other", "boss", "bosspw", true);
    // Every model of the fixture has a housing HX-100 in its own description.
    Publish("Acme", "pump", "Gear pump");
    Publish("Acme", "conveyor", "Belt conveyor", "Machines/Transport");
    Publish("Other", "robot", "Robot arm");
  }

  // Any status but 200 is recorded as a failure and comes back as a number, and a missing answer
  // as null. Null counts as empty(), so only the recorded failure keeps an emptiness check from
  // passing unnoticed. ASSERT macros do not fit here, because they need a function returning void.
  json Ask(const std::string& number, const std::string& company = "Acme",
           const std::string& user = "clerk", const std::string& password = "clerkpw") {
    auto res = Client().Get(WhereUsedQuery(company, user, password, number).c_str());
    if (!res) {
      ADD_FAILURE() << "no answer";
      return json();
    }
    EXPECT_EQ(res->status, 200) << res->body;
    return res->status == 200 ? json::parse(res->body) : json(res->status);
  }

  // "path|folder|element|description|index" of each entry, in the answer's order.
  static std::vector<std::string> Rows(const json& answer) {
    std::vector<std::string> rows;
    for (const json& e : answer) {
      // The path company/Acme/pump with no folder and no element description gives
      // company/Acme/pump|||Gear pump|0. dump() prints a number bare but a string in quotes, so
      // the index must be a number to match.
      rows.push_back(e["path"].get<std::string>() + "|" + e["folder"].get<std::string>() + "|" +
                     e["element"].get<std::string>() + "|" + e["description"].get<std::string>() +
                     "|" + e["index"].dump());
    }
    return rows;
  }
};

TEST_F(WhereUsed, ANumberSharedByModelsListsEveryPlaceOfTheCompanyAndNoneOfAnother) {
  // Pump was published first yet comes second, so the rows are not in the order of publishing.
  EXPECT_EQ(Rows(Ask("HX-100")),
            (std::vector<std::string>{"company/Acme/conveyor|||Belt conveyor|0",
                                      "company/Acme/pump|||Gear pump|0"}));
  EXPECT_EQ(Rows(Ask("HX-100", "Other", "boss", "bosspw")),
            std::vector<std::string>{"company/Other/robot|||Robot arm|0"});

  PublishOptions options;
  options.modelDir = MakeLift(data.Path() / "src");
  options.company = "Acme";
  ASSERT_TRUE(server->GetCatalogue().Publish(options).ok);
  // The lift adds two rows: the bolt at index 1 of the model itself, and the one at index 0 of the
  // drive, whose folder is given as 000002/.
  EXPECT_EQ(Rows(Ask("HX-100")),
            (std::vector<std::string>{"company/Acme/conveyor|||Belt conveyor|0",
                                      "company/Acme/lift||Hexagon bolt M8|Lift table & frame|1",
                                      "company/Acme/lift|000002/|Bolt in drive|Lift drive|0",
                                      "company/Acme/pump|||Gear pump|0"}));
  EXPECT_EQ(Rows(Ask("LT-1")),
            std::vector<std::string>{"company/Acme/lift||Welded frame|Lift table & frame|0"});
  // Exactly the number: no part of it, no other letter case.
  EXPECT_TRUE(Ask("HX-10").empty());
  EXPECT_TRUE(Ask("hx-100").empty());
  EXPECT_TRUE(Ask("NO-SUCH").empty());
}

TEST_F(WhereUsed, PublishingAgainReplacesAModelsPlacesAndRemovalDropsThem) {
  // The conveyor published again without the housing.
  const fs::path conveyor = data.Path() / "src2" / "conveyor";
  // The source folder is another one, but its last part is again conveyor, so publishing replaces
  // the earlier model instead of adding a second.
  WriteText(conveyor / "data" / "info.xml",
            "<Model DisplayName=\"conveyor\"><Occurrence DisplayName=\"Belt\" DataType=\"Part\" "
            "IsBuyPart=\"Yes\"><Property DisplayName=\"Order Number\" Value=\"BT-7\"/>"
            "</Occurrence></Model>");
  PublishOptions options;
  options.modelDir = conveyor;
  options.company = "Acme";
  options.folder = "Machines/Transport";
  ASSERT_TRUE(server->GetCatalogue().Publish(options).ok);
  EXPECT_EQ(Rows(Ask("HX-100")), std::vector<std::string>{"company/Acme/pump|||Gear pump|0"});
  // Without a description of its own the model is named by its display name.
  EXPECT_EQ(Rows(Ask("BT-7")), std::vector<std::string>{"company/Acme/conveyor|||conveyor|0"});

  auto res = Client().Get(
      "/Apps/remove_model.php?CompanyName=Acme&ModelName=pump.png&UserName=admin&Password=s3cret");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  // Pump was the last Acme model with this number, as the conveyor lost it above.
  EXPECT_TRUE(Ask("HX-100").empty());
  EXPECT_EQ(Rows(Ask("HX-100", "Other", "boss", "bosspw")),
            std::vector<std::string>{"company/Other/robot|||Robot arm|0"});
}

TEST_F(WhereUsed, TheScriptWantsAValidLoginAndANumber) {
  struct Case {
    std::string target;
    int status;
  };
  // The first three fail on the login: a wrong password, an unknown user, and a right password
  // under the wrong company. The last two have a valid login but an empty or an absent number.
  const Case cases[] = {
      {WhereUsedQuery("Acme", "clerk", "wrong", "HX-100"), 403},
      {WhereUsedQuery("Acme", "nobody", "clerkpw", "HX-100"), 403},
      {WhereUsedQuery("Other", "clerk", "clerkpw", "HX-100"), 403},
      {WhereUsedQuery("Acme", "clerk", "clerkpw", ""), 400},
      {"/Apps/where_used.php?company=Acme&user=clerk&password=clerkpw", 400},
  };
  for (const Case& c : cases) {
    auto res = Client().Get(c.target.c_str());
    ASSERT_TRUE(res) << c.target;
    EXPECT_EQ(res->status, c.status) << c.target;
    EXPECT_EQ(res->body.find("HX-100"), std::string::npos) << c.target;
  }
  // A POSTed form is read as well.
  auto res = Client().Post("/Apps/where_used.php",
                           "company=Acme&user=clerk&password=clerkpw&number=HX-100",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(Rows(json::parse(res->body)).size(), 2u);
}

TEST_F(WhereUsed, AMissingIndexIsBuiltFromTheModelsAlreadyPublished) {
  std::error_code ec;
  // This overload reports through the error code instead of throwing, and a side file that is
  // absent is no error.
  fs::remove(Root() / "where_used.db", ec);
  fs::remove(Root() / "where_used.db-wal", ec);
  fs::remove(Root() / "where_used.db-shm", ec);
  // A second Catalogue over the same storage and folder finds no index file, so its answer has to
  // come from the two models already published.
  Catalogue fresh(server->GetStorage(), Root());
  auto account = server->GetStorage().FindAccount("Acme", "clerk");
  ASSERT_TRUE(account);
  const auto found = fresh.WhereUsed(*account, "HX-100");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, "company/Acme/conveyor");
  EXPECT_EQ(found[1].path, "company/Acme/pump");
  EXPECT_TRUE(fs::is_regular_file(Root() / "where_used.db"));
}

}  // namespace
}  // namespace sparescope::server::testing
