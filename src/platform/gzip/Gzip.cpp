#include "platform/gzip/Gzip.h"

#include "platform/gzip/ModelLimit.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace sparescope::platform {

namespace {

// Deflate cannot expand data by more than about 1032:1, so a stream of n bytes never
// decompresses to more than this; it caps the trailer's guess whatever the trailer claims.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;
// A member is at least a 10-byte header, an empty deflate block and an 8-byte trailer.
constexpr size_t MIN_MEMBER_BYTES = 18;
// The output buffer of the measuring pass: the only memory a refused stream costs.
constexpr size_t MEASURE_CHUNK_BYTES = 256 * 1024;
// zlib counts its input in 32 bits.
constexpr size_t ZLIB_INPUT_CHUNK = std::numeric_limits<uInt>::max() / 2;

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

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t TrailerSize(std::span<const std::uint8_t> gzip) {
  return ReadLe32(gzip.data() + gzip.size() - 4);
}

// The header flag of an extra field, and the subfield CompressSized writes its length in.
constexpr std::uint8_t FLAG_EXTRA = 4;
constexpr std::uint8_t SIZED_ID1 = 'S';
constexpr std::uint8_t SIZED_ID2 = 'l';
constexpr size_t FIXED_HEADER_BYTES = 10;
constexpr size_t SIZED_EXTRA_BYTES = 2 + 4 + 4;  // XLEN, subfield head, the length

// The decompressed size claimed by a stream whose every member records its own length
// (CompressSized): the sum of the members' trailer sizes, read without decompressing. Only a
// guess, as a trailer is; std::nullopt for any other stream.
std::optional<std::uint64_t> SizeFromMemberLengths(std::span<const std::uint8_t> gzip) {
  std::uint64_t total = 0;
  size_t offset = 0;
  while (offset < gzip.size()) {
    const auto member = gzip.subspan(offset);
    if (member.size() < FIXED_HEADER_BYTES + 2 || !Gzip::IsGzip(member) ||
        (member[3] & FLAG_EXTRA) == 0) {
      return std::nullopt;
    }
    const size_t extraEnd = FIXED_HEADER_BYTES + 2 + (member[10] | size_t{member[11]} << 8);
    if (extraEnd > member.size()) {
      return std::nullopt;
    }
    std::optional<size_t> length;
    for (size_t field = FIXED_HEADER_BYTES + 2; field + 4 <= extraEnd;) {
      const size_t fieldBytes = member[field + 2] | size_t{member[field + 3]} << 8;
      if (field + 4 + fieldBytes > extraEnd) {
        return std::nullopt;
      }
      if (member[field] == SIZED_ID1 && member[field + 1] == SIZED_ID2 && fieldBytes == 4) {
        length = ReadLe32(member.data() + field + 4);
      }
      field += 4 + fieldBytes;
    }
    if (!length || *length < MIN_MEMBER_BYTES || *length > member.size()) {
      return std::nullopt;
    }
    total += ReadLe32(member.data() + *length - 4);
    offset += *length;
  }
  return total;
}

[[noreturn]] void ThrowDamagedMember(size_t offset, size_t total) {
  // libdeflate and zlib both report a stream cut short as bad data.
  throw GzipError("damaged or truncated gzip stream: the member at offset " +
                  std::to_string(offset) + " of " + std::to_string(total) +
                  " bytes does not decompress (bad data, checksum or size)");
}

void CheckNextMember(std::span<const std::uint8_t> gzip, size_t offset) {
  if (!Gzip::IsGzip(gzip.subspan(offset))) {
    throw GzipError("damaged gzip stream: " + std::to_string(gzip.size() - offset) +
                    " bytes after member end at offset " + std::to_string(offset) +
                    " are not a gzip member");
  }
}

// Every member decompressed into out, one after the other: the bytes written, or
// std::nullopt when out is too small (its content is then undefined). Throws GzipError.
std::optional<size_t> DecompressInto(std::span<const std::uint8_t> gzip,
                                     std::span<std::uint8_t> out) {
  libdeflate_decompressor* decompressor = Decompressor();
  size_t inPos = 0;
  size_t written = 0;
  while (inPos < gzip.size()) {
    CheckNextMember(gzip, inPos);
    const auto rest = gzip.subspan(inPos);
    size_t usedIn = 0;
    size_t usedOut = 0;
    const libdeflate_result result =
        libdeflate_gzip_decompress_ex(decompressor, rest.data(), rest.size(), out.data() + written,
                                      out.size() - written, &usedIn, &usedOut);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
      return std::nullopt;
    }
    if (result != LIBDEFLATE_SUCCESS) {
      ThrowDamagedMember(inPos, gzip.size());
    }
    inPos += usedIn;
    written += usedOut;
  }
  return written;
}

