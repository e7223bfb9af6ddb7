/*
 * Cuts one leading UTF-8 character by narrowing the caller's view, so nothing is copied.
 */
#include "viewer/XmlText.h"

namespace sparescope::viewer {

std::string_view DropFirstCharacter(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return text.substr(3);
  }
  if (text.empty()) {
    return text;
  }
  std::size_t n = 1;
  // For bytes C3 BC 41, BC continues and 41 stops, leaving n at 2.
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
    ++n;
  }
  return text.substr(n);
}

}  // namespace sparescope::viewer
