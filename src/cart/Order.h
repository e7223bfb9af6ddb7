#pragma once
// An order of the cart's items: the form posted to the catalogue entry's order script and the
// HTML mail body it carries, the check of a typed mail address, and the script's answer read.

#include "cart/CartItems.h"

#include "platform/http/HttpClient.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::cart {

// What the order needs of the open model's catalogue entry and login.
struct OrderData {
  std::string server;  // the catalogue server's base address
  std::string company;
  std::string user;
  std::string password;     // the login's; the server authenticates every order
  std::string modelName;    // the catalogue entry's description
  std::string orderScript;  // the order script's file name; empty: "order.php"
  std::string orderMail;    // recipient, or "[sender]" for the user's own address
  bool requiresMailAddresses = false;
  std::string senderMail;  // the user's address as last entered
};

// Text with &, <, >, " and ' written as entities.
std::string EscapeHtml(const std::string& text);
// One line of HTML: a table of count, part number and description per item, escaped.
std::string ItemsToMail(const std::vector<CartItem>& items);
// count, number, description, volume, weight.
std::array<std::string, 5> ItemToArray(const CartItem& item);
// server + "/Apps/" + the order script.
std::string OrderUrl(const OrderData& order);
// The form, every field in order: the order's head, the password, then number[],
// description[], quantity[] and position[] for each item.
platform::FormFields OrderForm(const OrderData& order, const std::vector<CartItem>& items);
// Whether text has the form of a mail address: one "@" with a local part before it and a
// domain with a dot after it, no blanks or control characters, no more than 254 bytes.
bool IsMailAddress(const std::string& text);

// The order script's answer: stored (with the server's order number) or why not.
struct OrderAnswer {
  bool stored = false;
  std::string orderNumber;
  std::string reason;  // empty when stored
};
// Reads an answer: "OK <number>" with no transfer error is a stored order; anything else a
// failure whose reason is the server's text, else the transfer's error.
OrderAnswer ReadOrderAnswer(bool failed, std::string_view text, const std::string& error);

}  // namespace sparescope::cart
