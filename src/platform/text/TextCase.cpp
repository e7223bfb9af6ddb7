/*
 * Lowers UTF-8 text in one pass. LowerText() decodes each sequence to a code point, maps it with
 * LowerCodePoint() and writes a changed one back through AppendUtf8(). Bytes that do not decode
 * are copied singly, and the output may differ in length from the input.
 */
#include "platform/text/TextCase.h"

namespace sparescope::platform {

namespace {

// The small letter of an upper-case letter of the Latin, Greek and Cyrillic alphabets; any
// other code point unchanged.
char32_t LowerCodePoint(char32_t c) {
  // These blocks keep small letters 0x20 above the capitals: U+0410 gives U+0430. The gaps are
  // 0xD7, the multiplication sign, and 0x3A2, which is unassigned.
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    return c + 0x20;
  }
  if (c >= 0x400 && c <= 0x40F) {
    return c + 0x50;
  }
  // This and 0x178 must come before the pair rule, which would turn them into 0x131 and 0x179,
  // both wrong letters.
  if (c == 0x130) {
    return U'i';
  }
  if (c == 0x178) {
    return 0xFF;
  }
  // Latin Extended-A pairs: capital on the even code point, except in the two runs where the
  // capital comes on the odd one.
  const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c >= 0x100 && c <= 0x17F && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Capitals move up by one, small letters stay: 0x100 is even outside the odd runs and gives
    // 0x101, 0x101 stays, and 0x139 in an odd run gives 0x13A.
    return (c % 2 == 1) == oddCapitals ? c + 1 : c;
  }
  switch (c) {
    case 0x386:
      return 0x3AC;
    case 0x388:
    case 0x389:
    case 0x38A:
      // The accented Greek capitals have no common offset: 0x388 gives 0x3AD here, while 0x38E
      // needs 0x3F to reach 0x3CD.
      return c + 0x25;
    case 0x38C:
      return 0x3CC;
    case 0x38E:
    case 0x38F:
      return c + 0x3F;
    case 0x1E9E:
      return 0xDF;
    default:
      return c;
  }
}

// The lead byte holds the top bits and each further byte six more: 0xF6 becomes C3 B6.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string LowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    // A length of 0 also takes the last branch; that value is never used, since valid is then
    // false.
    char32_t c = length == 1   ? lead
                 : length == 2 ? (lead & 0x1F)
                 : length == 3 ? (lead & 0x0F)
                               : (lead & 0x07);
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Moves on by one byte only, so the bytes after a broken lead are read afresh: C3 followed by
    // "A" gives C3 and "a".
    if (!valid) {
      out += text[i];
      ++i;
      continue;
    }
    const char32_t lower = LowerCodePoint(c);
    if (lower == c) {
      out.append(text.substr(i, length));
    } else {
      AppendUtf8(out, lower);
    }
    i += length;
  }
  return out;
}

}  // namespace sparescope::platform
