#pragma once
// Percent-encoding of bytes (URLs, query strings, form bodies), shared by every module that
// builds or reads them.

#include <string>
#include <string_view>

namespace sparescope::platform {

// The value of a hexadecimal digit, or -1 for any other character.
int HexDigitValue(char c);

// Every byte that is neither an ASCII letter or digit nor one of keptPunctuation becomes
// "%XX" (upper-case hex); with spaceAsPlus a space becomes "+" instead.
std::string PercentEncode(std::string_view text, std::string_view keptPunctuation,
                          bool spaceAsPlus);
void AppendPercentEncoded(std::string& out, std::string_view text, std::string_view keptPunctuation,
                          bool spaceAsPlus);

// "%XX" becomes the byte XX; a "%" not followed by two hex digits stays as it is. With
// plusIsSpace a "+" becomes a space.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

}  // namespace sparescope::platform
