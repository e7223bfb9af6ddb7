#pragma once
// PNG and JPEG images in memory and in files. Decoding is safe for untrusted input: only PNG
// and JPEG are read, the size in the header is checked against MAX_IMAGE_SIDE and
// MAX_IMAGE_PIXELS before any pixel memory is allocated, and data that would expand beyond
// what the header announces is refused; damaged or truncated data gives std::nullopt and one
// log line, never a crash.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace sparescope::platform {

// The largest width or height decoded.
inline constexpr int MAX_IMAGE_SIDE = 16384;
// The largest width * height decoded (256 MiB of RGBA pixels).
inline constexpr std::int64_t MAX_IMAGE_PIXELS = std::int64_t{1} << 26;

struct RgbaImage {
  int width = 0;
  int height = 0;
  // The channels stored in the file: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
  int fileChannels = 0;
  // width * height * 4 bytes, RGBA with 8 bits per channel, top row first.
  std::vector<std::uint8_t> pixels;
};

// The pixels of a PNG or JPEG image (16-bit PNG channels are reduced to 8 bits). std::nullopt
// and a log line when the data is neither, is damaged or truncated, or the image is too large.
std::optional<RgbaImage> DecodeImage(std::span<const std::uint8_t> bytes);
// DecodeImage of a file's bytes; std::nullopt and a log line naming the file when it cannot be
// read or decoded.
std::optional<RgbaImage> ReadImage(const std::filesystem::path& file);

// A PNG file's bytes for width * height pixels of channels bytes each (1 grey, 2 grey and
// alpha, 3 RGB, 4 RGBA), top row first, rows packed. Empty, with a log line, when the sizes are
// out of range or do not match the pixels.
std::vector<std::uint8_t> EncodePng(int width, int height, int channels,
                                    std::span<const std::uint8_t> pixels);
// EncodePng written to a file (folders are created; a failed write leaves no partial file).
// False with a log line naming the file on failure.
bool WritePng(const std::filesystem::path& file, int width, int height, int channels,
              std::span<const std::uint8_t> pixels);

}  // namespace sparescope::platform
