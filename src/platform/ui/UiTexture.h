#pragma once
// A picture for the UI: RGBA pixels with 8 bits per channel, top row first, kept in memory so
// the tree works without any GL; the painter uploads it when it is first drawn and again after
// each change (Version()).

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sparescope::platform {

class UiTexture {
 public:
  // The largest side accepted.
  static constexpr int MAX_SIDE = 8192;

  // width * height * 4 bytes of decoded pixels. Null (and a log line) for a side outside
  // 1..MAX_SIDE or a pixel count that does not match.
  static std::shared_ptr<UiTexture> FromRgba(int width, int height, std::vector<std::uint8_t> rgba);
  // A texture of one colour.
  static std::shared_ptr<UiTexture> Solid(int width, int height, const Color& color);
  // A generated texture: pixel(x, y) with (0, 0) the top-left pixel.
  static std::shared_ptr<UiTexture> Generate(int width, int height,
                                             const std::function<Color(int x, int y)>& pixel);

  int Width() const { return width; }
  int Height() const { return height; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels; }
  // Unique for the life of the process; the painter's key for its GPU copy.
  std::uint64_t Id() const { return id; }
  // Grows with every change of the pixels.
  std::uint64_t Version() const { return version; }
  // Lives exactly as long as the texture: the painter frees the GPU copy of a texture that is
  // gone in the next frame it paints.
  const std::shared_ptr<const void>& Lifetime() const { return lifetime; }
  // Replaces the pixels; false (texture unchanged, logged) under the same rules as FromRgba.
  bool SetPixels(int width, int height, std::vector<std::uint8_t> rgba);

  UiTexture(const UiTexture&) = delete;
  UiTexture& operator=(const UiTexture&) = delete;

 private:
  UiTexture();
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint64_t id;
  std::uint64_t version = 1;
  std::shared_ptr<const void> lifetime = std::make_shared<char>(0);
};

}  // namespace sparescope::platform
