// Feeds arbitrary bytes to the PNG and JPEG decoder. A decoded image must lie within the size
// limits and hold exactly width * height RGBA pixels; a small one must come back unchanged
// through the PNG encoder. Anything else stops the run.

#include "FuzzCheck.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace sparescope::platform;

// Re-encoding costs time in proportion to the pixels, so only small images take the round trip.
constexpr std::int64_t MAX_ROUND_TRIP_PIXELS = 1 << 16;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();

  // An exact-size copy, so a read past the end is caught.
  const std::vector<std::uint8_t> input(data, data + size);
  const auto image = DecodeImage(input);
  if (!image) {
    return 0;
  }
  Check(image->width >= 1 && image->width <= MAX_IMAGE_SIDE);
  Check(image->height >= 1 && image->height <= MAX_IMAGE_SIDE);
  const std::int64_t pixels = std::int64_t{image->width} * image->height;
  Check(pixels <= MAX_IMAGE_PIXELS);
  Check(image->fileChannels >= 1 && image->fileChannels <= 4);
  Check(image->pixels.size() == static_cast<size_t>(pixels) * 4);
  if (pixels <= MAX_ROUND_TRIP_PIXELS) {
    const std::vector<std::uint8_t> png = EncodePng(image->width, image->height, 4, image->pixels);
    Check(!png.empty());
    const auto again = DecodeImage(png);
    Check(again && again->width == image->width && again->height == image->height &&
          again->pixels == image->pixels);
  }
  return 0;
}
