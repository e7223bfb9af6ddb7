#pragma once
// Values from requests as they go into log lines: a line feed or other control character in
// a user name or path must not start a line of its own or hide the rest of it.

#include <string>
#include <string_view>

namespace sparescope::server {

// The text with every control byte (below 0x20, and 0x7f) written as "\xNN" and every
// backslash doubled, so the logged text can be read back unambiguously. Other bytes (UTF-8
// included) stay as they are.
std::string LogValue(std::string_view text);

}  // namespace sparescope::server
