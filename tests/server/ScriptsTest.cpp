/*
 * Runs a real catalogue server on a local port and checks, over HTTP, the catalogue, login, search
 * and removal scripts under /Apps, together with what they leave in the log and on disk. Each test
 * starts from the same three accounts and three published models in two companies, so it may add
 * or remove data without touching the next test. Most requests go from Query or a literal target
 * through Client to the server, and the JSON that comes back is compared with the published data.
 * Log checks open a capture before the request and then wait for the line to appear.
 */
#include "ServerFixture.h"

#include "platform/log/Log.h"
#include "platform/text/PercentEncoding.h"

#include <nlohmann/json.hpp>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only the password is percent-encoded. Company and user go into the target as given, and the
// client does not escape them either, so callers must pass values that are already fit for a URL.
std::string Query(const std::string& script, const std::string& company, const std::string& user,
                  const std::string& password) {
  return "/Apps/" + script + "?company=" + company + "&user=" + user +
         "&password=" + platform::PercentEncode(password, "-._~", false);
}

class Scripts : public ServerFixture {
 protected:
  void SetUp() override {
    // Has to come first: it creates and starts the server whose storage and catalogue AddAccount
    // and Publish use.
    ServerFixture::SetUp();
    AddAccount("Acme", "admin", "s3cret", true);
    AddAccount("Acme", "clerk", "clerkpw", false);
    AddAccount("Other", "boss", "bosspw", true);
    // Published without a folder, so the catalogue shows it as a "flat" entry; the conveyor below
    // gets a folder path and therefore brings two "struct" entries along with its "model" entry.
    flatId = Publish("Acme", "pump", "Gear pump");
    treeId = Publish("Acme", "conveyor", "Belt conveyor", "Machines/Transport");
    // A second company's model, so that tests can see whether data crosses from one company to
    // another.
    Publish("Other", "robot", "Robot arm");
  }

  std::int64_t flatId = 0;
  std::int64_t treeId = 0;
};

