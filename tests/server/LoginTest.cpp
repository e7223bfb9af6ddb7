// Logins: the verified-login cache, one verification for every kind of login, throttling of
// failed logins and the bounded hash queue.

#include "ServerFixture.h"

#include "platform/log/Log.h"

#include <nlohmann/json.hpp>

namespace sparescope::server::testing {
namespace {

using namespace std::chrono_literals;

// The values go into the query as they are, so "p%41ss" reaches the server as an escape and
// "a+b&c=d" as a password followed by another parameter.
std::string Login(const std::string& company, const std::string& user,
                  const std::string& password) {
  return "/Apps/check_credentials.php?company=" + company + "&user=" + user +
         "&password=" + password;
}

class Logins : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    AddAccount("Acme", "clerk", "pw", false);
    AddAccount("Acme", "other", "otherpw", false);
    Publish("Acme", "pump", "Gear pump");
  }
  // The status and body of a GET.
  std::pair<int, std::string> Get(const std::string& target) {
    auto res = Client().Get(target.c_str());
    EXPECT_TRUE(res) << target;
    // Without an answer the pair is (0, ""), so the test goes on to its own checks instead of
    // reading an empty result.
    return res ? std::pair(res->status, res->body) : std::pair(0, std::string());
  }
  // The count runs on for the life of the server, so tests compare it with an expected total or
  // with its value before a step.
  std::size_t Verifications() { return server->GetLogins().Verifications(); }
};

TEST_F(Logins, AVerifiedLoginIsCachedUntilThePasswordChanges) {
  const std::string catalogue = "/Apps/qvlme.php?company=Acme&user=clerk&password=pw";
  ASSERT_NE(Get(catalogue).second, "[]");
  EXPECT_EQ(Verifications(), 1u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(Get(catalogue).second, "[]");
    EXPECT_EQ(Get(Login("Acme", "clerk", "pw")).second.front(), '[');
  }
  auto order = Client().Post("/Apps/order.php", httplib::Params{{"action", "send_order"},
                                                                {"modelName", "Gear pump"},
                                                                {"company", "Acme"},
                                                                {"user", "clerk"},
                                                                {"password", "pw"}});
  ASSERT_TRUE(order);
  EXPECT_EQ(order->status, 200) << order->body;
  // Seven more requests with the same login, three for the catalogue, three checks and an order,
  // were answered from the cache that the first one filled.
  EXPECT_EQ(Verifications(), 1u);

  // A new password, set as --add-account would: the cached login is dropped.
  AddAccount("Acme", "clerk", "new", false);
  EXPECT_EQ(Get(catalogue).second, "[]");
  EXPECT_NE(Get("/Apps/qvlme.php?company=Acme&user=clerk&password=new").second, "[]");
  EXPECT_NE(Get("/Apps/qvlme.php?company=Acme&user=clerk&password=new").second, "[]");
  // The old password costs the second verification and the first use of the new one the third. The
  // repeated use is cached again.
  EXPECT_EQ(Verifications(), 3u);
}

TEST_F(Logins, AKeptCatalogueAnswerFollowsTheCatalogue) {
  const std::string catalogue = "/Apps/qvlme.php?company=Acme&user=clerk&password=pw";
  auto count = [&] { return nlohmann::json::parse(Get(catalogue).second).size(); };
  EXPECT_EQ(count(), 1u);
  // Asking twice before publishing makes sure that an answer may already be kept when the
  // catalogue changes.
  EXPECT_EQ(count(), 1u);
  Publish("Acme", "lift", "Lift table");
  EXPECT_EQ(count(), 2u);
  // The answer names the server it was asked at.
  auto other = Client().Get(catalogue.c_str(), httplib::Headers{{"Host", "mirror.test:81"}});
  ASSERT_TRUE(other);
  // The server's name comes from the Host header of the request, so it must not be kept along with
  // the answer for another host.
  EXPECT_EQ(nlohmann::json::parse(other->body)[0]["server"], "http://mirror.test:81");
}

// An unknown company or user costs the same single verification as a wrong password, so the work
// done does not tell which accounts exist. No login is repeated, which keeps the cache out of the
// count.
TEST_F(Logins, EveryLoginCostsOneVerification) {
  AddAccount("Acme", "escape", "p%41ss", false);
  const char* cases[][3] = {
      {"Acme", "clerk", "wrong"},   {"Acme", "nobody", "pw"},      {"Nobody", "clerk", "pw"},
      {"Acme", "clerk", "p%41ss"},  {"Acme", "nobody", "p%41ss"},  {"Acme", "escape", "p%41ss"},
      {"Acme", "clerk", "a+b&c=d"}, {"Acme", "nobody", "a+b&c=d"},
  };
  for (const auto& c : cases) {
    std::size_t before = Verifications();
    Get(Login(c[0], c[1], c[2]));
    EXPECT_EQ(Verifications(), before + 1) << c[0] << "/" << c[1] << "/" << c[2];
  }
}

