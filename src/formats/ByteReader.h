#pragma once
// Bounded little-endian reading over a byte span. Safe for untrusted input: every read checks
// the bytes that remain and throws FormatError when they are not there, so a count read from
// a file can be checked with Remaining() before anything is allocated.

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

namespace sparescope::formats {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data(data) {}

  size_t Offset() const { return offset; }
  size_t Remaining() const { return data.size() - offset; }
  bool AtEnd() const { return offset >= data.size(); }

  // The next byte without consuming it. Throws at the end.
  std::uint8_t Peek() const {
    Need(1);
    return data[offset];
  }
  std::uint8_t ReadByte() {
    Need(1);
    return data[offset++];
  }
  std::int32_t ReadInt32() {
    Need(4);
    const std::uint32_t v = static_cast<std::uint32_t>(data[offset]) |
                            static_cast<std::uint32_t>(data[offset + 1]) << 8 |
                            static_cast<std::uint32_t>(data[offset + 2]) << 16 |
                            static_cast<std::uint32_t>(data[offset + 3]) << 24;
    offset += 4;
    return static_cast<std::int32_t>(v);
  }
  float ReadFloat() {
    const std::uint32_t bits = static_cast<std::uint32_t>(ReadInt32());
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // An int32 byte count n and n bytes of text; a count of 0 or less is the empty text.
  std::string ReadString() {
    const std::int32_t n = ReadInt32();
    if (n <= 0) {
      return {};
    }
    Need(static_cast<size_t>(n));
    std::string s(reinterpret_cast<const char*>(data.data() + offset), static_cast<size_t>(n));
    offset += static_cast<size_t>(n);
    return s;
  }
  // n raw bytes.
  std::span<const std::uint8_t> ReadBytes(size_t n) {
    Need(n);
    auto s = data.subspan(offset, n);
    offset += n;
    return s;
  }
  // Throws unless count items of itemSize bytes remain; use before allocating for them.
  void NeedItems(std::int64_t count, size_t itemSize) const {
    if (count < 0 || static_cast<std::uint64_t>(count) > Remaining() / itemSize) {
      throw FormatError("count " + std::to_string(count) + " exceeds the " +
                        std::to_string(Remaining()) + " bytes that remain at offset " +
                        std::to_string(offset));
    }
  }

 private:
  void Need(size_t n) const {
    if (n > Remaining()) {
      throw FormatError("data ends at offset " + std::to_string(data.size()) + ", " +
                        std::to_string(n) + " bytes needed at offset " + std::to_string(offset));
    }
  }

  std::span<const std::uint8_t> data;
  size_t offset = 0;
};

}  // namespace sparescope::formats
