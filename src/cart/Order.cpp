/*
 * Turns cart rows and order data into a form post and reads the reply, using free functions that
 * keep no state. OrderForm embeds the table from ItemsToMail as the message and repeats the rows
 * as separate fields. OrderUrl gives the address to post to, and ReadOrderAnswer reduces the reply
 * to either an order number or a reason.
 */
#include "cart/Order.h"

#include <cctype>

namespace sparescope::cart {

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b"
  // becomes "a&lt;b".
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ItemsToMail(const std::vector<CartItem>& items) {
  std::string html = "<html><body><table><tr>";
  for (const char* caption : {"Count", "Part#", "Description"}) {
    html += "<th align=\"left\">";
    html += caption;
    html += "</th>";
  }
  html += "</tr>";
  for (const CartItem& item : items) {
    html += "<tr><td>" + EscapeHtml(item.count) + "</td><td>" + EscapeHtml(item.number) +
            "</td><td>" + EscapeHtml(item.description) + "</td></tr>";
  }
  html += "</table></body></html>";
  return html;
}

std::array<std::string, 5> ItemToArray(const CartItem& item) {
  return {item.count, item.number, item.description, item.volume, item.weight};
}

std::string OrderUrl(const OrderData& order) {
  // The server address is expected without a trailing slash, since one is added here.
  return order.server + "/Apps/" + (order.orderScript.empty() ? "order.php" : order.orderScript);
}

platform::FormFields OrderForm(const OrderData& order, const std::vector<CartItem>& items) {
  platform::FormFields form = {
      {"action", "send_order"},
      {"caller", "Apps3D"},
      {"requiresMailAddresses", order.requiresMailAddresses ? "yes" : ""},
      {"modelName", order.modelName},
      {"company", order.company},
      {"user", order.user},
      {"subject", "Order from " + order.senderMail},
      {"message", ItemsToMail(items)},
      {"to", order.orderMail == "[sender]" ? order.senderMail : order.orderMail},
      {"cc", order.senderMail},
      {"password", order.password},
  };
  // The field names repeat for each item, so the i-th value of one name belongs with the i-th
  // value of the others. The values are raw text here; escaping applies to the HTML message.
  for (std::size_t i = 0; i < items.size(); ++i) {
    form.push_back({"number[]", items[i].number});
    form.push_back({"description[]", items[i].description});
    form.push_back({"quantity[]", items[i].count});
    form.push_back({"position[]", std::to_string(i)});
  }
  return form;
}

bool IsMailAddress(const std::string& text) {
  if (text.empty() || text.size() > 254) {
    return false;
  }
  const std::size_t at = text.find('@');
  // Rejects an empty local part, a missing "@" and a second one.
  if (at == 0 || at == std::string::npos || text.find('@', at + 1) != std::string::npos) {
    return false;
  }
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with a
    // blank; as unsigned they pass.
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"') {
      return false;
    }
  }
  const std::string domain = text.substr(at + 1);
  const std::size_t dot = domain.rfind('.');
  // For the domain "b.c" the last dot is at 1 and 2 < 3, so it passes; "b." fails because nothing
  // follows the dot. The test on front() is needed for ".b.c", whose last dot alone looks fine.
  return dot != std::string::npos && dot > 0 && dot + 1 < domain.size() &&
         domain.find("..") == std::string::npos && domain.front() != '.';
}

OrderAnswer ReadOrderAnswer(bool failed, std::string_view text, const std::string& error) {
  std::string body(text);
  // Trailing line ends go first, so "OK 1234\r\n" yields the order number "1234". A bare "OK "
  // shrinks to "OK" and counts as a failure.
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back()))) {
    body.pop_back();
  }
  OrderAnswer answer;
  if (!failed && body.rfind("OK ", 0) == 0 && body.size() > 3) {
    answer.stored = true;
    answer.orderNumber = body.substr(3);
    return answer;
  }
  // A short body wins over the transfer error, even if the transfer failed. One above 200 bytes,
  // such as a whole error page, is passed over for the error text or the fixed phrase.
  if (!body.empty() && body.size() <= 200) {
    answer.reason = body;
  } else if (!error.empty()) {
    answer.reason = error;
  } else {
    answer.reason = "unexpected answer";
  }
  return answer;
}

}  // namespace sparescope::cart
