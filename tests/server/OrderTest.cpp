/*
 * Posts orders to the server's order scripts and follows each one from the form fields into the
 * database and on to the mail file in the outbox. The fixture publishes one model with an order
 * address. The helpers above it build the form fields and take the written mails apart again.
 * Further fixtures change one setting each area needs, such as the mail relay or the orders
 * allowed per minute. The last tests check the mail writer by itself and the mails a server makes
 * up for at its start.
 */
#include "ServerFixture.h"

#include "platform/text/PercentEncoding.h"
#include "server/MailWriter.h"

#include <sodium.h>

#include <algorithm>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;

// Decoded data is shorter than its base64 text, so a buffer of the text's size is enough, and it
// is cut to the real length afterwards. Line breaks are skipped, as mail bodies are wrapped. Any
// other stray character is an error, because no end pointer is passed. A failure is recorded
// without ending the test.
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
  // The part ends at the next boundary line. Its body cannot contain "--" itself, because this
  // base64 alphabet has no "-".
  size_t end = mail.find("\r\n--", start);
  return DecodeBase64(mail.substr(start, end - start));
}

std::string Header(const std::string& mail, const std::string& name) {
  // The added line breaks let the first header be found like the others and give the last one an
  // end. The body is cut off beforehand, so text in it cannot pass for a header.
  std::string head = "\r\n" + mail.substr(0, mail.find("\r\n\r\n")) + "\r\n";
  std::string key = "\r\n" + name + ": ";
  size_t pos = head.find(key);
  if (pos == std::string::npos) {
    // The marker keeps an absent header apart from one that is present but empty.
    return "<missing>";
  }
  pos += key.size();
  return head.substr(pos, head.find("\r\n", pos) - pos);
}

// The message holds "&" and "<cover>" unescaped. It is stored exactly like this, while the mail
// carries MAIL_HTML instead.
const char* const MESSAGE =
    "<html><body><table><tr><th align=\"left\">Count</th><th align=\"left\">Part#</th>"
    "<th align=\"left\">Description</th></tr><tr><td>2</td><td>HX-100</td><td>Housing & <cover>"
    "</td></tr><tr><td>1</td><td>RT-7</td><td>Rotor</td></tr><tr><td>5</td><td>BL-3</td>"
    "<td>Bolt M8</td></tr></table></body></html>";

// The fields of an order in the order the application sends them.
std::vector<std::pair<std::string, std::string>> OrderFields(const std::string& to,
                                                             const std::string& cc) {
  // Tests change entries by index: 3 is modelName, 5 is user and 6 is subject, and the first 11
  // entries are everything but the items. A field added or moved here shifts those numbers.
  std::vector<std::pair<std::string, std::string>> f = {{"action", "send_order"},
                                                        {"caller", "Apps3D"},
                                                        {"requiresMailAddresses", "yes"},
                                                        {"modelName", "Gear pump"},
                                                        {"company", "Acme"},
                                                        {"user", "clerk"},
                                                        {"subject", "Order from " + cc},
                                                        {"message", MESSAGE},
                                                        {"to", to},
                                                        {"cc", cc},
                                                        {"password", "pw"}};
  const char* items[][3] = {
      {"HX-100", "Housing & <cover>", "2"}, {"RT-7", "Rotor", "1"}, {"BL-3", "Bolt M8", "5"}};
  // An item is spread over four repeated fields, and the n-th value of each name belongs to the
  // n-th item. The server can only put the items together if that order survives.
  for (int i = 0; i < 3; ++i) {
    f.push_back({"number[]", items[i][0]});
    f.push_back({"description[]", items[i][1]});
    f.push_back({"quantity[]", items[i][2]});
    f.push_back({"position[]", std::to_string(i)});
  }
  return f;
}

// Params is a multimap, so the fields are sorted by name, but values of one name stay in the order
// they were added. The items therefore still line up.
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
    PublishOptions options;
    options.modelDir = MakeModel(data.Path() / "src", "pump", "Gear pump");
    options.company = "Acme";
    options.orderMail = "shop@acme.test";
    // Without the published model the orders below would be refused with 404, so a failure here
    // must stop the test.
    ASSERT_TRUE(server->GetCatalogue().Publish(options).ok);
  }

  // Posts the fields URL-encoded in their order, as the application's client encodes them.
  httplib::Result PostForm(const std::vector<std::pair<std::string, std::string>>& fields,
                           const std::string& script = "/Apps/order.php") {
    std::string body;
    for (const auto& [k, v] : fields) {
      // Names and values are both encoded, so the "&" in "Housing & <cover>" or in the message
      // does not split a field.
      body += (body.empty() ? "" : "&") + platform::PercentEncode(k, "*-._", true) + "=" +
              platform::PercentEncode(v, "*-._", true);
    }
    return Client().Post(script, body, "application/x-www-form-urlencoded");
  }
};

