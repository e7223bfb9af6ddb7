#pragma once
// The key of the shared material for a mesh colour.

#include <glm/vec4.hpp>

#include <string>

namespace sparescope::formats {

// "O" + RRGGBB for an opaque colour (alpha 1 or more), "T" + RRGGBBAA for alpha below 1;
// upper-case hexadecimal, each channel times 255, rounded and clamped to 0..255. A NaN
// channel counts as 0 (so a NaN alpha gives a transparent key ending in "00").
std::string MaterialKey(const glm::vec4& colour);

}  // namespace sparescope::formats
