#include "ServerFixture.h"

#include "server/MailWriter.h"

#include <sodium.h>

#include <algorithm>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;

std::string DecodeBase64(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    ADD_FAILURE() << "not base64";
    return "";
  }
  out.resize(length);
  return out;
}

// The decoded body of the MIME part with this content type.
std::string MailPart(const std::string& mail, const std::string& contentType) {
  size_t type = mail.find("Content-Type: " + contentType);
  if (type == std::string::npos) {
    return "<missing part>";
  }
  size_t start = mail.find("\r\n\r\n", type) + 4;
  size_t end = mail.find("\r\n--", start);
  return DecodeBase64(mail.substr(start, end - start));
}

std::string Header(const std::string& mail, const std::string& name) {
  std::string head = "\r\n" + mail.substr(0, mail.find("\r\n\r\n")) + "\r\n";
  std::string key = "\r\n" + name + ": ";
  size_t pos = head.find(key);
  if (pos == std::string::npos) {
    return "<missing>";
  }
  pos += key.size();
  return head.substr(pos, head.find("\r\n", pos) - pos);
}

const char* const MESSAGE =
    "<html><body><table><tr><th align=\"left\">Count</th><th align=\"left\">Part#</th>"
    "<th align=\"left\">Description</th></tr><tr><td>2</td><td>HX-100</td><td>Housing & <cover>"
    "</td></tr><tr><td>1</td><td>RT-7</td><td>Rotor</td></tr><tr><td>5</td><td>BL-3</td>"
    "<td>Bolt M8</td></tr></table></body></html>";

// The fields of an order in the order the application sends them.
std::vector<std::pair<std::string, std::string>> OrderFields(const std::string& to,
                                                             const std::string& cc) {
  std::vector<std::pair<std::string, std::string>> f = {{"action", "send_order"},
                                                        {"caller", "Apps3D"},
                                                        {"requiresMailAddresses", "yes"},
                                                        {"modelName", "Gear pump"},
                                                        {"company", "Acme"},
                                                        {"user", "clerk"},
                                                        {"subject", "Order from " + cc},
                                                        {"message", MESSAGE},
                                                        {"to", to},
                                                        {"cc", cc}};
  const char* items[][3] = {
      {"HX-100", "Housing & <cover>", "2"}, {"RT-7", "Rotor", "1"}, {"BL-3", "Bolt M8", "5"}};
  for (int i = 0; i < 3; ++i) {
    f.push_back({"number[]", items[i][0]});
    f.push_back({"description[]", items[i][1]});
    f.push_back({"quantity[]", items[i][2]});
    f.push_back({"position[]", std::to_string(i)});
  }
  return f;
}

httplib::Params AsParams(const std::vector<std::pair<std::string, std::string>>& fields) {
  httplib::Params params;
  for (const auto& [k, v] : fields) {
    params.emplace(k, v);
  }
  return params;
}

class Orders : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    AddAccount("Acme", "clerk", "pw", false);
    Publish("Acme", "pump", "Gear pump");
  }
};

void ExpectStoredItems(const StoredOrder& order) {
  ASSERT_EQ(order.items.size(), 3u);
  const char* numbers[] = {"HX-100", "RT-7", "BL-3"};
  const char* descriptions[] = {"Housing & <cover>", "Rotor", "Bolt M8"};
  const char* quantities[] = {"2", "1", "5"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(order.items[i].number, numbers[i]);
    EXPECT_EQ(order.items[i].description, descriptions[i]);
    EXPECT_EQ(order.items[i].quantity, quantities[i]);
    EXPECT_EQ(order.items[i].position, std::to_string(i));
  }
}

