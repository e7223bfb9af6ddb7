/*
 * Tests the image code from both ends: pixels encoded to PNG must come back exactly, and damaged
 * or oversized files must be refused with a log line that tells why. Helpers build the inputs,
 * from repeatable noise to PNG files assembled chunk by chunk, so that single fields can be made
 * wrong. The fixture captures the log, and tests that compare the whole log clear it between
 * cases.
 */
#include "platform/image/Image.h"

#include "platform/fs/Fs.h"
#include "platform/log/Log.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Deterministic pixel values that compress only somewhat.
Bytes Noise(std::size_t size, std::uint32_t seed) {
  // The generator relies on unsigned arithmetic wrapping at 32 bits. It takes the top byte because
  // the low bits of such a sequence repeat after a few steps. Seed 7 gives 1025555898 first, and
  // its top byte is 61.
  Bytes data(size);
  std::uint32_t x = seed;
  for (auto& b : data) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return data;
}

// The pixels as RGBA, the way a decoder hands back grey, grey-alpha and RGB data.
Bytes ToRgba(const Bytes& pixels, int channels) {
  Bytes rgba;
  // The pixel data must be a whole number of pixels, or the last step would read past its end.
  // Missing alpha becomes 255, and grey is repeated: the grey-alpha pair 90, 128 turns into 90,
  // 90, 90, 128.
  for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(channels)) {
    const std::uint8_t* p = &pixels[i];
    switch (channels) {
      case 1:
        rgba.insert(rgba.end(), {p[0], p[0], p[0], 255});
        break;
      case 2:
        rgba.insert(rgba.end(), {p[0], p[0], p[0], p[1]});
        break;
      case 3:
        rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
        break;
      default:
        rgba.insert(rgba.end(), {p[0], p[1], p[2], p[3]});
        break;
    }
  }
  return rgba;
}

// PNG stores numbers with the highest byte first, and each cast keeps the low 8 bits: 300 becomes
// 0, 0, 1, 44.
void PutBigEndian32(Bytes& out, std::uint32_t value) {
  out.insert(out.end(),
             {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
              static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// Appends one PNG chunk: length, four-letter type, data, checksum. The length counts the data
// alone, while the checksum covers type and data. The start of the type is kept as an index
// because the inserts may move the vector's memory.
void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBigEndian32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uLong crc = crc32(0, &png[typeAt], static_cast<uInt>(png.size() - typeAt));
  PutBigEndian32(png, static_cast<std::uint32_t>(crc));
}

// A PNG written chunk by chunk: the header's fields as given and scanlines (each with its
// filter byte) deflated into one IDAT chunk.
Bytes CraftPng(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
               std::uint8_t colourType, const Bytes& scanlines, const Bytes& palette = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  // The three zeros are the compression method, the filter method and no interlacing. Together
  // with the two sizes they complete the 13 bytes of the header.
  header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  if (!palette.empty()) {
    PutChunk(png, "PLTE", palette);
  }
  // The size goes in as the room available, enough for the worst case, and comes back as the
  // length written. The buffer must be cut to that length or the chunk would end in unused bytes.
  uLongf size = compressBound(static_cast<uLong>(scanlines.size()));
  Bytes deflated(size);
  EXPECT_EQ(
      compress2(deflated.data(), &size, scanlines.data(), static_cast<uLong>(scanlines.size()), 9),
      Z_OK);
  deflated.resize(size);
  PutChunk(png, "IDAT", deflated);
  PutChunk(png, "IEND", {});
  return png;
}

// The callback of stb's writer, which delivers the file in pieces; each is appended to the vector
// passed as context.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

Bytes WriteJpeg(int width, int height, int channels, const Bytes& pixels) {
  Bytes jpeg;
  // The last argument is the JPEG quality out of 100. The result is zero on failure.
  EXPECT_NE(stbi_write_jpg_to_func(&AppendBytes, &jpeg, width, height, channels, pixels.data(), 90),
            0);
  return jpeg;
}

// A 24 x 16 RGB picture: red on the left half, blue on the right.
Bytes TwoColourJpeg() {
  Bytes rgb;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      rgb.insert(rgb.end(), x < 12 ? std::initializer_list<std::uint8_t>{220, 30, 30}
                                   : std::initializer_list<std::uint8_t>{20, 40, 200});
    }
  }
  return WriteJpeg(24, 16, 3, rgb);
}

