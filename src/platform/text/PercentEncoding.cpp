/*
 * Converts between raw bytes and their percent-encoded form, one byte at a time and without regard
 * to character encoding. PercentEncode() wraps AppendPercentEncoded(); PercentDecode() reads
 * digits through HexDigitValue() and copies whatever is not a complete escape.
 */
#include "platform/text/PercentEncoding.h"

namespace sparescope::platform {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

void AppendPercentEncoded(std::string& out, std::string_view text, std::string_view keptPunctuation,
                          bool spaceAsPlus) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Unsigned, because a negative char would make c >> 4 a negative index into HEX.
    const auto c = static_cast<unsigned char>(ch);
    const bool alphanumeric =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // A zero byte is escaped even if keptPunctuation contains one. A space listed there stays a
    // space, as this test comes before spaceAsPlus.
    if (alphanumeric || (c != 0 && keptPunctuation.find(ch) != std::string_view::npos)) {
      out.push_back(ch);
    } else if (spaceAsPlus && c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High half first: byte 0xC3 gives "%C3".
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
}

std::string PercentEncode(std::string_view text, std::string_view keptPunctuation,
                          bool spaceAsPlus) {
  std::string out;
  out.reserve(text.size());
  AppendPercentEncoded(out, text, keptPunctuation, spaceAsPlus);
  return out;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text; in "a%4" the "%" is copied as it is.
    if (c == '%' && i + 2 < text.size()) {
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Together with the loop's own step this passes the whole escape, so its result is not
        // decoded again: "%2541" gives "%41", and "%2B" stays "+" even with plusIsSpace.
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

}  // namespace sparescope::platform
