#pragma once
// gzip (RFC 1952) streams. Safe for untrusted input: the decompressed size is bounded and a
// damaged or truncated stream is an error, never a crash. Refusing a stream larger than the
// bound holds no more than the bound (and a scratch buffer of a few hundred KiB) in memory,
// whatever the stream or its trailer claims.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace sparescope::platform {

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stream decompresses to more than the bound it was given.
class GzipLimitError : public GzipError {
 public:
  explicit GzipLimitError(std::uint64_t limitBytes);
  std::uint64_t Limit() const { return limit; }

 private:
  std::uint64_t limit;
};

class Gzip {
 public:
  // True when data begins with the gzip magic bytes 31, 139.
  static bool IsGzip(std::span<const std::uint8_t> data);

  // The decompressed bytes of a gzip stream (concatenated members are joined). Throws
  // GzipError with a message when the stream is damaged or truncated, and GzipLimitError when
  // its decompressed size would exceed maxBytes (default: MODEL_LIMIT_BYTES, ModelLimit.h).
  // The output is sized from the trailer (or from the lengths of members written by
  // CompressSized) when that proves right (one pass); otherwise the
  // stream is first measured through a small buffer and then decompressed into an output of
  // exactly its size, so memory never exceeds the larger of the trailer's guess (itself at
  // most maxBytes) and the result.
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> gzip);
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> gzip,
                                              std::uint64_t maxBytes);

  // A gzip stream of the bytes at the given level (6 is zlib's default). Throws GzipError.
  static std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> raw, int level = 6);

  // The same as one gzip member whose header also records the member's own length (an extra
  // field, RFC 1952 2.3.1.1, subfield "Sl" of 4 bytes). Any gzip reader takes it; Decompress
  // sizes a stream made only of such members from their headers and trailers, so one written
  // as many members (to compress them in parallel) is decompressed in one pass.
  static std::vector<std::uint8_t> CompressSized(std::span<const std::uint8_t> raw, int level = 6);
};

}  // namespace sparescope::platform