// Keeps expected complaints off stderr and collects them for the checks. GoogleTest builds a new
// fixture for each test, so no lines carry over from one test to the next.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetStderr(false); }
  void TearDown() override { Log::SetStderr(true); }
  LogCapture log;
};

TEST_F(ImageTest, PngRoundTripKeepsEveryChannelLayout) {
  struct Case {
    int width, height, channels;
  } cases[] = {{7, 5, 4}, {7, 5, 3}, {3, 9, 2}, {1, 1, 1}, {300, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels");
    const Bytes pixels = Noise(static_cast<std::size_t>(c.width * c.height * c.channels), 7);
    const Bytes png = EncodePng(c.width, c.height, c.channels, pixels);
    ASSERT_FALSE(png.empty());
    const auto image = DecodeImage(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->fileChannels, c.channels);
    EXPECT_EQ(image->pixels, ToRgba(pixels, c.channels));
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ImageTest, ScreenshotSizedPngIsCompressedAndExact) {
  // Flat panels, a shaded gradient and a little noise, as on a screenshot of the viewer.
  constexpr int WIDTH = 1280;
  constexpr int HEIGHT = 720;
  Bytes rgb(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
  const Bytes noise = Noise(rgb.size(), 3);
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * WIDTH + x) * 3;
      const bool panel = x < 320 || y < 32;
      // The shade peaks at (1279 + 719) * 255 / 2000 = 254, so it fits a byte. Half of it plus at
      // most 3 of noise stays at 130 or below, so the green channel cannot wrap.
      const auto shade = static_cast<std::uint8_t>((x + y) * 255 / (WIDTH + HEIGHT));
      rgb[at] = panel ? 248 : shade;
      rgb[at + 1] = panel ? 250 : static_cast<std::uint8_t>(shade / 2 + (noise[at] & 3));
      rgb[at + 2] = panel ? 252 : 200;
    }
  }
  const Bytes png = EncodePng(WIDTH, HEIGHT, 3, rgb);
  ASSERT_FALSE(png.empty());
  // The raw pixels take 2764800 bytes, so the file must stay below 691200. Stored data would be
  // larger than the raw pixels.
  EXPECT_LT(png.size(), rgb.size() / 4) << "the pixels were stored, not deflated";
  const auto image = DecodeImage(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, WIDTH);
  EXPECT_EQ(image->height, HEIGHT);
  EXPECT_EQ(image->pixels, ToRgba(rgb, 3));
}

TEST_F(ImageTest, WritePngAndReadImageGoThroughFiles) {
  testing::TempDir dir;
  // The folder "made" does not exist yet, so writing has to create it.
  const auto file = dir.Path() / "made" / "here.png";
  const Bytes rgb = Noise(4 * 6 * 3, 3);
  ASSERT_TRUE(WritePng(file, 4, 6, 3, rgb));
  // Comparing with a second encoding also requires that equal pixels give equal bytes.
  EXPECT_EQ(Fs::ReadFile(file), EncodePng(4, 6, 3, rgb));
  const auto image = ReadImage(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->fileChannels, 3);
  EXPECT_EQ(image->pixels, ToRgba(rgb, 3));

  EXPECT_FALSE(ReadImage(dir.Path() / "missing.png"));
  EXPECT_TRUE(log.Has("Image " + (dir.Path() / "missing.png").string() + ": cannot be read"));
  ASSERT_TRUE(Fs::WriteFile(dir.Path() / "text.png", Bytes{'h', 'i'}));
  EXPECT_FALSE(ReadImage(dir.Path() / "text.png"));
  EXPECT_TRUE(log.Has("Image " + (dir.Path() / "text.png").string() +
                      ": not a PNG or JPEG image (2 bytes)"));
}

