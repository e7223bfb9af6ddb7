#pragma once
// The shopping cart's items, keyed by order number in the order of adding, with the highlighted
// row. The viewer's cart panel shows them in a table; an order sends them (Order.h).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::cart {

// One cart row; every field is text as the structure description gave it.
struct CartItem {
  std::string displayName;
  std::string number;  // the order number, the item's key
  std::string description;
  std::string volume;  // dimension text
  std::string weight;
  std::string count = "1";  // the amount as typed
};

// An amount as the cart accepts it: a 32-bit whole number, an optional sign and blanks around.
std::optional<int> ParseCount(const std::string& text);

struct RowColor {
  float r, g, b, a;
  bool operator==(const RowColor&) const = default;
};
// Green for the highlighted row, else grey for even indices (from 0) and white for odd ones.
RowColor RowColorFor(std::size_t index, bool highlighted);

class CartItems {
 public:
  // Adds one of the part: a number already in the cart raises that row's amount by one (an
  // amount that does not parse starts again at 1), else a new row with amount 1. The row
  // becomes the highlighted one. True when a new row was made.
  bool Add(CartItem item);
  // Stores a typed amount when it parses (the text as typed); false, keeping the count, when
  // it does not or the number is unknown.
  bool SetCount(const std::string& number, const std::string& text);
  // Removes the row; the first remaining row becomes the highlighted one. False if unknown.
  bool Remove(const std::string& number);
  void Clear();

  const std::vector<CartItem>& Items() const { return items; }
  bool Empty() const { return items.empty(); }
  std::size_t Size() const { return items.size(); }
  // Index of the row with that number, or -1.
  int IndexOf(const std::string& number) const;
  const CartItem* Find(const std::string& number) const;
  // The sum of the amounts that parse (for the cart button's tooltip).
  long long TotalCount() const;

  const std::optional<std::string>& Selected() const { return selected; }
  // Highlights the row of number (none if it is not in the cart).
  void Select(const std::string& number);
  int SelectedIndex() const { return selected ? IndexOf(*selected) : -1; }

 private:
  std::vector<CartItem> items;
  std::optional<std::string> selected;
};

}  // namespace sparescope::cart
