// The online catalogue answer and the credentials answer.

#include "CatalogueFixture.h"

#include "core/SettingsKeys.h"

namespace sparescope::catalogue::testing {
namespace {

using core::GLB;

using OnlineAnswers = CatalogueTest;

TEST_F(OnlineAnswers, EntriesTakeTheLoginsServerAndCompanyAndNumbersAsText) {
  GLB::loginData.server = "http://login";
  GLB::loginData.company = "Acme";
  ASSERT_TRUE(DataModule::ParseJSON(
      R"([{"description":"Pump","image":"p.png","path":"company/Acme/pump","node_id":7,
           "parent_id":"0","node_type":"model","server":"http://other","company":"Other",
           "version":3,"admin":"1"},
          {"description":"Flat","node_type":"flat","admin":"0","node_id":"-1","parent_id":"-1"}])",
      true));
  ASSERT_EQ(DataModule::onlineItems.size(), 2u);
  const ModelEntry& pump = DataModule::onlineItems[0];
  EXPECT_EQ(pump.server, "http://login");
  EXPECT_EQ(pump.company, "Acme");
  EXPECT_EQ(pump.node_id, "7");
  EXPECT_EQ(pump.version, "3");
  EXPECT_TRUE(pump.isOnline);
  // A missing key leaves the field absent, the default overwritten.
  EXPECT_FALSE(pump.order_script.has_value());
  // "admin" counts only on flat entries.
  EXPECT_EQ(pump.admin, "0");
  EXPECT_FALSE(DataModule::isAdmin);

  // An array or object is no value, however deeply nested.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The value is nested 100000 levels deep, so a parser that called itself for each level could
  // run out of stack here.
  ASSERT_TRUE(DataModule::ParseJSON(
      R"([{"description":)" + deep + R"(,"path":{"a":1},"image":"p.png"}])", true));
  EXPECT_FALSE(DataModule::onlineItems.at(0).description.has_value());
  EXPECT_FALSE(DataModule::onlineItems[0].path.has_value());
  EXPECT_EQ(DataModule::onlineItems[0].image, "p.png");
  ASSERT_TRUE(DataModule::ParseCredentials(R"([{"Company":"Acme","User":)" + deep +
                                           R"(,"Password":[1],"isAdmin":{"a":"1"}}])"));
  EXPECT_EQ(DataModule::credentials->company, "Acme");
  // Credentials differ from catalogue entries in this: a field without a usable value becomes
  // empty text, not an absent one.
  EXPECT_EQ(DataModule::credentials->user, "");
  EXPECT_EQ(DataModule::credentials->password, "");
  EXPECT_FALSE(DataModule::credentials->isAdmin);
}

TEST_F(OnlineAnswers, AdminComesFromFlatEntriesOrFromTheProfile) {
  ASSERT_TRUE(DataModule::ParseJSON(R"([{"node_type":"flat","admin":"1"}])", true));
  EXPECT_TRUE(DataModule::isAdmin);
  // Not online: admin is never read.
  ASSERT_TRUE(DataModule::ParseJSON(R"([{"node_type":"flat","admin":"1"}])", false));
  // The flag was true after the call before, so each parse sets it anew and does not keep an
  // earlier result.
  EXPECT_FALSE(DataModule::isAdmin);

  // Both stored values are tried, since a flag fixed at either value would pass with one of them.
  for (int stored : {0, 1}) {
    core::WriteInt(core::keys::IsAdminAccount, stored);
    // Elements that are no objects are no entries: an answer of only those holds none.
    for (const char* answer : {"[]", "[oops", "{\"a\":1}", "[1, null, \"x\"]", "[[[[]]]]"}) {
      // Leftover entries are put in first, to show that a failed parse empties the list and does
      // not leave old rows behind.
      DataModule::onlineItems.resize(3);
      // Without this the log line of an earlier answer would satisfy the check below.
      log.Clear();
      EXPECT_FALSE(DataModule::ParseJSON(answer, true)) << answer;
      EXPECT_TRUE(DataModule::onlineItems.empty());
      EXPECT_EQ(DataModule::isAdmin, stored == 1) << answer;
      EXPECT_TRUE(log.Has("No data - read isAdmin from profile"));
    }
  }
}

TEST_F(OnlineAnswers, CredentialsNeedExactlyOneEntry) {
  EXPECT_TRUE(DataModule::ParseCredentials(
      R"([{"Company":"Acme","User":"clerk","Password":"a&b+c#d%e","isAdmin":"1"}])"));
  ASSERT_TRUE(DataModule::credentials);
  EXPECT_EQ(DataModule::credentials->company, "Acme");
  EXPECT_EQ(DataModule::credentials->password, "a&b+c#d%e");
  EXPECT_TRUE(DataModule::credentials->isAdmin);
  // Dropping the instance makes the next read come from the saved file and not from memory.
  platform::Settings::ResetInstance();  // stored and saved
  EXPECT_EQ(core::ReadInt(core::keys::IsAdminAccount), 1);

  // Missing fields do not make the answer fail. Only "1" grants admin rights, so "yes" counts as
  // no, and the 0 stored for it replaces the 1 from before.
  EXPECT_TRUE(DataModule::ParseCredentials(R"([{"Company":"Acme","isAdmin":"yes"}])"));
  EXPECT_FALSE(DataModule::credentials->isAdmin);
  EXPECT_EQ(core::ReadInt(core::keys::IsAdminAccount), 0);

  for (const char* answer : {"[]", R"([{"Company":"A"},{"Company":"B"}])", "[1]", "[", "x"}) {
    EXPECT_FALSE(DataModule::ParseCredentials(answer)) << answer;
    // A failed answer also removes the credentials of the last good one, so no old login stays in
    // use.
    EXPECT_FALSE(DataModule::credentials) << answer;
  }
}

}  // namespace
}  // namespace sparescope::catalogue::testing