TEST_F(ImageTest, WritePngThatCannotWriteLeavesNothing) {
  testing::TempDir dir;
  ASSERT_TRUE(Fs::WriteFile(dir.Path() / "plain", Bytes{1}));
  // A plain file stands where the folder should be, so the path cannot be created, whatever rights
  // the test runs with.
  const auto underFile = dir.Path() / "plain" / "shot.png";
  // The 16 bytes fit 2 x 2 pixels of 4 channels, which leaves the write itself as the one thing
  // that can fail.
  EXPECT_FALSE(WritePng(underFile, 2, 2, 4, Bytes(16, 9)));
  EXPECT_TRUE(log.Has("Image " + underFile.string() + ": cannot be written"));
  EXPECT_FALSE(std::filesystem::exists(underFile));

  // Pixels that do not match the size are not written either, and the line names the file.
  const auto shortFile = dir.Path() / "short.png";
  EXPECT_FALSE(WritePng(shortFile, 4, 4, 4, Bytes(10)));
  EXPECT_TRUE(log.Has("Image " + shortFile.string() +
                      ": 10 bytes do not hold 4 x 4 pixels of 4 channels (64 bytes)"));
  EXPECT_FALSE(std::filesystem::exists(shortFile));
}

// Each limit is broken by itself where possible. A picture of 16384 x 4097 keeps both sides within
// bounds but has 67125248 pixels, one row above the limit of 67108864. Its byte count of 0 is
// wrong too, so the expected line shows that the size is judged first. The last case has one byte
// too many: the count must match exactly.
TEST_F(ImageTest, EncodePngRefusesBadSizes) {
  struct Case {
    int width, height, channels;
    std::size_t bytes;
    std::string line;
  } cases[] = {
      {2, 2, 0, 0, "Image: cannot encode pixels of 0 channels as PNG (1 to 4)"},
      {2, 2, 5, 20, "Image: cannot encode pixels of 5 channels as PNG (1 to 4)"},
      {0, 4, 4, 0,
       "Image: cannot encode 0 x 4 pixels as PNG (at most 16384 pixels a side and 67108864 "
       "pixels)"},
      {-3, 4, 4, 0,
       "Image: cannot encode -3 x 4 pixels as PNG (at most 16384 pixels a side and 67108864 "
       "pixels)"},
      {16385, 1, 1, 16385,
       "Image: cannot encode 16385 x 1 pixels as PNG (at most 16384 pixels a side and 67108864 "
       "pixels)"},
      {16384, 4097, 1, 0,
       "Image: cannot encode 16384 x 4097 pixels as PNG (at most 16384 pixels a side and "
       "67108864 pixels)"},
      {3, 3, 3, 28, "Image: 28 bytes do not hold 3 x 3 pixels of 3 channels (27 bytes)"},
  };
  for (const Case& c : cases) {
    log.Clear();
    // The parentheses make a vector of that many zero bytes; braces would ask for a single
    // element. An empty result is the sign of failure.
    EXPECT_TRUE(EncodePng(c.width, c.height, c.channels, Bytes(c.bytes)).empty()) << c.line;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(ImageTest, JpegFromStbWriterDecodes) {
  const auto image = DecodeImage(TwoColourJpeg());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 24);
  EXPECT_EQ(image->height, 16);
  EXPECT_EQ(image->fileChannels, 3);
  ASSERT_EQ(image->pixels.size(), 24u * 16u * 4u);
  // Lossy, so the colours are near; the inner columns of each half stay clear of the edge.
  auto near = [&](int x, int y, std::initializer_list<int> rgb) {
    // Four bytes per pixel, 24 pixels per row. The list must hold three values, since they are
    // read by index.
    const std::uint8_t* p = &image->pixels[static_cast<std::size_t>((y * 24 + x) * 4)];
    const int* want = rgb.begin();
    return std::abs(p[0] - want[0]) < 24 && std::abs(p[1] - want[1]) < 24 &&
           std::abs(p[2] - want[2]) < 24 && p[3] == 255;
  };
  EXPECT_TRUE(near(3, 8, {220, 30, 30}));
  EXPECT_TRUE(near(20, 3, {20, 40, 200}));

  // stb's writer stores grey input as colour.
  const auto grey = DecodeImage(WriteJpeg(8, 8, 1, Bytes(64, 90)));
  ASSERT_TRUE(grey);
  for (int channel = 0; channel < 3; ++channel) {
    // Pixel 27 of the 8 x 8 picture is row 3, column 3.
    EXPECT_NEAR(grey->pixels[4 * 27 + channel], 90, 3);
  }
  EXPECT_EQ(grey->pixels[4 * 27 + 3], 255);
}

TEST_F(ImageTest, CraftedPngsOfOtherDepthsAndPalettesDecode) {
  // 2 x 1 pixels of 16-bit RGBA: the high byte of each channel is kept.
  const Bytes deep = {0,    0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff,
                      0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x80, 0x00};
  // The leading 0 of the row is its filter byte, followed by 8 channel values of two bytes each,
  // so 0x1234 must come out as 0x12. Colour type 6 is RGBA.
  const auto wide = DecodeImage(CraftPng(2, 1, 16, 6, deep));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->fileChannels, 4);
  EXPECT_EQ(wide->pixels, (Bytes{0x12, 0x56, 0x9a, 0xff, 0x01, 0x02, 0x03, 0x80}));

  // 3 x 1 pixels of a two-colour palette, one byte per index.
  const auto indexed = DecodeImage(CraftPng(3, 1, 8, 3, {0, 1, 0, 1}, {10, 20, 30, 200, 100, 50}));
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->pixels, (Bytes{200, 100, 50, 255, 10, 20, 30, 255, 200, 100, 50, 255}));
  EXPECT_TRUE(log.Lines().empty());
}

