/*
 * Works byte by byte; the unsigned cast keeps UTF-8 bytes from counting as negative and so as
 * control characters. A line feed becomes "\x0a".
 */
#include "server/LogText.h"

namespace sparescope::server {

std::string LogValue(std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += HEX[u >> 4];
      out += HEX[u & 15];
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sparescope::server
