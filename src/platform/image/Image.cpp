#include "platform/image/Image.h"

#include "platform/fs/Fs.h"
#include "platform/image/StbImage.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

namespace sparescope::platform {

namespace {

// Enough for stb's decoder state and Huffman tables; reading a header needs no more.
constexpr std::size_t HEADER_ALLOCATION_LIMIT = std::size_t{1} << 20;
// Room beside the pixel buffers for row filters, block padding and decoder state.
constexpr std::size_t DECODE_ALLOCATION_SLACK = std::size_t{4} << 20;

enum class Format { Png, Jpeg };

std::optional<Format> Sniff(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= sizeof PNG_SIGNATURE &&
      std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), bytes.begin())) {
    return Format::Png;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
    return Format::Jpeg;
  }
  return std::nullopt;
}

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// stb stops at a PNG's IEND chunk but takes running out of data in the middle of a JPEG as
// the end of the picture, so a cut-off download would show half a picture. Both files are
// walked to their end first (a JPEG's Huffman tables are checked on the way); the text says
// what is wrong, empty when the walk reached the end.
std::string PngStructureProblem(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7fffffff;
  std::size_t pos = 8;
  for (;;) {
    if (bytes.size() - pos < 12) {
      return "it ends before its IEND chunk";
    }
    const std::uint32_t length = ReadBigEndian32(&bytes[pos]);
    if (length > MAX_CHUNK_LENGTH) {
      return "a chunk length of " + std::to_string(length) + " bytes is above " +
             std::to_string(MAX_CHUNK_LENGTH);
    }
    if (length > bytes.size() - pos - 12) {
      return "it ends inside a chunk of " + std::to_string(length) + " bytes at offset " +
             std::to_string(pos);
    }
    if (std::equal(&bytes[pos + 4], &bytes[pos + 8], "IEND")) {
      return {};
    }
    pos += 12 + length;
  }
}

// The Huffman tables of one DHT segment (its bytes after the length). stb's table builder
// writes one entry per code into arrays of 256 without checking the count, so more codes
// than that must never reach it.
std::string HuffmanTableProblem(std::span<const std::uint8_t> segment, std::size_t offset) {
  constexpr std::size_t MAX_CODES = 256;
  std::size_t pos = 0;
  while (pos < segment.size()) {
    if (segment.size() - pos < 17) {
      return "the Huffman table at offset " + std::to_string(offset + pos) +
             " ends inside its code counts";
    }
    std::size_t codes = 0;
    for (std::size_t i = 1; i <= 16; ++i) {
      codes += segment[pos + i];
    }
    if (codes > MAX_CODES) {
      return "the Huffman table at offset " + std::to_string(offset + pos) + " has " +
             std::to_string(codes) + " codes, more than " + std::to_string(MAX_CODES);
    }
    if (codes > segment.size() - pos - 17) {
      return "the Huffman table at offset " + std::to_string(offset + pos) +
             " ends inside its values";
    }
    pos += 17 + codes;
  }
  return {};
}

std::string JpegStructureProblem(std::span<const std::uint8_t> bytes) {
  const std::string truncated = "it ends before its end-of-image marker";
  std::size_t pos = 2;
  for (;;) {
    // Fill bytes (0xff runs) may stand before a marker; anything else between segments is
    // skipped up to the next 0xff, as decoders do.
    while (pos < bytes.size() && bytes[pos] != 0xff) {
      ++pos;
    }
    while (pos < bytes.size() && bytes[pos] == 0xff) {
      ++pos;
    }
    if (pos >= bytes.size()) {
      return truncated;
    }
    const std::uint8_t marker = bytes[pos++];
    if (marker == 0xd9) {
      return {};
    }
    const bool standalone = marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7);
    if (standalone) {
      continue;
    }
    if (bytes.size() - pos < 2) {
      return truncated;
    }
    const std::size_t length = static_cast<std::size_t>(bytes[pos]) << 8 | bytes[pos + 1];
    if (length < 2) {
      return "a segment length of " + std::to_string(length) + " bytes at offset " +
             std::to_string(pos) + " is below 2";
    }
    if (length > bytes.size() - pos) {
      return truncated;
    }
    if (marker == 0xc4) {
      const std::string problem = HuffmanTableProblem(bytes.subspan(pos + 2, length - 2), pos + 2);
      if (!problem.empty()) {
        return problem;
      }
    }
    pos += length;
    if (marker == 0xda) {
      // Entropy-coded data: 0xff is stuffed as 0xff 0x00 and restart markers sit inside it;
      // any other marker ends it.
      for (;;) {
        if (bytes.size() - pos < 2) {
          return truncated;
        }
        const std::uint8_t next = bytes[pos + 1];
        if (bytes[pos] == 0xff && next != 0x00 && !(next >= 0xd0 && next <= 0xd7)) {
          break;
        }
        pos += bytes[pos] == 0xff ? 2 : 1;
      }
    }
  }
}