// Each input breaks one rule of its format and must give exactly one line naming that rule. The
// offsets and byte counts in these lines come from the layouts built here, so a changed byte list
// needs its line changed as well.
TEST_F(ImageTest, GarbageIsRefusedWithItsReason) {
  const Bytes png = EncodePng(2, 2, 4, Bytes(16, 1));
  Bytes badFilter = CraftPng(1, 1, 8, 0, {9, 0});  // filter type 9 does not exist
  // The signature takes 8 bytes and the chunk length 4, so index 12 is the first letter of the
  // chunk type.
  Bytes noHeader = png;
  noHeader[12] = 'X';  // the first chunk is no longer IHDR
  // The header's length of 13 becomes 0x8000000d, which is the 2147483661 in the expected line.
  Bytes hugeChunk = png;
  hugeChunk[8] = 0x80;  // a chunk length above 2^31 - 1
  // A DHT segment whose table counts 17 codes of each of the 16 lengths; one whose table
  // counts 3 codes but holds 1.
  Bytes tooManyCodes = {0xff, 0xd8, 0xff, 0xc4, 0x01, 0x23, 0x00};
  tooManyCodes.insert(tooManyCodes.end(), 16, 17);
  tooManyCodes.insert(tooManyCodes.end(), 272, 1);
  tooManyCodes.insert(tooManyCodes.end(), {0xff, 0xd9});
  // The segment length of 20 leaves room for a single value after the 16 counts, while the first
  // count asks for 3. The decoder must stop at the segment's end instead of reading the marker as
  // values.
  Bytes shortTable = {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x14, 0x00, 3};
  shortTable.insert(shortTable.end(), 15, 0);
  shortTable.insert(shortTable.end(), {1, 0xff, 0xd9});
  struct Case {
    std::string name;
    Bytes bytes;
    std::string line;
  } cases[] = {
      {"too many Huffman codes", tooManyCodes,
       "Image: damaged JPEG image (297 bytes): the Huffman table at offset 6 has 272 codes, "
       "more than 256"},
      {"Huffman values cut short", shortTable,
       "Image: damaged JPEG image (26 bytes): the Huffman table at offset 6 ends inside its "
       "values"},
      {"empty", {}, "Image: not a PNG or JPEG image (0 bytes)"},
      {"gif",
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
       "Image: not a PNG or JPEG image (10 bytes)"},
      {"png signature alone", Bytes(png.begin(), png.begin() + 8),
       "Image: damaged PNG image (8 bytes): it ends before its IEND chunk"},
      {"jpeg start alone",
       {0xff, 0xd8, 0xff},
       "Image: damaged JPEG image (3 bytes): it ends before its end-of-image marker"},
      {"jpeg without frame",
       {0xff, 0xd8, 0xff, 0xd9},
       "Image: damaged JPEG image (4 bytes): unknown marker"},
      {"jpeg zero segment length",
       {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01, 0xff, 0xd9},
       "Image: damaged JPEG image (8 bytes): a segment length of 1 bytes at offset 4 is below 2"},
      {"huge chunk", hugeChunk,
       "Image: damaged PNG image (" + std::to_string(png.size()) +
           " bytes): a chunk length of 2147483661 bytes is above 2147483647"},
      {"first chunk not IHDR", noHeader,
       "Image: damaged PNG image (" + std::to_string(png.size()) + " bytes): first not IHDR"},
      {"bad filter", badFilter,
       "Image: damaged PNG image (" + std::to_string(badFilter.size()) + " bytes): invalid filter"},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_FALSE(DecodeImage(c.bytes)) << c.name;
    // Comparing the whole list also catches a second line or a missing one.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line}) << c.name;
  }
}

