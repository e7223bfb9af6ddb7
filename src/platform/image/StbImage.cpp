#include "platform/image/StbImage.h"

#include <libdeflate.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// The largest single allocation stb may make while it decodes; set from the header before
// each decode so that data expanding past what the header announces (a deflate bomb in a PNG,
// say) fails as "out of memory" instead of taking it.
thread_local std::size_t allocationLimit = 0;

// Zeroed, as stb's JPEG decoder reads the Huffman tables of its state even where the file
// never defined them.
void* LimitedMalloc(std::size_t size) {
  return size <= allocationLimit ? std::calloc(1, size) : nullptr;
}

void* LimitedRealloc(void* memory, std::size_t size) {
  return size <= allocationLimit ? std::realloc(memory, size) : nullptr;
}

// stb's own deflate takes most of the 70 ms stb needs for a 1280x720 screenshot; libdeflate at
// its fastest level packs tighter in a fraction of that. The buffer is stb's to free.
unsigned char* CompressZlib(unsigned char* data, int size, int* outSize, int /*quality*/) {
  *outSize = 0;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  if (compressor == nullptr || size < 0) {
    libdeflate_free_compressor(compressor);
    return nullptr;
  }
  const std::size_t bound =
      libdeflate_zlib_compress_bound(compressor, static_cast<std::size_t>(size));
  auto* out = static_cast<unsigned char*>(bound <= INT_MAX ? std::malloc(bound) : nullptr);
  const std::size_t written =
      out != nullptr
          ? libdeflate_zlib_compress(compressor, data, static_cast<std::size_t>(size), out, bound)
          : 0;
  libdeflate_free_compressor(compressor);
  if (written == 0) {
    std::free(out);
    return nullptr;
  }
  *outSize = static_cast<int>(written);
  return out;
}

}  // namespace

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MALLOC(size) LimitedMalloc(size)
#define STBI_REALLOC(memory, size) LimitedRealloc(memory, size)
#define STBI_FREE(memory) std::free(memory)
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS CompressZlib
#include <stb/stb_image_write.h>

namespace sparescope::platform::stb {

namespace {

struct AllocationLimit {
  explicit AllocationLimit(std::size_t bytes) { allocationLimit = bytes; }
  ~AllocationLimit() { allocationLimit = 0; }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// Every row filtered by its left neighbour ("Sub"): as small as stb's per-row choice of
// filter on screenshots, which would take longer than the deflate itself. Set once, before
// any thread can encode.
constexpr int PNG_FILTER_SUB = 1;
[[maybe_unused]] const bool pngFilterSet = (stbi_write_force_png_filter = PNG_FILTER_SUB, true);

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool ReadHeader(StbFormat format, std::span<const std::uint8_t> bytes, std::size_t allocationLimit,
                StbHeader& header) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    stbi__err("too large", "");
    return false;
  }
  // The format's own header reader, not stbi_info_from_memory(): that one tries every format
  // and reports only "unknown image type" when all of them fail.
  AllocationLimit limit(allocationLimit);
  stbi__context context;
  stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size()));
  return format == StbFormat::Png
             ? stbi__png_info(&context, &header.width, &header.height, &header.channels) != 0
             : stbi__jpeg_info(&context, &header.width, &header.height, &header.channels) != 0;
}

bool DecodeRgba(std::span<const std::uint8_t> bytes, std::size_t allocationLimit, StbHeader& header,
                std::vector<std::uint8_t>& rgba) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    stbi__err("too large", "");
    return false;
  }
  std::unique_ptr<stbi_uc, StbFree> decoded;
  {
    AllocationLimit limit(allocationLimit);
    decoded.reset(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &header.width,
                                        &header.height, &header.channels, 4));
  }
  if (!decoded) {
    return false;
  }
  const std::size_t pixels =
      static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
  rgba.assign(decoded.get(), decoded.get() + pixels * 4);
  return true;
}

std::string FailureReason() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr ? reason : "unknown failure";
}

std::vector<std::uint8_t> EncodePng(int width, int height, int channels,
                                    std::span<const std::uint8_t> pixels) {
  std::vector<std::uint8_t> png;
  if (!stbi_write_png_to_func(&AppendBytes, &png, width, height, channels, pixels.data(),
                              width * channels)) {
    png.clear();
  }
  return png;
}

}  // namespace sparescope::platform::stb