// The mail's HTML as the server builds it from the items, each value escaped.
const char* const MAIL_HTML =
    "<html><body><table><tr><th align=\"left\">Count</th><th align=\"left\">Part#</th>"
    "<th align=\"left\">Description</th></tr><tr><td>2</td><td>HX-100</td><td>Housing &amp; "
    "&lt;cover&gt;</td></tr><tr><td>1</td><td>RT-7</td><td>Rotor</td></tr><tr><td>5</td>"
    "<td>BL-3</td><td>Bolt M8</td></tr></table></body></html>";

// The items must be in the order they were sent, each with its own position, which here equals its
// index. A wrong count ends just this helper, and the calling test goes on.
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
  auto res = PostForm(OrderFields("shop@acme.test", "me@home.test"));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;

  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  const StoredOrder& o = orders[0];
  EXPECT_EQ(res->body, "OK " + std::to_string(o.id));
  EXPECT_EQ(o.action, "send_order");
  EXPECT_EQ(o.caller, "Apps3D");
  EXPECT_EQ(o.requiresMailAddresses, "yes");
  EXPECT_EQ(o.modelName, "Gear pump");
  EXPECT_EQ(o.company, "Acme");
  EXPECT_EQ(o.user, "clerk");
  EXPECT_EQ(o.subject, "Order from me@home.test");
  // The message is kept word for word in the database, even though the mail's HTML is built from
  // the items.
  EXPECT_EQ(o.message, MESSAGE);
  EXPECT_EQ(o.to, "shop@acme.test");
  EXPECT_EQ(o.cc, "me@home.test");
  ExpectStoredItems(o);
  // The path is stored relative to the data root and carries the order's id, so two orders cannot
  // share a file.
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
  // The time is that of the test run, so the length of the fixed format, 31 characters, and the
  // zone are checked instead of the value.
  EXPECT_EQ(date.size(), std::string("Tue, 02 Jun 2026 10:00:00 +0000").size()) << date;
  EXPECT_NE(date.find(" +0000"), std::string::npos);
  EXPECT_NE(Header(mail, "Content-Type").find("multipart/alternative"), std::string::npos);
  EXPECT_EQ(MailPart(mail, "text/html"), MAIL_HTML);
  std::string text = MailPart(mail, "text/plain");
  // A line of the plain text holds position, quantity, part number and description, separated by
  // tabs. Nothing is escaped here, unlike in the HTML part.
  EXPECT_NE(
      text.find("0\t2\tHX-100\tHousing & <cover>\r\n1\t1\tRT-7\tRotor\r\n2\t5\tBL-3\tBolt M8"),
      std::string::npos)
      << text;
  // Mail lines may have at most 998 characters before their line break. The message has none of
  // its own, so long content must be wrapped or encoded to keep to this.
  for (size_t start = 0, end; (end = mail.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    EXPECT_LE(end - start, 998u);
  }
}

TEST_F(Orders, MultipartOrderKeepsTheRepeatedFieldsInOrder) {
  httplib::MultipartFormDataItems items;
  for (const auto& [k, v] : OrderFields("shop@acme.test", "")) {
    // The two empty strings are the file name and the content type, which makes each part a plain
    // form field.
    items.push_back({k, v, "", ""});
  }
  auto res = Client().Post("/Apps/order.php", items);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  ExpectStoredItems(orders[0]);
  EXPECT_EQ(orders[0].cc, "");
  // An empty cc is accepted, and the header is then left out rather than written empty.
  EXPECT_EQ(Header(ReadText(Root() / orders[0].mailFile), "Cc"), "<missing>");
}