TEST_F(Scripts, CatalogueAnswerCarriesEveryEntryKeyInTreeOrder) {
  auto res = Client().Get(Query("qvlme.php", "Acme", "admin", "s3cret").c_str());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  json answer = json::parse(res->body);
  ASSERT_TRUE(answer.is_array());
  ASSERT_EQ(answer.size(), 4u);  // the flat model, two folders, the tree model

  const char* keys[] = {"description",
                        "image",
                        "path",
                        "order_script",
                        "order_mail",
                        "canPurchase",
                        "requiresMailAddresses",
                        "version",
                        "admin",
                        "server",
                        "company",
                        "toolkit",
                        "projectName",
                        "category",
                        "company_id",
                        "node_id",
                        "parent_id",
                        "node_type"};
  for (const json& entry : answer) {
    // The equal count together with the contains checks below makes the key set exact: an
    // additional key fails here, a missing one there.
    EXPECT_EQ(entry.size(), std::size(keys)) << entry.dump();
    for (const char* key : keys) {
      // Must stop the test on a missing key, since operator[] on a const json object may not be
      // used with a key that is absent.
      ASSERT_TRUE(entry.contains(key)) << key;
      // Numbers and flags travel as strings too, which is why the values below are compared with
      // "1" or "-1".
      EXPECT_TRUE(entry[key].is_string()) << key;
    }
    EXPECT_EQ(entry["admin"], "1");
    EXPECT_EQ(entry["company"], "Acme");
  }
  const json& flat = answer[0];
  EXPECT_EQ(flat["node_type"], "flat");
  EXPECT_EQ(flat["description"], "Gear pump");
  EXPECT_EQ(flat["path"], "company/Acme/pump");
  EXPECT_EQ(flat["image"], "pump.png");
  // A flat entry carries -1 for both ids, not the id that Publish returned; only the model in the
  // tree exposes its own.
  EXPECT_EQ(flat["node_id"], "-1");
  EXPECT_EQ(flat["parent_id"], "-1");
  EXPECT_EQ(flat["version"], "1");
  EXPECT_EQ(flat["canPurchase"], "0");
  EXPECT_EQ(flat["requiresMailAddresses"], "1");

  EXPECT_EQ(answer[1]["node_type"], "struct");
  EXPECT_EQ(answer[1]["description"], "Machines");
  // Parent "0" marks the top of the tree. From there each entry points to the one before it:
  // Machines, then Transport, then the conveyor.
  EXPECT_EQ(answer[1]["parent_id"], "0");
  EXPECT_EQ(answer[2]["description"], "Transport");
  EXPECT_EQ(answer[2]["parent_id"], answer[1]["node_id"]);
  EXPECT_EQ(answer[3]["node_type"], "model");
  EXPECT_EQ(answer[3]["node_id"], std::to_string(treeId));
  EXPECT_EQ(answer[3]["parent_id"], answer[2]["node_id"]);
  // The folders exist only in the catalogue tree. The path on disk stays company/Acme/conveyor,
  // without Machines/Transport.
  EXPECT_EQ(answer[3]["path"], "company/Acme/conveyor");

  // The preview named in the entry is there to fetch.
  auto image = Client().Get("/company/Acme/pump/pump.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
}

TEST_F(Scripts, NonAdministratorsGetAdminZero) {
  auto res = Client().Get(Query("qvlme.php", "Acme", "clerk", "clerkpw").c_str());
  ASSERT_TRUE(res);
  json answer = json::parse(res->body);
  // Without this an empty answer, as a refused login gets, would pass the loop unchecked.
  ASSERT_FALSE(answer.empty());
  for (const json& entry : answer) {
    EXPECT_EQ(entry["admin"], "0");
  }
}

// A refused login is still a 200 with an empty array, whatever was wrong: password, user, company,
// or just the letter case of the company. The 14 failures stay far below the fixture's raised
// limit of 1000, so throttling does not interfere.
TEST_F(Scripts, InvalidLoginsGetAnEmptyArray) {
  struct Case {
    const char* company;
    const char* user;
    const char* password;
  } cases[] = {
      {"Acme", "admin", "wrong"},     {"Acme", "admin", ""},       {"Acme", "nobody", "s3cret"},
      {"Other", "admin", "s3cret"},   {"acme", "admin", "s3cret"}, {"", "", ""},
      {"Acme", "admin", "s3cret%20"},
  };
  for (const char* script : {"qvlme.php", "check_credentials.php"}) {
    for (const Case& c : cases) {
      auto res = Client().Get(Query(script, c.company, c.user, c.password).c_str());
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->body, "[]") << script << " " << c.company << "/" << c.user << "/"
                                 << c.password;
    }
  }
}

TEST_F(Scripts, CredentialsAnswerHoldsExactlyOneObject) {
  struct Case {
    const char* user;
    const char* password;
    const char* isAdmin;
  } cases[] = {{"admin", "s3cret", "1"}, {"clerk", "clerkpw", "0"}};
  for (const Case& c : cases) {
    auto res = Client().Get(Query("check_credentials.php", "Acme", c.user, c.password).c_str());
    ASSERT_TRUE(res);
    json answer = json::parse(res->body);
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 1u);
    const json& entry = answer[0];
    // Four keys, and the four comparisons below name each of them, so nothing else can be in the
    // object.
    EXPECT_EQ(entry.size(), 4u);
    EXPECT_EQ(entry["Company"], "Acme");
    EXPECT_EQ(entry["User"], c.user);
    EXPECT_EQ(entry["Password"], c.password);
    EXPECT_EQ(entry["isAdmin"], c.isAdmin);
  }
}