TEST_F(Orders, FormOrderIsStoredAndWrittenAsMail) {
  auto res =
      Client().Post("/Apps/order.php", AsParams(OrderFields("shop@acme.test", "me@home.test")));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;

  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  const StoredOrder& o = orders[0];
  EXPECT_EQ(o.action, "send_order");
  EXPECT_EQ(o.caller, "Apps3D");
  EXPECT_EQ(o.requiresMailAddresses, "yes");
  EXPECT_EQ(o.modelName, "Gear pump");
  EXPECT_EQ(o.company, "Acme");
  EXPECT_EQ(o.user, "clerk");
  EXPECT_EQ(o.subject, "Order from me@home.test");
  EXPECT_EQ(o.message, MESSAGE);
  EXPECT_EQ(o.to, "shop@acme.test");
  EXPECT_EQ(o.cc, "me@home.test");
  ExpectStoredItems(o);
  EXPECT_EQ(o.mailFile, "outbox/order-" + std::to_string(o.id) + ".eml");
  EXPECT_FALSE(o.delivered);

  std::string mail = ReadText(Root() / o.mailFile);
  EXPECT_EQ(Header(mail, "From"), "orders@shop.test");
  EXPECT_EQ(Header(mail, "To"), "shop@acme.test");
  EXPECT_EQ(Header(mail, "Cc"), "me@home.test");
  EXPECT_EQ(Header(mail, "Subject"), "Order from me@home.test");
  EXPECT_EQ(Header(mail, "MIME-Version"), "1.0");
  std::string id = Header(mail, "Message-ID");
  EXPECT_EQ(id.front(), '<');
  EXPECT_NE(id.find("@shop.test>"), std::string::npos) << id;
  std::string date = Header(mail, "Date");
  EXPECT_EQ(date.size(), std::string("Tue, 02 Jun 2026 10:00:00 +0000").size()) << date;
  EXPECT_NE(date.find(" +0000"), std::string::npos);
  EXPECT_NE(Header(mail, "Content-Type").find("multipart/alternative"), std::string::npos);
  EXPECT_EQ(MailPart(mail, "text/html"), MESSAGE);
  std::string text = MailPart(mail, "text/plain");
  EXPECT_NE(
      text.find("0\t2\tHX-100\tHousing & <cover>\r\n1\t1\tRT-7\tRotor\r\n2\t5\tBL-3\tBolt M8"),
      std::string::npos)
      << text;
  for (size_t start = 0, end; (end = mail.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    EXPECT_LE(end - start, 998u);
  }
}

TEST_F(Orders, MultipartOrderKeepsTheRepeatedFieldsInOrder) {
  httplib::MultipartFormDataItems items;
  for (const auto& [k, v] : OrderFields("shop@acme.test", "")) {
    items.push_back({k, v, "", ""});
  }
  auto res = Client().Post("/Apps/order.php", items);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  ExpectStoredItems(orders[0]);
  EXPECT_EQ(orders[0].cc, "");
  EXPECT_EQ(Header(ReadText(Root() / orders[0].mailFile), "Cc"), "<missing>");
}

TEST_F(Orders, CatalogueOrderAddressAndScriptNameAreUsed) {
  PublishOptions options;
  options.modelDir = MakeModel(data.Path() / "src", "lift", "Lift table");
  options.company = "Acme";
  options.orderMail = "sales@acme.test";
  options.orderScript = "lift_order.php";
  ASSERT_TRUE(server->GetCatalogue().Publish(options).ok);

  auto fields = OrderFields("attacker@evil.test", "me@home.test");
  fields[3].second = "Lift table";
  auto res = Client().Post("/Apps/lift_order.php", AsParams(fields));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].to, "sales@acme.test");
  EXPECT_EQ(Header(ReadText(Root() / orders[0].mailFile), "To"), "sales@acme.test");

  auto unknown = Client().Post("/Apps/other_order.php", AsParams(fields));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(Orders, MalformedOrdersAreRefusedAndNothingIsStored) {
  struct Case {
    const char* what;
    const char* field;  // replaced, or dropped when value is nullptr
    const char* value;
    int status;
  } cases[] = {
      {"other action", "action", "delete_all", 400},
      {"unknown user", "user", "nobody", 403},
      {"unknown company", "company", "Nobody", 403},
      {"header injection in to", "to", "a@b.test\r\nBcc: victim@x.test", 400},
      {"two recipients", "to", "a@b.test, c@d.test", 400},
      {"bad cc", "cc", "not an address", 400},
      {"missing position", "position[]", nullptr, 400},
  };
  for (const Case& c : cases) {
    auto fields = OrderFields("shop@acme.test", "me@home.test");
    std::vector<std::pair<std::string, std::string>> changed;
    bool dropped = false;
    for (auto& [k, v] : fields) {
      if (k == c.field) {
        if (!c.value && !dropped) {
          dropped = true;
          continue;
        }
        if (c.value) {
          v = c.value;
        }
      }
      changed.emplace_back(k, v);
    }
    auto res = Client().Post("/Apps/order.php", AsParams(changed));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  EXPECT_TRUE(server->GetStorage().Orders().empty());
  EXPECT_TRUE(fs::is_empty(Root() / "outbox"));
}

TEST_F(Orders, LineBreaksInTheSubjectStartNoHeader) {
  auto fields = OrderFields("shop@acme.test", "me@home.test");
  fields[6].second = "Order\r\nBcc: victim@x.test";
  auto res = Client().Post("/Apps/order.php", AsParams(fields));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  std::string mail = ReadText(Root() / orders[0].mailFile);
  EXPECT_EQ(Header(mail, "Bcc"), "<missing>");
  EXPECT_EQ(Header(mail, "Subject"), "Order  Bcc: victim@x.test");
}

class OrdersWithDeadRelay : public Orders {
 protected:
  void Configure(ServerOptions& options) override {
    // Nothing listens on port 1 of loopback: the relay refuses at once.
    options.settings.smtp.enabled = true;
    options.settings.smtp.url = "smtp://127.0.0.1:1";
    options.settings.smtp.requireTls = false;
  }
};

TEST_F(OrdersWithDeadRelay, OrderIsKeptWhenTheRelayFails) {
  auto res =
      Client().Post("/Apps/order.php", AsParams(OrderFields("shop@acme.test", "me@home.test")));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_FALSE(orders[0].delivered);
  ExpectStoredItems(orders[0]);
  EXPECT_EQ(MailPart(ReadText(Root() / orders[0].mailFile), "text/html"), MESSAGE);
}

TEST(MailWriter, AddressesAndHeaders) {
  struct Case {
    const char* address;
    bool valid;
  } cases[] = {
      {"a@b.test", true},
      {"first.last+tag@shop.example", true},
      {"", false},
      {"no-at.test", false},
      {"@b.test", false},
      {"a@", false},
      {"a@b@c", false},
      {"a b@c.test", false},
      {"a@b.test\r\n", false},
      {"<a@b.test>", false},
      {"a@b.test,c@d.test", false},
      {"\"q\"@b.test", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailWriter::IsValidAddress(c.address), c.valid) << c.address;
  }
  EXPECT_EQ(MailWriter::FormatDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(MailWriter::FormatDate(1780394400), "Tue, 02 Jun 2026 10:00:00 +0000");

  MailMessage mail;
  mail.from = "a@b.test";
  mail.subject = "Bestellung von Jörg Müller für Zahnräder und Dichtungen, Lieferung bitte bis Mai";
  mail.messageId = "x@b.test";
  std::string text = MailWriter::Compose(mail);
  std::string head = text.substr(0, text.find("\r\n\r\n"));
  // Non-ASCII subjects go out as encoded words, folded, each line pure ASCII.
  EXPECT_NE(head.find("Subject: =?UTF-8?B?"), std::string::npos) << head;
  EXPECT_NE(head.find("?=\r\n =?UTF-8?B?"), std::string::npos) << head;
  EXPECT_TRUE(std::all_of(head.begin(), head.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  std::string decoded;
  for (size_t pos = 0; (pos = head.find("=?UTF-8?B?", pos)) != std::string::npos;) {
    size_t end = head.find("?=", pos + 10);
    decoded += DecodeBase64(head.substr(pos + 10, end - pos - 10));
    pos = end;
  }
  EXPECT_EQ(decoded, mail.subject);
  EXPECT_EQ(head.find("To:"), std::string::npos);
}

}  // namespace
}  // namespace sparescope::server::testing