TEST_F(Orders, CatalogueOrderAddressAndScriptNameAreUsed) {
  PublishOptions options;
  options.modelDir = MakeModel(data.Path() / "src", "lift", "Lift table");
  options.company = "Acme";
  options.orderMail = "sales@acme.test";
  options.orderScript = "lift_order.php";
  ASSERT_TRUE(server->GetCatalogue().Publish(options).ok);

  // The form names a different recipient from the one published with the model. The published
  // address must win, in the stored order and in the mail.
  auto fields = OrderFields("attacker@evil.test", "me@home.test");
  fields[3].second = "Lift table";
  auto res = Client().Post("/Apps/lift_order.php", AsParams(fields));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].to, "sales@acme.test");
  EXPECT_EQ(Header(ReadText(Root() / orders[0].mailFile), "To"), "sales@acme.test");

  // The fields are the same as before. It is the script name that matches no published entry, so
  // the answer is 404.
  auto unknown = Client().Post("/Apps/other_order.php", AsParams(fields));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

// Login errors give 403, an unknown model 404 and malformed fields 400. The form's "to" is checked
// even though this model has an order address of its own that would be used instead.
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
      {"wrong password", "password", "wrong", 403},
      {"no password", "password", nullptr, 403},
      {"model not in the catalogue", "modelName", "Other pump", 404},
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
        // Only the first match is dropped. For "position[]" this leaves two positions beside three
        // numbers, descriptions and quantities, so the lists no longer have one length.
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
  // One check after the loop covers the whole table, as a single stored order from any case would
  // show here.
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
  // The carriage return and the line feed each become a space, hence the two spaces. The text
  // stays in the subject and the order is still accepted.
  EXPECT_EQ(Header(mail, "Subject"), "Order  Bcc: victim@x.test");
}

class OrdersWithDeadRelay : public Orders {
 protected:
  void Configure(ServerOptions& options) override {
    // Nothing listens on port 1 of loopback: the relay refuses at once.
    options.settings.smtp.enabled = true;
    options.settings.smtp.url = "smtp://127.0.0.1:1";
    // The URL is a plain one, so TLS is not demanded, and the refused connection is what makes the
    // sending fail.
    options.settings.smtp.requireTls = false;
  }
};

TEST_F(OrdersWithDeadRelay, OrderIsKeptWhenTheRelayFails) {
  auto res =
      Client().Post("/Apps/order.php", AsParams(OrderFields("shop@acme.test", "me@home.test")));
  ASSERT_TRUE(res);
  // The customer gets a success, because the order is already stored and its mail file written.
  // The failed sending shows in the delivered flag alone.
  EXPECT_EQ(res->status, 200);
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_FALSE(orders[0].delivered);
  ExpectStoredItems(orders[0]);
  EXPECT_EQ(MailPart(ReadText(Root() / orders[0].mailFile), "text/html"), MAIL_HTML);
}

TEST_F(Orders, TwoHundredItemsWithEqualQuantitiesAreStoredWhole) {
  auto fields = OrderFields("shop@acme.test", "me@home.test");
  fields.resize(11);  // the header fields and the password, without the three items
  for (int i = 0; i < 200; ++i) {
    // Identical pairs repeat: the same quantity, three part numbers, one description.
    fields.push_back({"number[]", "N-" + std::to_string(i % 3)});
    fields.push_back({"description[]", "Bolt M8 & nut"});
    fields.push_back({"quantity[]", "1"});
    // The position is the one value that differs between all items. If equal pairs were merged, 3
    // part numbers and a single quantity would be left of 200.
    fields.push_back({"position[]", std::to_string(i)});
  }
  auto res = PostForm(fields);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  ASSERT_EQ(orders[0].items.size(), 200u);
  for (size_t i = 0; i < 200; ++i) {
    // The numbers repeat in steps of three, so item 4 is "N-1" again, and a list shifted by one
    // place is noticed at once.
    EXPECT_EQ(orders[0].items[i].number, "N-" + std::to_string(i % 3));
    EXPECT_EQ(orders[0].items[i].description, "Bolt M8 & nut");
    EXPECT_EQ(orders[0].items[i].quantity, "1");
    EXPECT_EQ(orders[0].items[i].position, std::to_string(i));
  }
}

