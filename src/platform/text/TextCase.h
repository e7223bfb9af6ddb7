#pragma once
// Case folding of UTF-8 text for searches that ignore letter case.

#include <string>
#include <string_view>

namespace sparescope::platform {

// The text in lower case, the capital letters of the Latin (with Latin-1 and Latin
// Extended-A), Greek and Cyrillic alphabets included ("Ölfilter" gives "ölfilter"). Every other
// character, and every byte that is no well-formed UTF-8 sequence, is kept as it is.
std::string LowerText(std::string_view text);

}  // namespace sparescope::platform
