#pragma once
// The image module's only contact with stb_image and stb_image_write, kept in a file of its
// own so that stb's code is compiled apart from ours. Not a public interface: Image.h is.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sparescope::platform::stb {

enum class StbFormat { Png, Jpeg };

struct StbHeader {
  int width = 0;
  int height = 0;
  int channels = 0;
};

// Reads the header of a file known to be of this format; no allocation of stb's may exceed
// allocationLimit bytes. False with the reason in FailureReason().
bool ReadHeader(StbFormat format, std::span<const std::uint8_t> bytes, std::size_t allocationLimit,
                StbHeader& header);
// Decodes to RGBA (header.channels: the channels in the file) under the same allocation limit.
bool DecodeRgba(std::span<const std::uint8_t> bytes, std::size_t allocationLimit, StbHeader& header,
                std::vector<std::uint8_t>& rgba);
// stb's reason for the last failure of this thread ("outofmem" when an allocation was refused).
std::string FailureReason();

// A PNG file's bytes for packed rows of channels bytes a pixel; empty on failure.
std::vector<std::uint8_t> EncodePng(int width, int height, int channels,
                                    std::span<const std::uint8_t> pixels);

}  // namespace sparescope::platform::stb