std::string Size(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

bool WithinLimits(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
         width * height <= MAX_IMAGE_PIXELS;
}

const std::string& LimitsText() {
  static const std::string text = "at most " + std::to_string(MAX_IMAGE_SIDE) +
                                  " pixels a side and " + std::to_string(MAX_IMAGE_PIXELS) +
                                  " pixels";
  return text;
}

std::optional<RgbaImage> Decode(std::span<const std::uint8_t> bytes, const std::string& subject) {
  const std::string byteCount = std::to_string(bytes.size()) + " bytes";
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    Log::Error(subject + ": " + byteCount + " are more than an image may hold");
    return std::nullopt;
  }
  const std::optional<Format> format = Sniff(bytes);
  if (!format) {
    Log::Error(subject + ": not a PNG or JPEG image (" + byteCount + ")");
    return std::nullopt;
  }
  const std::string damaged =
      subject + ": damaged " + (*format == Format::Png ? "PNG" : "JPEG") + " image (" + byteCount;
  const std::string structureProblem =
      *format == Format::Png ? PngStructureProblem(bytes) : JpegStructureProblem(bytes);
  if (!structureProblem.empty()) {
    Log::Error(damaged + "): " + structureProblem);
    return std::nullopt;
  }

  stb::StbHeader header;
  if (!stb::ReadHeader(*format == Format::Png ? stb::StbFormat::Png : stb::StbFormat::Jpeg, bytes,
                       HEADER_ALLOCATION_LIMIT, header)) {
    Log::Error(damaged + "): " + stb::FailureReason());
    return std::nullopt;
  }
  const int width = header.width;
  const int height = header.height;
  if (!WithinLimits(width, height)) {
    Log::Error(subject + ": " + (*format == Format::Png ? "PNG" : "JPEG") + " image of " +
               Size(width, height) + " is too large (" + LimitsText() + ")");
    return std::nullopt;
  }

  // The largest buffers are 16-bit RGBA rows of a PNG and the IDAT data gathered from the file.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  stb::StbHeader decoded;
  RgbaImage image;
  if (!stb::DecodeRgba(
          bytes,
          pixels * 8 + static_cast<std::size_t>(height) + bytes.size() + DECODE_ALLOCATION_SLACK,
          decoded, image.pixels)) {
    const std::string reason = stb::FailureReason();
    Log::Error(damaged + "): " +
               (reason == "outofmem" ? "its data expands beyond " + Size(width, height) : reason));
    return std::nullopt;
  }
  if (decoded.width != width || decoded.height != height) {
    Log::Error(damaged + "): its header says " + Size(width, height) + ", its data " +
               Size(decoded.width, decoded.height));
    return std::nullopt;
  }
  image.width = width;
  image.height = height;
  image.fileChannels = decoded.channels;
  return image;
}

std::vector<std::uint8_t> Encode(int width, int height, int channels,
                                 std::span<const std::uint8_t> pixels, const std::string& subject) {
  if (channels < 1 || channels > 4) {
    Log::Error(subject + ": cannot encode pixels of " + std::to_string(channels) +
               " channels as PNG (1 to 4)");
    return {};
  }
  if (!WithinLimits(width, height)) {
    Log::Error(subject + ": cannot encode " + Size(width, height) + " as PNG (" + LimitsText() +
               ")");
    return {};
  }
  const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                               static_cast<std::size_t>(channels);
  if (pixels.size() != expected) {
    Log::Error(subject + ": " + std::to_string(pixels.size()) + " bytes do not hold " +
               Size(width, height) + " of " + std::to_string(channels) + " channels (" +
               std::to_string(expected) + " bytes)");
    return {};
  }
  std::vector<std::uint8_t> png = stb::EncodePng(width, height, channels, pixels);
  if (png.empty()) {
    Log::Error(subject + ": PNG encoding of " + Size(width, height) + " failed");
    return {};
  }
  return png;
}

std::string FileSubject(const std::filesystem::path& file) {
  return "Image " + file.string();
}

}  // namespace

std::optional<RgbaImage> DecodeImage(std::span<const std::uint8_t> bytes) {
  return Decode(bytes, "Image");
}

std::optional<RgbaImage> ReadImage(const std::filesystem::path& file) {
  const std::optional<std::vector<std::uint8_t>> bytes = Fs::ReadFile(file);
  if (!bytes) {
    Log::Error(FileSubject(file) + ": cannot be read");
    return std::nullopt;
  }
  return Decode(*bytes, FileSubject(file));
}

std::vector<std::uint8_t> EncodePng(int width, int height, int channels,
                                    std::span<const std::uint8_t> pixels) {
  return Encode(width, height, channels, pixels, "Image");
}

bool WritePng(const std::filesystem::path& file, int width, int height, int channels,
              std::span<const std::uint8_t> pixels) {
  const std::vector<std::uint8_t> png = Encode(width, height, channels, pixels, FileSubject(file));
  if (png.empty()) {
    return false;
  }
  if (!Fs::WriteFile(file, png)) {
    Log::Error(FileSubject(file) + ": cannot be written");
    return false;
  }
  return true;
}

}  // namespace sparescope::platform