TEST_F(Orders, SenderEntriesMailTheAddressTheUserGave) {
  PublishOptions options;
  options.modelDir = MakeModel(data.Path() / "src", "lift", "Lift table");
  options.company = "Acme";
  // This order address is no real one: it tells the server to mail the address from the form.
  options.orderMail = "[sender]";
  ASSERT_TRUE(server->GetCatalogue().Publish(options).ok);

  auto fields = OrderFields("me@home.test", "me@home.test");
  fields[3].second = "Lift table";
  auto res = PostForm(fields);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].to, "me@home.test");
  EXPECT_EQ(Header(ReadText(Root() / orders[0].mailFile), "To"), "me@home.test");

  // Without any address there is nobody to mail, and nothing is stored.
  auto none = OrderFields("", "");
  none[3].second = "Lift table";
  auto refused = PostForm(none);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "A mail address is required");
  // The count is still that of the accepted order before, so the refused one left nothing behind.
  EXPECT_EQ(server->GetStorage().Orders().size(), 1u);
}

TEST_F(Orders, OutboxAndDatabaseAreForTheServersUserOnly) {
  auto res = PostForm(OrderFields("shop@acme.test", "me@home.test"));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // The mask keeps the nine permission bits and drops others, such as set-user-ID.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(Root() / "outbox"), fs::perms::owner_all);
  const auto ownerReadWrite = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(mode(Root() / server->GetStorage().Orders()[0].mailFile), ownerReadWrite);
  // The -wal file holds recent changes that are not yet in the main file, orders included, so it
  // needs the same protection. It exists here because the server still has the database open.
  for (const char* file : {"catalogue.db", "catalogue.db-wal"}) {
    EXPECT_EQ(mode(Root() / file), ownerReadWrite) << file;
  }
}

