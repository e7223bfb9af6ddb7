/*
 * Checks the pure functions behind an order, with no network: building the form and its address,
 * writing the mail body, checking mail addresses and reading the server's answer. Data and Items
 * supply the same order to the tests, which change single fields of it where a case needs that.
 * The order of the form fields is part of what is checked, since later checks address fields by
 * position.
 */
#include "cart/Order.h"

#include <gtest/gtest.h>

namespace sparescope::cart {
namespace {

// No script name is set, so OrderUrl falls back to order.php. The password holds an ampersand and
// a space to show that the form carries it as it is.
OrderData Data() {
  OrderData order;
  order.server = "http://127.0.0.1:9";
  order.company = "Demo";
  order.user = "demo";
  order.password = "p&ss word";
  order.modelName = "Gear pump";
  order.orderMail = "orders@example.com";
  order.requiresMailAddresses = true;
  order.senderMail = "buyer@example.org";
  return order;
}

std::vector<CartItem> Items() {
  return {{"Screw", "A-1", "Screw <M4> & nut", "4 x 10mm", "2g", "2"},
          {"Nut", "B-2", "Nut", "", "", "2"},
          {"Washer", "C-3", "Washer \"flat\"", "", "", "2"}};
}

// Eleven fixed fields come first, then four for each item, so three items give 23 in all.
// Positions count from 0. The item fields hold the raw text; escaping belongs to the mail body
// inside "message".
TEST(OrderTest, TheFormCarriesEveryFieldInOrderThenTheItemsAsArrays) {
  const platform::FormFields form = OrderForm(Data(), Items());
  const std::string mail = ItemsToMail(Items());
  const platform::FormFields expected = {
      {"action", "send_order"},
      {"caller", "Apps3D"},
      {"requiresMailAddresses", "yes"},
      {"modelName", "Gear pump"},
      {"company", "Demo"},
      {"user", "demo"},
      {"subject", "Order from buyer@example.org"},
      {"message", mail},
      {"to", "orders@example.com"},
      {"cc", "buyer@example.org"},
      {"password", "p&ss word"},
      {"number[]", "A-1"},
      {"description[]", "Screw <M4> & nut"},
      {"quantity[]", "2"},
      {"position[]", "0"},
      {"number[]", "B-2"},
      {"description[]", "Nut"},
      {"quantity[]", "2"},
      {"position[]", "1"},
      {"number[]", "C-3"},
      {"description[]", "Washer \"flat\""},
      {"quantity[]", "2"},
      {"position[]", "2"},
  };
  EXPECT_EQ(form, expected);
  EXPECT_EQ(OrderUrl(Data()), "http://127.0.0.1:9/Apps/order.php");
  OrderData script = Data();
  script.orderScript = "shop.php";
  EXPECT_EQ(OrderUrl(script), "http://127.0.0.1:9/Apps/shop.php");
}

// "[sender]" as the order address is replaced by the sender's own address, so "to" and "cc" are
// equal. Fields without a value stay in the form as empty strings, which keeps the positions
// fixed: index 8 is "to" and 9 is "cc".
TEST(OrderTest, TheSenderMarkerAndAMissingAddressFillToCcAndSubject) {
  OrderData order = Data();
  order.orderMail = "[sender]";
  platform::FormFields form = OrderForm(order, {});
  EXPECT_EQ(form[8], (platform::FormField{"to", "buyer@example.org"}));
  EXPECT_EQ(form[9], (platform::FormField{"cc", "buyer@example.org"}));
  EXPECT_EQ(form.size(), 11u);

  order.senderMail.clear();
  order.orderMail = "orders@example.com";
  order.requiresMailAddresses = false;
  form = OrderForm(order, {});
  EXPECT_EQ(form[2].second, "");
  EXPECT_EQ(form[6].second, "Order from ");
  EXPECT_EQ(form[9].second, "");
}

TEST(OrderTest, TheMailBodyIsOneLineWithEveryValueEscaped) {
  EXPECT_EQ(ItemsToMail(Items()),
            "<html><body><table><tr><th align=\"left\">Count</th><th align=\"left\">Part#</th>"
            "<th align=\"left\">Description</th></tr>"
            "<tr><td>2</td><td>A-1</td><td>Screw &lt;M4&gt; &amp; nut</td></tr>"
            "<tr><td>2</td><td>B-2</td><td>Nut</td></tr>"
            "<tr><td>2</td><td>C-3</td><td>Washer &quot;flat&quot;</td></tr>"
            "</table></body></html>");
  // An entity typed into a description is shown as typed, not decoded.
  EXPECT_EQ(EscapeHtml("&amp; <b>"), "&amp;amp; &lt;b&gt;");
  // The count moves to the front and the item's name is left out. The values are not escaped here.
  const auto fields = ItemToArray(Items()[0]);
  EXPECT_EQ(fields, (std::array<std::string, 5>{"2", "A-1", "Screw <M4> & nut", "4 x 10mm", "2g"}));
}

TEST(OrderTest, MailAddressesAreCheckedForTheirForm) {
  for (const char* good : {"a@b.co", "first.last+tag@mail.example.com", "x@sub-domain.de"}) {
    EXPECT_TRUE(IsMailAddress(good)) << good;
  }
  for (const char* bad :
       {"", "plain", "@example.com", "a@", "a@b", "a@@b.com", "a@b.c@d.com", "a b@c.com",
        "a@b..com", "a@.b.com", "a@b.com.", "a@b.com\r\nBcc: x@y.z", "a,b@c.com", "<a@b.com>"}) {
    EXPECT_FALSE(IsMailAddress(bad)) << bad;
  }
  // The text has 256 characters and is otherwise well formed, so it is refused for its length
  // alone.
  EXPECT_FALSE(IsMailAddress(std::string(250, 'a') + "@b.com"));
}

// The arguments are whether the transfer failed, the body and the transfer's error text. The body
// is preferred as the reason, and the error text is used when the body is empty. "OK" without a
// number is not a stored order, nor is "OK 3" when the transfer failed.
TEST(OrderTest, OnlyAnOkWithANumberAndNoTransferErrorIsAStoredOrder) {
  OrderAnswer answer = ReadOrderAnswer(false, "OK 17\r\n", "");
  EXPECT_TRUE(answer.stored);
  EXPECT_EQ(answer.orderNumber, "17");
  EXPECT_TRUE(answer.reason.empty());

  answer = ReadOrderAnswer(true, "Too many orders; try again later", "HTTP 429");
  EXPECT_FALSE(answer.stored);
  EXPECT_EQ(answer.reason, "Too many orders; try again later");
  answer = ReadOrderAnswer(true, "", "Connection refused");
  EXPECT_FALSE(answer.stored);
  EXPECT_EQ(answer.reason, "Connection refused");
  // A page that is no answer of the script (a proxy's, a wrong address's) is a failure too.
  answer = ReadOrderAnswer(false, "<html>It works</html>", "");
  EXPECT_FALSE(answer.stored);
  EXPECT_FALSE(ReadOrderAnswer(false, "OK", "").stored);
  EXPECT_FALSE(ReadOrderAnswer(true, "OK 3", "HTTP 500").stored);
}

}  // namespace
}  // namespace sparescope::cart