TEST_F(ImageTest, EveryTruncationIsRefused) {
  const Bytes files[] = {EncodePng(9, 7, 4, Noise(9 * 7 * 4, 11)), TwoColourJpeg()};
  for (const Bytes& file : files) {
    // The complete file must decode, or the refusals below would prove nothing about truncation.
    ASSERT_TRUE(DecodeImage(file));
    // The loop runs from the empty file up to one missing its last byte, so even a cut inside the
    // closing chunk or marker is refused.
    for (std::size_t length = 0; length < file.size(); ++length) {
      // A fresh copy of exactly this length, so AddressSanitizer sees any read past its end.
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(DecodeImage(cut)) << length << " of " << file.size() << " bytes";
    }
  }
}

TEST_F(ImageTest, OverLargeHeadersAreRefusedBeforeDecoding) {
  const Bytes png = EncodePng(1, 1, 3, Bytes{1, 2, 3});
  // Overwrites the header's size in place: width at bytes 16 to 19, height at 20 to 23, highest
  // byte first. For 20000 the bytes are 0, 0, 0x4e, 0x20. The pixel data and the checksum stay
  // those of the 1 x 1 picture, yet the expected lines name the size, so it has to be checked
  // first.
  auto withSize = [&](std::uint32_t width, std::uint32_t height) {
    Bytes bytes = png;
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
      bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return bytes;
  };
  const std::string limits = " is too large (at most 16384 pixels a side and 67108864 pixels)";
  struct Case {
    Bytes bytes;
    std::string line;
  } cases[] = {
      {withSize(20000, 1), "Image: PNG image of 20000 x 1 pixels" + limits},
      {withSize(1, 16385), "Image: PNG image of 1 x 16385 pixels" + limits},
      {withSize(16384, 4097), "Image: PNG image of 16384 x 4097 pixels" + limits},
  };
  Bytes jpeg = TwoColourJpeg();
  // The baseline frame header: marker, length, precision, then height and width.
  std::size_t frame = 2;
  // Starts after the two-byte start marker and stops at the first 0xff 0xc0. The loop has no other
  // end, so the picture must be a baseline JPEG.
  while (!(jpeg[frame] == 0xff && jpeg[frame + 1] == 0xc0)) {
    ++frame;
  }
  // The marker and the length take two bytes each and the precision one, which puts the height at
  // offset 5; 0x4e20 is 20000. The width after it stays 24.
  jpeg[frame + 5] = 0x4e;  // 20000 rows
  jpeg[frame + 6] = 0x20;
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_FALSE(DecodeImage(c.bytes)) << c.line;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
  log.Clear();
  EXPECT_FALSE(DecodeImage(jpeg));
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Image: JPEG image of 24 x 20000 pixels" + limits});
  // Within the limits the same file decodes (the header above was the only fault).
  EXPECT_TRUE(DecodeImage(withSize(1, 1)));
}

TEST_F(ImageTest, DataExpandingFarBeyondTheHeaderIsRefused) {
  // One grey pixel whose image data inflates to 32 MiB: the decoder must not take the memory.
  Bytes scanlines(32u << 20, 0);
  const Bytes bomb = CraftPng(1, 1, 8, 0, scanlines);
  // Long runs of zeros deflate by roughly 1000 to 1. This confirms that the input is small, so a
  // limit on the file size could not catch it.
  EXPECT_LT(bomb.size(), 64u * 1024u);
  // The header promises one row of two bytes, a filter byte and a pixel, and that is what the
  // inflated data has to be measured against.
  EXPECT_FALSE(DecodeImage(bomb));
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Image: damaged PNG image (" + std::to_string(bomb.size()) +
                                     " bytes): its data expands beyond 1 x 1 pixels"});
  // A little extra data past the last row is tolerated, as other decoders do.
  log.Clear();
  // The row is complete after 0 and 7; the three bytes behind it are the extra ones, and they must
  // not cause a log line either.
  EXPECT_TRUE(DecodeImage(CraftPng(1, 1, 8, 0, Bytes{0, 7, 0, 0, 0})));
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace sparescope::platform
