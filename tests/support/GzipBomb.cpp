/*
 * Builds a large gzip stream of zeros without compressing all of it. One chunk is compressed once
 * and its output is copied as often as the size needs, followed by a compressed rest that ends the
 * stream. The checksum is combined from the parts' checksums in the same order, so the zeros are
 * never run through as a whole.
 */
#include "support/GzipBomb.h"

#include <zlib.h>

#include <span>
#include <stdexcept>

namespace sparescope::testing {

namespace {

constexpr size_t CHUNK = 1 << 20;

// Raw deflate of the bytes, ended by a full flush (more blocks may follow) or, when last,
// by the final block.
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes, bool last) {
  z_stream stream{};
  // Negative window bits give raw deflate without header or trailer, so that the pieces can be
  // joined.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("ZeroBomb: deflateInit2 failed");
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  out.erase(out.begin() + (stream.next_out - out.data()), out.end());
  deflateEnd(&stream);
  // Success has two forms: Z_STREAM_END after the final block, Z_OK after a flush. Unread input
  // would mean a piece shorter than its checksum claims.
  if (status != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) {
    throw std::runtime_error("ZeroBomb: deflate failed");
  }
  return out;
}

void PutLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

std::vector<std::uint8_t> ZeroBomb(std::uint64_t size) {
  const std::vector<std::uint8_t> zeros(CHUNK);
  // A size of 2.5 MiB gives 2 whole chunks and a rest of 524288 bytes. With a rest of 0 the tail
  // is still needed, because it holds the final block.
  const std::span<const std::uint8_t> rest(zeros.data(), static_cast<size_t>(size % CHUNK));
  const std::vector<std::uint8_t> chunk = Deflate(zeros, false);
  const std::vector<std::uint8_t> tail = Deflate(rest, true);
  const uLong chunkCrc = crc32(0, zeros.data(), static_cast<uInt>(CHUNK));
  const std::uint64_t chunks = size / CHUNK;

  // No flag is set in this ten-byte header, so the compressed data follows at once.
  std::vector<std::uint8_t> out = {31, 139, 8, 0, 0, 0, 0, 0, 0, 255};
  out.reserve(out.size() + chunks * chunk.size() + tail.size() + 8);
  uLong crc = 0;
  for (std::uint64_t i = 0; i < chunks; ++i) {
    out.insert(out.end(), chunk.begin(), chunk.end());
    crc = crc32_combine(crc, chunkCrc, static_cast<z_off_t>(CHUNK));
  }
  out.insert(out.end(), tail.begin(), tail.end());
  crc = crc32_combine(crc, crc32(0, rest.data(), static_cast<uInt>(rest.size())),
                      static_cast<z_off_t>(rest.size()));
  PutLittleEndian32(out, static_cast<std::uint32_t>(crc));
  // The cast keeps the low 32 bits: 5 GiB is stored as 1073741824.
  PutLittleEndian32(out, static_cast<std::uint32_t>(size));
  return out;
}

}  // namespace sparescope::testing
