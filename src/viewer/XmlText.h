#pragma once
// Text handling shared by the description readers.

#include <cstddef>
#include <string_view>

namespace sparescope::viewer {

// Descriptions above this size are refused before parsing, so a hostile file cannot make the
// in-memory document grow without bound.
inline constexpr std::size_t MAX_DESCRIPTION_BYTES = std::size_t{128} * 1024 * 1024;

// The text without its first character: the three bytes of a UTF-8 byte-order mark when it
// starts with one, otherwise one UTF-8 sequence (a lead byte and its continuation bytes).
std::string_view DropFirstCharacter(std::string_view text);

}  // namespace sparescope::viewer