class ThrottledLogins : public Logins {
 protected:
  // The address limit is set high because the logins here come from one address and would
  // otherwise run into that limit instead of the account's.
  void Configure(ServerOptions& options) override {
    options.settings.login.freeFailuresPerAccount = 2;
    options.settings.login.freeFailuresPerAddress = 1000;
    options.settings.login.firstDelay = 600ms;
  }
};

TEST_F(ThrottledLogins, FailedLoginsOfAnAccountAreSlowedUntilAQuietSpellOrASuccess) {
  platform::LogCapture log;
  // Two failures are free. The third is still answered as a failed login, but it starts the delay
  // of 600 ms.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Get(Login("Acme", "clerk", "wrong")), std::pair(200, std::string("[]")));
  }
  // Blocked now: refused before any work, the right password too.
  std::size_t verified = Verifications();
  for (const char* password : {"wrong", "pw"}) {
    auto res = Client().Get(Login("Acme", "clerk", password).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 429);
    // Retry-After counts whole seconds, so the rest of the 600 ms is rounded up to 1.
    EXPECT_EQ(res->get_header_value("Retry-After"), "1");
  }
  EXPECT_EQ(Verifications(), verified);
  // Other accounts from the same address are not held up.
  EXPECT_NE(Get(Login("Acme", "other", "otherpw")).second, "[]");
  auto slowed = [&] {
    auto lines = log.Lines();
    return std::count(lines.begin(), lines.end(),
                      "Login: 3 failed logins for user clerk of Acme; further tries are slowed "
                      "down");
  };
  // The refused tries add no further line to the log.
  EXPECT_EQ(slowed(), 1);

  std::this_thread::sleep_for(650ms);
  // A failure after the delay blocks again, for twice as long.
  EXPECT_EQ(Get(Login("Acme", "clerk", "wrong")).second, "[]");
  EXPECT_EQ(Get(Login("Acme", "clerk", "pw")).first, 429);
  // The new block lasts 1200 ms. After 650 ms the right password is still refused, after 1300 ms
  // it is accepted, so the refused tries in between do not lengthen the block.
  std::this_thread::sleep_for(650ms);
  EXPECT_EQ(Get(Login("Acme", "clerk", "pw")).first, 429);
  std::this_thread::sleep_for(650ms);
  EXPECT_NE(Get(Login("Acme", "clerk", "pw")).second, "[]");
  // The success starts afresh: two failures are free again.
  EXPECT_EQ(Get(Login("Acme", "clerk", "wrong")).second, "[]");
  // With the old count still in place, the failure before this one would have started a block and
  // this answer would be 429.
  EXPECT_EQ(Get(Login("Acme", "clerk", "wrong")).second, "[]");
  EXPECT_EQ(slowed(), 1);
}

class ThrottledAddresses : public Logins {
 protected:
  void Configure(ServerOptions& options) override {
    options.settings.login.freeFailuresPerAddress = 3;
    options.settings.login.firstDelay = 60s;
  }
};

TEST_F(ThrottledAddresses, AnAddressTryingManyAccountsIsSlowed) {
  platform::LogCapture log;
  // Each account fails once, and the fourth failure exceeds the three that are free for the
  // address.
  for (const char* user : {"a", "b", "c", "d"}) {
    EXPECT_EQ(Get(Login("Acme", user, "guess")).second, "[]");
  }
  auto res = Client().Get(Login("Acme", "clerk", "pw").c_str());
  ASSERT_TRUE(res);
  // This account has had no failure and the password is right, yet the address is blocked.
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->get_header_value("Retry-After"), "60");
  EXPECT_TRUE(
      log.Has("Login: 4 failed logins for address 127.0.0.1; further tries are slowed down"));
}

class SaturatedLogins : public Logins {
 protected:
  // With no room in the queue even the first login finds it full, so no parallel requests are
  // needed to reach that state.
  void Configure(ServerOptions& options) override { options.settings.login.hashQueue = 0; }
};

TEST_F(SaturatedLogins, AFullHashQueueAnswersBusy) {
  auto res = Client().Get(Login("Acme", "clerk", "pw").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(res->get_header_value("Retry-After"), "1");
  // The login is turned away before any password is hashed.
  EXPECT_EQ(Verifications(), 0u);
}

}  // namespace
}  // namespace sparescope::server::testing