// The decompressed size of every member together, counted through a small buffer without
// keeping the output. Throws GzipLimitError as soon as the count passes maxBytes, GzipError
// for a damaged stream.
std::uint64_t MeasureDecompressed(std::span<const std::uint8_t> gzip, std::uint64_t maxBytes) {
  z_stream stream{};
  // Window bits 15 + 16 accept the gzip wrapper only, with its checksum and size checked.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) {
    throw GzipError("cannot start gzip decompression");
  }
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};

  std::vector<std::uint8_t> scratch(MEASURE_CHUNK_BYTES);
  size_t fed = 0;  // input handed to zlib so far
  size_t member = 0;
  std::uint64_t total = 0;
  for (;;) {
    if (stream.avail_in == 0 && fed < gzip.size()) {
      const size_t chunk = std::min(gzip.size() - fed, ZLIB_INPUT_CHUNK);
      stream.next_in = const_cast<Bytef*>(gzip.data() + fed);
      stream.avail_in = static_cast<uInt>(chunk);
      fed += chunk;
    }
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    total += scratch.size() - stream.avail_out;
    if (total > maxBytes) {
      throw GzipLimitError(maxBytes);
    }
    if (status == Z_STREAM_END) {
      const size_t memberEnd = fed - stream.avail_in;
      if (memberEnd == gzip.size()) {
        return total;
      }
      CheckNextMember(gzip, memberEnd);
      member = memberEnd;
      inflateReset(&stream);
      continue;
    }
    if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    }
    const bool progress = status == Z_OK || (status == Z_BUF_ERROR && fed < gzip.size());
    if (!progress) {
      ThrowDamagedMember(member, gzip.size());
    }
  }
}

}  // namespace

GzipLimitError::GzipLimitError(std::uint64_t limitBytes)
    : GzipError("decompressed size exceeds the limit of " + std::to_string(limitBytes) + " bytes"),
      limit(limitBytes) {}

bool Gzip::IsGzip(std::span<const std::uint8_t> data) {
  return data.size() >= 2 && data[0] == 31 && data[1] == 139;
}

std::vector<std::uint8_t> Gzip::Decompress(std::span<const std::uint8_t> gzip) {
  return Decompress(gzip, MODEL_LIMIT_BYTES);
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

  // The trailer's size is exact for the usual single member below 4 GiB, so one pass
  // normally suffices. It is only a guess: never trusted beyond the bound or the ratio, and
  // when it proves wrong its buffer goes before anything else is allocated.
  const std::uint64_t ratioCap = static_cast<std::uint64_t>(gzip.size()) * MAX_DEFLATE_RATIO;
  const std::uint64_t claimed = SizeFromMemberLengths(gzip).value_or(TrailerSize(gzip));
  const std::uint64_t guess = std::min<std::uint64_t>(claimed, ratioCap);
  if (guess <= maxBytes) {
    std::vector<std::uint8_t> out(static_cast<size_t>(std::max<std::uint64_t>(guess, 1)));
    if (const std::optional<size_t> written =
            DecompressInto(gzip, std::span(out.data(), static_cast<size_t>(guess)))) {
      out.resize(*written);
      return out;
    }
  }
  // Several members, a size of 4 GiB or more, a lying trailer or more than the bound: the
  // stream is measured first, so growing the output never holds two copies.
  const auto size = static_cast<size_t>(MeasureDecompressed(gzip, maxBytes));
  std::vector<std::uint8_t> out(std::max<size_t>(size, 1));
  const std::optional<size_t> written = DecompressInto(gzip, std::span(out.data(), size));
  if (written != size) {
    ThrowDamagedMember(0, gzip.size());
  }
  out.resize(size);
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
std::vector<std::uint8_t> Gzip::CompressSized(std::span<const std::uint8_t> raw, int level) {
  std::vector<std::uint8_t> plain = Compress(raw, level);
  const std::uint64_t length = plain.size() + SIZED_EXTRA_BYTES;
  if ((plain[3] & FLAG_EXTRA) != 0 || length > std::numeric_limits<std::uint32_t>::max()) {
    return plain;  // a member of 4 GiB or more goes without its length
  }
  std::vector<std::uint8_t> sized;
  sized.reserve(static_cast<size_t>(length));
  sized.insert(sized.end(), plain.begin(), plain.begin() + FIXED_HEADER_BYTES);
  sized[3] |= FLAG_EXTRA;
  const auto le16 = [&sized](unsigned value) {
    sized.push_back(static_cast<std::uint8_t>(value & 0xff));
    sized.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  le16(4 + 4);  // XLEN: one subfield of four bytes
  sized.push_back(SIZED_ID1);
  sized.push_back(SIZED_ID2);
  le16(4);
  for (int shift = 0; shift < 32; shift += 8) {
    sized.push_back(static_cast<std::uint8_t>(length >> shift & 0xff));
  }
  // The extra field comes first of the optional parts, so the rest follows unchanged.
  sized.insert(sized.end(), plain.begin() + FIXED_HEADER_BYTES, plain.end());
  return sized;
}

}  // namespace sparescope::platform
