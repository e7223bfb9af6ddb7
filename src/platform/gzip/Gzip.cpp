#include "platform/gzip/Gzip.h"

#include "BuildConfig.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace sparescope::platform {

namespace {

// Deflate cannot expand data by more than about 1032:1, so a stream of n bytes never
// decompresses to more than this; it caps the first allocation whatever the trailer claims.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;
// A member is at least a 10-byte header, an empty deflate block and an 8-byte trailer.
constexpr size_t MIN_MEMBER_BYTES = 18;

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* Decompressor() {
  // One per thread: allocating it costs more than decompressing a small stream.
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) {
    throw GzipError("cannot allocate a gzip decompressor");
  }
  return decompressor.get();
}

[[noreturn]] void ThrowLimit(std::uint64_t maxBytes) {
  throw GzipError("decompressed size exceeds the limit of " + std::to_string(maxBytes) + " bytes");
}

std::uint32_t TrailerSize(std::span<const std::uint8_t> gzip) {
  const auto* p = gzip.data() + gzip.size() - 4;
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool Gzip::IsGzip(std::span<const std::uint8_t> data) {
  return data.size() >= 2 && data[0] == 31 && data[1] == 139;
}

std::vector<std::uint8_t> Gzip::Decompress(std::span<const std::uint8_t> gzip) {
  return Decompress(gzip, config::MAX_GZIP_BYTES);
}

std::vector<std::uint8_t> Gzip::Decompress(std::span<const std::uint8_t> gzip,
                                           std::uint64_t maxBytes) {
  if (!IsGzip(gzip)) {
    throw GzipError("not a gzip stream: it does not begin with the bytes 31, 139");
  }
  if (gzip.size() < MIN_MEMBER_BYTES) {
    throw GzipError("gzip stream truncated: " + std::to_string(gzip.size()) + " bytes");
  }
  maxBytes = std::min<std::uint64_t>(maxBytes, std::numeric_limits<size_t>::max() / 2);

  // The trailer's size is exact for the usual single member (modulo 4 GiB), so one call
  // normally suffices; it is only a guess, never trusted beyond the bound or the ratio.
  const std::uint64_t ratioCap = static_cast<std::uint64_t>(gzip.size()) * MAX_DEFLATE_RATIO;
  std::uint64_t capacity = std::min({std::uint64_t{TrailerSize(gzip)}, ratioCap, maxBytes});
  std::vector<std::uint8_t> out(static_cast<size_t>(std::max<std::uint64_t>(capacity, 1)));

  libdeflate_decompressor* decompressor = Decompressor();
  size_t inPos = 0;
  size_t written = 0;
  while (inPos < gzip.size()) {
    const auto rest = gzip.subspan(inPos);
    if (!IsGzip(rest)) {
      throw GzipError("damaged gzip stream: " + std::to_string(rest.size()) +
                      " bytes after member end at offset " + std::to_string(inPos) +
                      " are not a gzip member");
    }
    size_t usedIn = 0;
    size_t usedOut = 0;
    const libdeflate_result result =
        libdeflate_gzip_decompress_ex(decompressor, rest.data(), rest.size(), out.data() + written,
                                      capacity - written, &usedIn, &usedOut);
    if (result == LIBDEFLATE_SUCCESS) {
      inPos += usedIn;
      written += usedOut;
      continue;
    }
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
      if (capacity >= maxBytes) {
        ThrowLimit(maxBytes);
      }
      capacity = std::min(std::max<std::uint64_t>(capacity * 2, 4096), maxBytes);
      out.resize(static_cast<size_t>(capacity));
      continue;  // the member is decompressed again into the larger buffer
    }
    // libdeflate reports a stream cut short as bad data as well.
    throw GzipError("damaged or truncated gzip stream: the member at offset " +
                    std::to_string(inPos) + " of " + std::to_string(gzip.size()) +
                    " bytes does not decompress (bad data, checksum or size)");
  }
  out.resize(written);
  return out;
}

std::vector<std::uint8_t> Gzip::Compress(std::span<const std::uint8_t> raw, int level) {
  z_stream stream{};
  // Window bits 15 + 16 select the gzip wrapper.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw GzipError("cannot start gzip compression at level " + std::to_string(level));
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(raw.size())) + 64);
  // zlib counts in 32 bits, so data beyond 4 GiB goes in chunks.
  constexpr size_t CHUNK = std::numeric_limits<uInt>::max() / 2;
  size_t inPos = 0;
  size_t outPos = 0;
  for (;;) {
    if (outPos == out.size()) {
      out.resize(out.size() * 2);
    }
    const size_t inChunk = std::min(raw.size() - inPos, CHUNK);
    const size_t outChunk = std::min(out.size() - outPos, CHUNK);
    stream.next_in = const_cast<Bytef*>(raw.data() + inPos);
    stream.avail_in = static_cast<uInt>(inChunk);
    stream.next_out = out.data() + outPos;
    stream.avail_out = static_cast<uInt>(outChunk);
    const bool last = inPos + inChunk == raw.size();
    const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    inPos += inChunk - stream.avail_in;
    outPos += outChunk - stream.avail_out;
    if (status == Z_STREAM_END) {
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      deflateEnd(&stream);
      throw GzipError("gzip compression failed (zlib status " + std::to_string(status) + ")");
    }
  }
  deflateEnd(&stream);
  out.resize(outPos);
  return out;
}
}  // namespace sparescope::platform
