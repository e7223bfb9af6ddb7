#pragma once
// Images the renderer draws with, and the registry of named resources that materials load
// by name (for instance "Textures/MC Frontlit"). Nothing here needs a GL context: the
// renderer uploads an ImageTexture the first time a material using it is drawn.

#include "platform/scene/Material.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

// An RGBA image with 8 bits per channel, rows from the top. Immutable once made, so the
// renderer uploads it once.
class ImageTexture final : public Texture {
 public:
  // pixels must hold width * height * 4 bytes; width and height must be positive.
  ImageTexture(int width, int height, std::vector<std::uint8_t> pixels, bool mipmaps = true);
  // An image of one colour (components 0..1), for instance a 2 x 2 mask.
  static std::shared_ptr<ImageTexture> Filled(int width, int height, const glm::vec4& color,
                                              bool mipmaps = false);

  int Width() const { return width; }
  int Height() const { return height; }
  bool Mipmaps() const { return mipmaps; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels; }

 private:
  int width;
  int height;
  bool mipmaps;
  std::vector<std::uint8_t> pixels;
};

// The name of the built-in MatCap texture: a sphere lit from the front.
inline constexpr std::string_view MATCAP_FRONTLIT = "Textures/MC Frontlit";

// Named textures. Built-in ones (MATCAP_FRONTLIT) are made on first request; others are
// registered by whoever owns them. Thread-safe.
class Resources {
 public:
  // The texture of that name, or null (with the log line "Resources: no texture \"NAME\"").
  static std::shared_ptr<const Texture> LoadTexture(std::string_view name);
  // Adds or replaces a named texture; a null texture removes the name.
  static void RegisterTexture(const std::string& name, std::shared_ptr<const Texture> texture);
  // Forgets every registered texture (built-in ones are made again on request). For tests.
  static void Reset();

 private:
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Texture>, std::less<>> textures;
};

// The procedural front-lit MatCap image (size x size, size >= 2): grey diffuse falling off
// towards the rim, a soft highlight up and to the left, transparent outside the disc.
std::shared_ptr<ImageTexture> MakeFrontlitMatCap(int size = 256);

}  // namespace sparescope::platform
