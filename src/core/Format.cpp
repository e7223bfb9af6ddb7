/*
 * Expands a template in a single left-to-right pass, so braces inside an inserted argument are not
 * expanded again.
 */
#include "core/Format.h"

namespace sparescope::core {

std::string FormatWith(std::string_view text, const std::vector<std::string>& arguments) {
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      result += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      std::size_t end = i + 1;
      std::size_t index = 0;
      bool tooLarge = false;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        index = index * 10 + static_cast<std::size_t>(text[end] - '0');
        // Once set, the flag stays set, so a long run of digits whose index wraps around cannot
        // end up naming an argument. With two arguments, "{12}" reaches 12 > 2 and is copied as it
        // stands.
        tooLarge = tooLarge || index > arguments.size();
        ++end;
      }
      if (end > i + 1 && end < text.size() && text[end] == '}' && !tooLarge &&
          index < arguments.size()) {
        result += arguments[index];
        i = end + 1;
        continue;
      }
    }
    result += c;
    ++i;
  }
  return result;
}

}  // namespace sparescope::core
