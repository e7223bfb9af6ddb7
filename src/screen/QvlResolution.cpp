#include "screen/QvlResolution.h"

#include <cstdint>

namespace sparescope::screen {

QvlResolution::QvlResolution(int width, int height) : width(width), height(height) {
  text = std::to_string(width) + "x" + std::to_string(height);
  const int g = Ggt(width, height);
  if (g > 1) {
    text += " (" + std::to_string(width / g) + ":" + std::to_string(height / g) + ")";
  }
}

int QvlResolution::Ggt(int a, int b) {
  // In 64 bits, so the remainders and the sign change of the smallest int cannot overflow.
  std::int64_t x = a;
  std::int64_t y = b;
  while (y != 0) {
    const std::int64_t remainder = x % y;
    x = y;
    y = remainder;
  }
  return static_cast<int>(x < 0 ? -x : x);
}

}  // namespace sparescope::screen
