/*
 * Builds and replaces the pixel buffers of UI textures. Solid goes through Generate, and Generate
 * through FromRgba, so new textures and SetPixels share one check of size and byte count. A
 * refused size or buffer is logged and leaves nothing half made or half changed.
 */
#include "platform/ui/UiTexture.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace sparescope::platform {

namespace {

// Atomic, so textures made on different threads still get different ids.
std::atomic<std::uint64_t> nextId{1};

// The sides are checked before the product is formed, which bounds it to 8192 * 8192 * 4 bytes. A
// 2x3 picture needs exactly 24.
bool Valid(int width, int height, std::size_t bytes) {
  if (width < 1 || height < 1 || width > UiTexture::MAX_SIDE || height > UiTexture::MAX_SIDE) {
    Log::Error("UiTexture: size " + std::to_string(width) + "x" + std::to_string(height) +
               " is outside 1.." + std::to_string(UiTexture::MAX_SIDE));
    return false;
  }
  const std::size_t expected = static_cast<std::size_t>(width) * height * 4;
  if (bytes != expected) {
    Log::Error("UiTexture: " + std::to_string(bytes) + " bytes for " + std::to_string(width) + "x" +
               std::to_string(height) + " RGBA pixels, expected " + std::to_string(expected));
    return false;
  }
  return true;
}

// Rounds to the nearest step: 0.5 gives 127.5 and is stored as 128.
std::uint8_t Byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

UiTexture::UiTexture() : id(nextId++) {}

std::shared_ptr<UiTexture> UiTexture::FromRgba(int width, int height,
                                               std::vector<std::uint8_t> rgba) {
  if (!Valid(width, height, rgba.size())) {
    return nullptr;
  }
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<UiTexture> texture(new UiTexture());
  texture->width = width;
  texture->height = height;
  texture->pixels = std::move(rgba);
  return texture;
}

std::shared_ptr<UiTexture> UiTexture::Solid(int width, int height, const Color& color) {
  return Generate(width, height, [&](int, int) { return color; });
}

std::shared_ptr<UiTexture> UiTexture::Generate(int width, int height,
                                               const std::function<Color(int x, int y)>& pixel) {
  // Checked before the buffer is allocated. Negative sides count as 0 here so the byte count does
  // not wrap; the side check then refuses them.
  if (!Valid(width, height,
             static_cast<std::size_t>(std::max(width, 0)) *
                 static_cast<std::size_t>(std::max(height, 0)) * 4)) {
    return nullptr;
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Color c = pixel(x, y);
      // Rows follow each other without padding: at width 4, pixel (1, 2) starts at byte (2 * 4 +
      // 1) * 4 = 36.
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = Byte(c.r);
      p[1] = Byte(c.g);
      p[2] = Byte(c.b);
      p[3] = Byte(c.a);
    }
  }
  return FromRgba(width, height, std::move(rgba));
}

bool UiTexture::SetPixels(int newWidth, int newHeight, std::vector<std::uint8_t> rgba) {
  if (!Valid(newWidth, newHeight, rgba.size())) {
    return false;
  }
  width = newWidth;
  height = newHeight;
  pixels = std::move(rgba);
  // The id stays the same, so this step is what tells a holder of a copy that its pixels are out
  // of date.
  ++version;
  return true;
}

}  // namespace sparescope::platform
