// Measures screenshots for the replay tests' shell scripts, which compare the figures:
//   screenshot_pixels region FILE X0 Y0 X1 Y1   prints "covered N green G box W H" for the
//       rectangle [X0, X1) x [Y0, Y1) (pixels, origin top left): N pixels differ from the
//       colour at its top right corner (the background there) by more than TOLERANCE in a
//       channel, G of them are the selection's green, and W x H is the box around the N.
//   screenshot_pixels diff A B X0 Y0 X1 Y1      prints "changed N": the pixels of the rectangle
//       that differ between the two images by more than TOLERANCE in a channel.
// Exit status 2, with a message, when a file cannot be read or the rectangle is not inside it.

#include "platform/image/Image.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using sparescope::platform::RgbaImage;

constexpr int TOLERANCE = 30;

struct Rect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

std::optional<int> Integer(std::string_view text) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<Rect> ReadRect(char** args, const RgbaImage& image) {
  const auto x0 = Integer(args[0]);
  const auto y0 = Integer(args[1]);
  const auto x1 = Integer(args[2]);
  const auto y1 = Integer(args[3]);
  if (!x0 || !y0 || !x1 || !y1 || *x0 < 0 || *y0 < 0 || *x1 > image.width || *y1 > image.height ||
      *x0 >= *x1 || *y0 >= *y1) {
    return std::nullopt;
  }
  return Rect{*x0, *y0, *x1, *y1};
}

const std::uint8_t* Pixel(const RgbaImage& image, int x, int y) {
  return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

bool Differs(const std::uint8_t* a, const std::uint8_t* b) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c])) > TOLERANCE) {
      return true;
    }
  }
  return false;
}

// The tint of a selected part: green at least 1.8 times red and blue, and then some (the
// demo pump's own dark green motor, about (30, 73, 62), has far more blue).
bool SelectionGreen(const std::uint8_t* p) {
  const int r = p[0];
  const int g = p[1];
  const int b = p[2];
  return g >= 40 && 5 * g > 9 * r + 75 && 5 * g > 9 * b + 75;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "screenshot_pixels: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "region" && argc == 7) {
    const auto image = sparescope::platform::ReadImage(argv[2]);
    if (!image) {
      return Fail(std::string(argv[2]) + " cannot be read");
    }
    const auto rect = ReadRect(argv + 3, *image);
    if (!rect) {
      return Fail("the rectangle is not inside the image");
    }
    const std::uint8_t* background = Pixel(*image, rect->x1 - 1, rect->y0);
    long covered = 0;
    long green = 0;
    int minX = rect->x1;
    int minY = rect->y1;
    int maxX = rect->x0 - 1;
    int maxY = rect->y0 - 1;
    for (int y = rect->y0; y < rect->y1; ++y) {
      for (int x = rect->x0; x < rect->x1; ++x) {
        const std::uint8_t* p = Pixel(*image, x, y);
        if (!Differs(p, background)) {
          continue;
        }
        ++covered;
        green += SelectionGreen(p) ? 1 : 0;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
    }
    std::printf("covered %ld green %ld box %d %d\n", covered, green, std::max(0, maxX - minX + 1),
                std::max(0, maxY - minY + 1));
    return 0;
  }
  if (command == "diff" && argc == 8) {
    const auto a = sparescope::platform::ReadImage(argv[2]);
    const auto b = sparescope::platform::ReadImage(argv[3]);
    if (!a || !b) {
      return Fail(std::string(a ? argv[3] : argv[2]) + " cannot be read");
    }
    if (a->width != b->width || a->height != b->height) {
      return Fail("the images differ in size");
    }
    const auto rect = ReadRect(argv + 4, *a);
    if (!rect) {
      return Fail("the rectangle is not inside the images");
    }
    long changed = 0;
    for (int y = rect->y0; y < rect->y1; ++y) {
      for (int x = rect->x0; x < rect->x1; ++x) {
        changed += Differs(Pixel(*a, x, y), Pixel(*b, x, y)) ? 1 : 0;
      }
    }
    std::printf("changed %ld\n", changed);
    return 0;
  }
  return Fail("usage: screenshot_pixels region FILE X0 Y0 X1 Y1 | diff A B X0 Y0 X1 Y1");
}
