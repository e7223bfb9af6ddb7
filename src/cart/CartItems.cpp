/*
 * Keeps the cart rows in a vector and finds them by a linear search on the order number, which
 * stays unique because Add merges repeats. Amounts are stored as text and go through ParseCount
 * whenever a number is needed, so typed text and arithmetic share one rule. The highlight is held
 * as a number, not an index, and so survives rows shifting.
 */
#include "cart/CartItems.h"

#include "platform/log/Log.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <utility>

namespace sparescope::cart {

std::optional<int> ParseCount(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
    ++begin;
  }
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  // from_chars takes a minus but no plus, so the plus is skipped by hand: " +12 " gives 12.
  // Without the next check "+-5" would pass as -5.
  if (begin < end && text[begin] == '+') {
    ++begin;
    if (begin < end && text[begin] == '-') {
      return std::nullopt;
    }
  }
  if (begin == end) {
    return std::nullopt;
  }
  int value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  const auto [at, error] = std::from_chars(first, last, value);
  // Requiring the parse to reach the end rejects "12a" and "1 2"; a value beyond int, such as
  // 2147483648, comes back as an error.
  if (error != std::errc() || at != last) {
    return std::nullopt;
  }
  return value;
}

RowColor RowColorFor(std::size_t index, bool highlighted) {
  if (highlighted) {
    return {0.0f, 1.0f, 0.0f, 1.0f};
  }
  return index % 2 == 0 ? RowColor{0.5f, 0.5f, 0.5f, 1.0f} : RowColor{1.0f, 1.0f, 1.0f, 1.0f};
}

bool CartItems::Add(CartItem item) {
  // Copied first, because item is moved from when a new row is made.
  selected = item.number;
  for (CartItem& existing : items) {
    if (existing.number == item.number) {
      const std::optional<int> count = ParseCount(existing.count);
      // The INT_MAX test keeps the addition from overflowing. "4" becomes "5", while "abc" becomes
      // "1".
      existing.count = std::to_string(count && *count < INT_MAX ? *count + 1 : 1);
      return false;
    }
  }
  item.count = std::to_string(1);
  items.push_back(std::move(item));
  return true;
}

bool CartItems::SetCount(const std::string& number, const std::string& text) {
  const int index = IndexOf(number);
  if (index < 0) {
    std::string message = "Row not found (";
    message += number;
    message += ')';
    platform::Log::Warning(message);
    return false;
  }
  if (!ParseCount(text)) {
    return false;
  }
  items[static_cast<std::size_t>(index)].count = text;
  return true;
}

bool CartItems::Remove(const std::string& number) {
  const int index = IndexOf(number);
  if (index < 0) {
    return false;
  }
  items.erase(items.begin() + index);
  // The highlight moves to the first row even when a different row was the highlighted one.
  selected.reset();
  if (!items.empty()) {
    selected = items.front().number;
  }
  return true;
}

void CartItems::Clear() {
  items.clear();
  selected.reset();
}

int CartItems::IndexOf(const std::string& number) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].number == number) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const CartItem* CartItems::Find(const std::string& number) const {
  const int index = IndexOf(number);
  // Points into the vector, so adding, removing or clearing rows can invalidate it.
  return index < 0 ? nullptr : &items[static_cast<std::size_t>(index)];
}

long long CartItems::TotalCount() const {
  // Summed in 64 bits, as two rows near INT_MAX already exceed an int. Negative amounts parse too
  // and lower the sum.
  long long total = 0;
  for (const CartItem& item : items) {
    total += ParseCount(item.count).value_or(0);
  }
  return total;
}

void CartItems::Select(const std::string& number) {
  if (IndexOf(number) >= 0) {
    selected = number;
  } else {
    selected.reset();
  }
}

}  // namespace sparescope::cart
