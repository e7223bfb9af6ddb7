#pragma once
// One entry of the list of window resolutions offered in the options, with its display text
// ("1920x1080 (16:9)").

#include <string>

namespace sparescope::screen {

class QvlResolution {
 public:
  QvlResolution(int width, int height);

  int width = 0;
  int height = 0;
  // width "x" height, followed by " (" w:h ")" in lowest terms when they share a divisor > 1.
  std::string text;

  // The greatest common divisor, never negative; Ggt(0, b) is |b|.
  static int Ggt(int a, int b);
  // Same width and height; a null obj is not equal.
  bool Equals(const QvlResolution* obj) const { return obj && Equals(*obj); }
  bool Equals(const QvlResolution& other) const {
    return width == other.width && height == other.height;
  }
  bool operator==(const QvlResolution& other) const { return Equals(other); }
};

}  // namespace sparescope::screen
