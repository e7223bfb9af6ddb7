#pragma once
// Little-endian writing of the primitive encodings of the model format into a growing buffer.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace sparescope::formats {

class ByteWriter {
 public:
  void WriteByte(std::uint8_t v) { bytes.push_back(v); }
  void WriteInt32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16),
                               static_cast<std::uint8_t>(u >> 24)};
    bytes.insert(bytes.end(), b, b + 4);
  }
  void WriteFloat(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteInt32(static_cast<std::int32_t>(bits));
  }
  // An int32 byte count followed by the UTF-8 bytes, without terminator.
  void WriteString(std::string_view s) {
    WriteInt32(static_cast<std::int32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void WriteBytes(std::span<const std::uint8_t> data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes; }
  std::vector<std::uint8_t> Take() { return std::move(bytes); }
  size_t Size() const { return bytes.size(); }

 private:
  std::vector<std::uint8_t> bytes;
};

}  // namespace sparescope::formats