TEST_F(Orders, AStopDuringAnOrderAnswersItAndStoresIt) {
  std::string body;
  // The body is built by hand, since it has to be sent in two halves with the stop in between.
  for (const auto& [k, v] : OrderFields("shop@acme.test", "me@home.test")) {
    body += (body.empty() ? "" : "&") + platform::PercentEncode(k, "*-._", true) + "=" +
            platform::PercentEncode(v, "*-._", true);
  }
  int fd = Connect(port);
  ASSERT_GE(fd, 0);
  int idle = Connect(port);
  ASSERT_GE(idle, 0);
  SendAll(fd,
          "POST /Apps/order.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2));
  // The pause gives the server time to read the head and the first half. Otherwise the stop could
  // find no order under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stop must return without waiting for the open order, because the other half of the body is
  // sent from this same thread further down.
  server->Stop();
  // The idle connection is closed and no new one is taken, while the order goes on.
  EXPECT_EQ(ReceiveAll(idle), "");
  ::close(idle);
  for (int i = 0; i < 100 && server->OpenConnections() > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // What remains is the connection with the unfinished order.
  EXPECT_EQ(server->OpenConnections(), 1u);
  SendAll(fd, body.substr(body.size() / 2));
  std::string answer = ReceiveAll(fd);
  ::close(fd);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  // The server's thread ends by itself once the last connection is done. Joining it also makes
  // sure that nothing is still being written when the storage is read.
  thread.join();
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "OK " + std::to_string(orders[0].id));
  // The request did not ask for a close. The server announces it because it is stopping.
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  ExpectStoredItems(orders[0]);
  int late = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The listening socket is gone by now, so the connection is refused rather than left waiting.
  EXPECT_NE(::connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(late);
}

class RateLimitedOrders : public Orders {
 protected:
  void Configure(ServerOptions& options) override { options.settings.ordersPerMinute = 2; }
};

TEST_F(RateLimitedOrders, AnAccountBeyondItsOrdersPerMinuteIsAskedToWait) {
  // The second account has the same company and password, so the user name is what sets it apart
  // for the limit.
  AddAccount("Acme", "buyer", "pw", false);
  for (int i = 0; i < 2; ++i) {
    auto res = PostForm(OrderFields("shop@acme.test", "me@home.test"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  auto refused = PostForm(OrderFields("shop@acme.test", "me@home.test"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  int wait = std::stoi(refused->get_header_value("Retry-After"));
  EXPECT_GE(wait, 1);
  // The limit covers a minute, and rounding up to whole seconds may add one.
  EXPECT_LE(wait, 61);
  // Another account of the company orders as before.
  auto fields = OrderFields("shop@acme.test", "me@home.test");
  fields[5].second = "buyer";
  auto other = PostForm(fields);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  // Two orders of the first account and one of the second. The refused order was not stored.
  EXPECT_EQ(server->GetStorage().Orders().size(), 3u);
}

// An "&" stays as it is when it begins a complete entity, a name or a number closed by ";". Text
// that is already escaped thus passes unchanged, while "&amp" without the ";" becomes "&amp;amp".
TEST(MailWriter, HtmlIsEscapedOnce) {
  struct Case {
    const char* text;
    const char* html;
  } cases[] = {
      {"Housing & <cover>", "Housing &amp; &lt;cover&gt;"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      // Already escaped: kept as it is.
      {"a &amp; b &lt;c&gt; &#60; &#x3C; &eacute;", "a &amp; b &lt;c&gt; &#60; &#x3C; &eacute;"},
      // An "&" that begins no entity.
      {"&amp", "&amp;amp"},
      {"&#;", "&amp;#;"},
      {"& ;", "&amp; ;"},
      {"&#x;", "&amp;#x;"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailWriter::EscapeHtmlOnce(c.text), c.html) << c.text;
  }
}

// One plain address is accepted, without display name, angle brackets, quotes or a list. Refusing
// spaces and line breaks matters because the address is written into a header line, where a line
// break would start another header.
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
  // An encoded word may have at most 75 characters, so this long subject needs several. The space
  // after the line break marks the next line as a continuation of the same header.
  EXPECT_NE(head.find("?=\r\n =?UTF-8?B?"), std::string::npos) << head;
  EXPECT_TRUE(std::all_of(head.begin(), head.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  std::string decoded;
  // The marker "=?UTF-8?B?" is 10 characters long, hence the offset. The closing "?=" cannot be
  // met too early, since base64 has no "?". Each word is decoded by itself, so each must be
  // complete base64.
  for (size_t pos = 0; (pos = head.find("=?UTF-8?B?", pos)) != std::string::npos;) {
    size_t end = head.find("?=", pos + 10);
    decoded += DecodeBase64(head.substr(pos + 10, end - pos - 10));
    pos = end;
  }
  EXPECT_EQ(decoded, mail.subject);
  // No recipient was set, and the header is left out instead of being written empty.
  EXPECT_EQ(head.find("To:"), std::string::npos);
}

// Orders a process stored but never mailed (it ended in between) get their mails when a
// server starts; an order younger than pendingMailSeconds is left to the process taking it.
TEST(PendingMails, AreWrittenAtTheStartForOrdersOldEnough) {
  sparescope::testing::TempDir dir;
  const fs::path root = dir.Path() / "root";
  {
    // The inner block closes the session and the storage before the server opens the same
    // database.
    auto storage = Storage::Open(root / "catalogue.db");
    ASSERT_TRUE(storage);
    StoredOrder order;
    order.modelName = "Gear pump";
    order.company = "Acme";
    order.user = "clerk";
    order.to = "shop@acme.test";
    order.items = {{"HX-100", "Housing", "2", "0"}};
    ASSERT_EQ(storage->AddOrder(order), 1);
    ASSERT_EQ(storage->AddOrder(order), 2);
    auto session = storage->Database().Session();
    // The first order is made old enough to be picked up. The second keeps its fresh time and
    // stands for one that another process is still working on.
    ASSERT_TRUE(session->Run("UPDATE orders SET created = '2000-01-01 00:00:00' WHERE id = 1"));
  }
  ServerOptions options;
  options.dataRoot = root;
  options.settings.mailFrom = "orders@shop.test";
  // Creating the server is enough to write the waiting mails. It does not have to be run or take a
  // request.
  auto server = CatalogueServer::Create(options);
  ASSERT_TRUE(server);
  auto orders = server->GetStorage().Orders();
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].mailFile, "outbox/order-1.eml");
  const std::string text = MailPart(ReadText(root / "outbox/order-1.eml"), "text/plain");
  // rfind with position 0 tests whether the text begins with these lines.
  EXPECT_EQ(text.rfind("Order 1\r\nCompany: Acme\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("0\t2\tHX-100\tHousing"), std::string::npos) << text;
  // The empty name marks the order as not yet mailed, so it is still open for a later start.
  EXPECT_EQ(orders[1].mailFile, "");
  EXPECT_FALSE(fs::exists(root / "outbox/order-2.eml"));
}

}  // namespace
}  // namespace sparescope::server::testing