TEST_F(Scripts, EscapedPasswordsWithSpecialCharactersAreAccepted) {
  // The application escapes the password like every other value; "+", "&", "%", "#" and "="
  // must survive.
  for (const std::string password : {"a+b", "x&y=z", "50%off", "p%41ss", "a#b"}) {
    AddAccount("Acme", "special", password, false);
    auto res = Client().Get(Query("check_credentials.php", "Acme", "special", password).c_str());
    ASSERT_TRUE(res);
    json answer = json::parse(res->body);
    ASSERT_EQ(answer.size(), 1u) << password;
    EXPECT_EQ(answer[0]["Password"], password);
  }
  // Appended without escaping, a password holding "&" is cut there and does not log in; a
  // posted form field is decoded as forms are encoded.
  AddAccount("Acme", "escaped", "a b&c+d", false);
  // The query splits at the bare "&", which leaves the password "a b" and a separate parameter
  // "c+d".
  auto unescaped = Client().Get("/Apps/qvlme.php?company=Acme&user=escaped&password=a%20b&c+d");
  ASSERT_TRUE(unescaped);
  EXPECT_EQ(unescaped->body, "[]");
  // In a form body "+" stands for a space, so a+b%26c%2Bd decodes to "a b&c+d", the password that
  // was set.
  auto posted = Client().Post("/Apps/qvlme.php", "company=Acme&user=escaped&password=a+b%26c%2Bd",
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_NE(posted->body, "[]");
}

TEST_F(Scripts, RequestsAreLoggedWithoutTheirQuery) {
  platform::LogCapture capture;
  auto res = Client().Get(Query("qvlme.php", "Acme", "admin", "s3cret").c_str());
  ASSERT_TRUE(res);
  // The line is written when the answer has gone out, so it may trail the answer briefly.
  for (int i = 0; i < 2000 && !capture.HasPrefix("GET /Apps/qvlme.php 200 "); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(capture.HasPrefix("GET /Apps/qvlme.php 200 "));
  // These two mean something only after the wait, because an empty log would pass them as well.
  EXPECT_FALSE(capture.HasPart("s3cret"));
  EXPECT_FALSE(capture.HasPart("password="));
}

TEST_F(Scripts, ControlCharactersFromRequestsAreEscapedInTheLog) {
  platform::LogCapture capture;
  // The user name decodes to "x", a line feed and "GET /forged 200", which written raw would start
  // a log line that looks like a real request.
  auto res = Client().Get(
      "/Apps/remove_model.php?CompanyName=Acme&ModelName=pump.png&UserName=x%0aGET%20/forged%20200"
      "&Password=no");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(RawGet(port, "/company/Acme/%0d%0aforged").status, 403);
  // "forged 403" occurs only in the access line of the second request; in the refusal message of
  // the first, "forged" is followed by 200.
  for (int i = 0; i < 2000 && !capture.HasPart("forged 403"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(capture.Has("Remove: refused for x\\x0aGET /forged 200 of Acme"));
  EXPECT_TRUE(capture.HasPrefix("GET /company/Acme/\\x0d\\x0aforged 403 "));
  for (const std::string& line : capture.Lines()) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    // rfind with position 0 looks only at the start of the line, so the escaped text may appear
    // later in it.
    EXPECT_NE(line.rfind("GET /forged", 0), 0u) << line;
  }
}

TEST_F(Scripts, SearchFindsMatchingStructureDescriptions) {
  struct Case {
    const char* model;
    const char* field;
    const char* value;
    const char* udp;
    // Paths relative to the data root, in the order the answer must list them.
    std::vector<std::string> hits;
  } cases[] = {
      {"company/Acme/pump",
       "Description",
       "pump",
       "0",
       {"company/Acme/pump/data/info.xml", "company/Acme/pump/data/Motor/info.xml"}},
      {"company/Acme/pump",
       "Description",
       "electric",
       "0",
       {"company/Acme/pump/data/Motor/info.xml"}},
      {"company/Acme/pump", "Order Number", "hx-1", "0", {"company/Acme/pump/data/info.xml"}},
      {"company/Acme/pump", "Material", "copper", "1", {"company/Acme/pump/data/Motor/info.xml"}},
      {"company/Acme/pump", "Material", "iron", "1", {"company/Acme/pump/data/info.xml"}},
      // Properties are not searched for a user-defined field, nor UDPs for a standard one.
      {"company/Acme/pump", "Material", "iron", "0", {}},
      {"company/Acme/pump", "Description", "pump", "1", {}},
      // The display name must match exactly.
      {"company/Acme/pump", "description", "pump", "0", {}},
      {"company/Acme/pump", "Description", "turbine", "0", {}},
      {"/company/Acme/pump/",
       "Description",
       "electric",
       "0",
       {"company/Acme/pump/data/Motor/info.xml"}},
      {"company/Acme/missing", "Description", "pump", "0", {}},
      {"company/Acme/../Other/robot", "Description", "robot", "0", {}},
      {"company/Acme/pump/../../Other/robot", "Description", "robot", "0", {}},
      {"/etc", "Description", "x", "0", {}},
  };
  // The values match as parts of the text and without regard to case: "pump" finds both "Gear
  // pump" and "water PUMP", and "hx-1" finds "HX-100". The ".." cases look for "robot", which the
  // other company's model does contain, so their empty result comes from the path and not from a
  // lack of matches.
  for (const Case& c : cases) {
    httplib::Params params{
        {"model", c.model}, {"field", c.field}, {"value", c.value}, {"udp", c.udp}};
    auto res = Client().Get("/Apps/search_xml.php", params, httplib::Headers{});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << c.model;
    EXPECT_EQ(json::parse(res->body).get<std::vector<std::string>>(), c.hits)
        << c.model << " " << c.field << " " << c.value;
  }
  // Leaving out the model is a bad request, unlike naming one that does not exist, which gives 200
  // and an empty list.
  auto missing = Client().Get("/Apps/search_xml.php?value=x");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
}

TEST_F(Scripts, RemovalIsRefusedWithoutAnAdministratorLogin) {
  struct Case {
    const char* what;
    const char* company;
    const char* user;
    const char* password;  // nullptr: no Password field
  } cases[] = {
      {"no password", "Acme", "admin", nullptr},
      {"wrong password", "Acme", "admin", "wrong"},
      {"not an administrator", "Acme", "clerk", "clerkpw"},
      {"administrator of another company", "Acme", "boss", "bosspw"},
      {"unknown user", "Acme", "ghost", "s3cret"},
  };
  for (const Case& c : cases) {
    std::string target = std::string("/Apps/remove_model.php?CompanyName=") + c.company +
                         "&ModelName=pump.png&UserName=" + c.user;
    // A null password leaves the field out altogether, which is a different request from one with
    // a wrong value.
    if (c.password) {
      target += std::string("&Password=") + c.password;
    }
    auto res = Client().Get(target.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << c.what;
  }
  // A refusal must leave both halves of the model in place, the files on disk and the node in
  // storage.
  EXPECT_TRUE(fs::exists(Root() / "company/Acme/pump/data/000.gz"));
  EXPECT_TRUE(server->GetStorage().FindNode(flatId));
}

TEST_F(Scripts, AdministratorRemovesTheModelAndItsFiles) {
  // ModelName is the preview's file name, as in the catalogue's "image" value, not the folder
  // name. With a valid administrator login an unknown one gives 404 rather than 403.
  auto unknown = Client().Get(
      "/Apps/remove_model.php?CompanyName=Acme&ModelName=none.png&UserName=admin&Password=s3cret");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  auto res = Client().Get(
      "/Apps/remove_model.php?CompanyName=Acme&ModelName=pump.png&UserName=admin&Password=s3cret");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(server->GetStorage().FindNode(flatId));
  EXPECT_FALSE(fs::exists(Root() / "company/Acme/pump"));
  // Removal must stay within the one model: its neighbour in the same company and the other
  // company's model keep their files.
  EXPECT_TRUE(fs::exists(Root() / "company/Acme/conveyor/data/000.gz"));
  EXPECT_TRUE(fs::exists(Root() / "company/Other/robot/data/000.gz"));

  auto file = Client().Get("/company/Acme/pump/data/000.gz");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 404);
  auto catalogue = Client().Get(Query("qvlme.php", "Acme", "admin", "s3cret").c_str());
  ASSERT_TRUE(catalogue);
  for (const json& entry : json::parse(catalogue->body)) {
    EXPECT_NE(entry["image"], "pump.png");
  }

  // The removal also works as a form post.
  httplib::Params form{{"CompanyName", "Acme"},
                       {"ModelName", "conveyor.png"},
                       {"UserName", "admin"},
                       {"Password", "s3cret"}};
  auto posted = Client().Post("/Apps/remove_model.php", form);
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_FALSE(fs::exists(Root() / "company/Acme/conveyor"));
}

}  // namespace
}  // namespace sparescope::server::testing
