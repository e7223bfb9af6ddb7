#pragma once
// gzip (RFC 1952) streams. Safe for untrusted input: the decompressed size is bounded and a
// damaged or truncated stream is an error, never a crash.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace sparescope::platform {

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Gzip {
 public:
  // True when data begins with the gzip magic bytes 31, 139.
  static bool IsGzip(std::span<const std::uint8_t> data);

  // The decompressed bytes of a gzip stream (concatenated members are joined). Throws
  // GzipError with a message when the stream is damaged or truncated, or when its
  // decompressed size would exceed maxBytes (default: the build's limit).
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> gzip);
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> gzip,
                                              std::uint64_t maxBytes);

  // A gzip stream of the bytes at the given level (6 is zlib's default). Throws GzipError.
  static std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> raw, int level = 6);
};

}  // namespace sparescope::platform
