/*
 * Holds RGBA images in memory and a process-wide table that finds them by name. A lookup returns
 * the registered texture, or draws the built-in MatCap on its first request and stores it for
 * later ones. One mutex guards the table, and textures are handed out as shared pointers, so
 * removing a name leaves the image alive for those who still hold it.
 */
#include "platform/render/Resources.h"

#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

ImageTexture::ImageTexture(int width, int height, std::vector<std::uint8_t> pixels, bool mipmaps)
    : width(width), height(height), mipmaps(mipmaps), pixels(std::move(pixels)) {
  SPARESCOPE_ASSERT(width > 0 && height > 0, "ImageTexture(): size must be positive");
  // The parameter was moved from above, so the check has to read the member through this->.
  SPARESCOPE_ASSERT(this->pixels.size() == static_cast<std::size_t>(width) * height * 4,
                    "ImageTexture(): pixels must hold width * height * 4 bytes");
}

std::shared_ptr<ImageTexture> ImageTexture::Filled(int width, int height, const glm::vec4& color,
                                                   bool mipmaps) {
  SPARESCOPE_ASSERT(width > 0 && height > 0, "ImageTexture::Filled(): size must be positive");
  std::uint8_t texel[4];
  for (int channel = 0; channel < 4; ++channel) {
    // Clamping comes before the conversion, so components out of range saturate instead of
    // wrapping. Rounding is to nearest: 0.5 becomes 127.5 and is stored as 128.
    texel[channel] =
        static_cast<std::uint8_t>(std::lround(std::clamp(color[channel], 0.0f, 1.0f) * 255.0f));
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t at = 0; at < pixels.size(); at += 4) {
    std::copy(texel, texel + 4, pixels.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return std::make_shared<ImageTexture>(width, height, std::move(pixels), mipmaps);
}

std::mutex Resources::mutex;
std::map<std::string, std::shared_ptr<const Texture>, std::less<>> Resources::textures;

std::shared_ptr<const Texture> Resources::LoadTexture(std::string_view name) {
  std::lock_guard lock(mutex);
  // The table is searched before the built-in name is tested, so a texture registered under
  // MATCAP_FRONTLIT takes the place of the built-in one.
  if (const auto it = textures.find(name); it != textures.end()) {
    return it->second;
  }
  if (name == MATCAP_FRONTLIT) {
    // Made with the lock held, so threads asking at the same time share one image. The mutex is
    // not recursive: code called from here must not come back into Resources.
    std::shared_ptr<const Texture> made = MakeFrontlitMatCap();
    textures.emplace(std::string(name), made);
    return made;
  }
  Log::Error("Resources: no texture \"" + std::string(name) + "\"");
  return nullptr;
}

void Resources::RegisterTexture(const std::string& name, std::shared_ptr<const Texture> texture) {
  std::lock_guard lock(mutex);
  if (texture) {
    textures[name] = std::move(texture);
  } else {
    textures.erase(name);
  }
}

void Resources::Reset() {
  std::lock_guard lock(mutex);
  textures.clear();
}

std::shared_ptr<ImageTexture> MakeFrontlitMatCap(int size) {
  SPARESCOPE_ASSERT(size >= 2, "MakeFrontlitMatCap(): size must be at least 2");
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  const glm::vec3 key = glm::normalize(glm::vec3(-0.35f, 0.45f, 1.0f));
  const glm::vec3 fill = glm::normalize(glm::vec3(0.6f, -0.3f, 0.8f));
  for (int row = 0; row < size; ++row) {
    // Rows run from the top, so the sphere's +y is at row 0.
    const float y = 1.0f - 2.0f * (static_cast<float>(row) + 0.5f) / static_cast<float>(size);
    for (int column = 0; column < size; ++column) {
      const float x = 2.0f * (static_cast<float>(column) + 0.5f) / static_cast<float>(size) - 1.0f;
      const float radius2 = x * x + y * y;
      // Texels just outside the disc get the rim value, so filtering at the edge stays clean.
      const float inside = std::min(radius2, 1.0f);
      // Outside the disc the position is pulled back onto the rim: (0.9, 0.9) has radius2 1.62 and
      // becomes (0.707, 0.707, 0). Inside, the divisor is 1 and z completes the unit vector.
      const glm::vec3 normal(x / std::sqrt(std::max(radius2, 1.0f)),
                             y / std::sqrt(std::max(radius2, 1.0f)), std::sqrt(1.0f - inside));
      const float diffuse = std::max(glm::dot(normal, key), 0.0f);
      const float back = std::max(glm::dot(normal, fill), 0.0f);
      const glm::vec3 halfway = glm::normalize(key + glm::vec3(0, 0, 1));
      const float highlight = std::pow(std::max(glm::dot(normal, halfway), 0.0f), 48.0f);
      const float rim = std::pow(1.0f - normal.z, 3.0f);
      // At the centre, normal (0, 0, 1), diffuse is about 0.869, back 0.766 and rim 0, giving
      // 0.920. The next line brings in a highlight of 0.196 for 0.955, stored as level 243.
      float value = 0.18f + 0.72f * diffuse + 0.15f * back - 0.10f * rim;
      value = value * 0.92f + 0.55f * highlight;
      const auto level =
          static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
      std::uint8_t* texel = &pixels[(static_cast<std::size_t>(row) * size + column) * 4];
      texel[0] = level;
      texel[1] = level;
      texel[2] = level;
      texel[3] = radius2 <= 1.0f ? 255 : 0;
    }
  }
  return std::make_shared<ImageTexture>(size, size, std::move(pixels), true);
}

}  // namespace sparescope::platform
