/*
 * Keeps one GL texture per key in a map and uploads pixels only when the stored copy no longer
 * matches the request. Get stamps an entry with the frame counter, which ReleaseUnusedFor compares
 * with the current frame, so NextFrame must be called for copies to age. Entries don't free their
 * textures themselves: whatever erases one deletes its GL name first.
 */
#include "platform/gl/GpuTextureCache.h"

#include <algorithm>

namespace sparescope::platform {

namespace {

// Uploads the smaller levels of the texture bound now, each texel the mean of the 2x2 texels
// above it (the last row or column repeated where a size is odd). glGenerateMipmap would cost
// a software driver about 90 ms the first time, as it builds its blit shaders then.
void UploadMipmapLevels(int width, int height, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> level = pixels;
  std::vector<std::uint8_t> next;
  // Runs down to 1x1, since mipmap filtering needs the full chain: 5x3 gives 2x1, then 1x1.
  for (int index = 1; width > 1 || height > 1; ++index) {
    const int nextWidth = std::max(width / 2, 1);
    const int nextHeight = std::max(height / 2, 1);
    next.assign(static_cast<std::size_t>(nextWidth) * nextHeight * 4, 0);
    for (int y = 0; y < nextHeight; ++y) {
      // The clamp matters once a side is 1: with height 1, row 1 becomes row 0 and counts twice.
      const std::size_t row0 = static_cast<std::size_t>(std::min(2 * y, height - 1)) * width;
      const std::size_t row1 = static_cast<std::size_t>(std::min(2 * y + 1, height - 1)) * width;
      for (int x = 0; x < nextWidth; ++x) {
        const std::size_t x0 = static_cast<std::size_t>(std::min(2 * x, width - 1));
        const std::size_t x1 = static_cast<std::size_t>(std::min(2 * x + 1, width - 1));
        const std::size_t out = (static_cast<std::size_t>(y) * nextWidth + x) * 4;
        for (std::size_t channel = 0; channel < 4; ++channel) {
          const int sum = level[(row0 + x0) * 4 + channel] + level[(row0 + x1) * 4 + channel] +
                          level[(row1 + x0) * 4 + channel] + level[(row1 + x1) * 4 + channel];
          // Adding 2 rounds to nearest: a sum of 7 gives 2, and the largest, 1020, gives 255.
          next[out + channel] = static_cast<std::uint8_t>((sum + 2) / 4);
        }
      }
    }
    glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, nextWidth, nextHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, next.data());
    level.swap(next);
    width = nextWidth;
    height = nextHeight;
  }
}

}  // namespace

GpuTextureCache::~GpuTextureCache() {
  for (auto& [key, entry] : textures) {
    glDeleteTextures(1, &entry.name);
  }
}

GLuint GpuTextureCache::Get(std::uint64_t key, std::uint64_t version, const TexturePixels& image,
                            const std::shared_ptr<const void>& owner) {
  Entry& entry = textures[key];
  entry.lastUsed = frame;
  // An expired owner locks to null, which never equals a given owner, so a reused key uploads
  // again.
  if (entry.name != 0 && entry.version == version && (!owner || entry.owner.lock() == owner)) {
    return entry.name;
  }
  if (entry.name == 0) {
    glGenTextures(1, &entry.name);
  }
  entry.version = version;
  // An empty weak_ptr also counts as expired; this flag keeps ReleaseExpired from freeing copies
  // made without an owner.
  entry.hasOwner = owner != nullptr;
  entry.owner = owner;
  glBindTexture(GL_TEXTURE_2D, entry.name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels->data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (image.mipmaps) {
    UploadMipmapLevels(image.width, image.height, *image.pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    // GL's default minifying filter expects mipmaps, so a single level needs this to be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  return entry.name;
}

void GpuTextureCache::ReleaseExpired() {
  for (auto it = textures.begin(); it != textures.end();) {
    if (it->second.hasOwner && it->second.owner.expired()) {
      glDeleteTextures(1, &it->second.name);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

void GpuTextureCache::ReleaseUnusedFor(std::uint64_t frames) {
  for (auto it = textures.begin(); it != textures.end();) {
    // lastUsed is copied from frame, so the subtraction can't wrap. With frames 3, a copy last
    // used in frame 10 stays through 13 and goes at 14.
    if (frame - it->second.lastUsed > frames) {
      glDeleteTextures(1, &it->second.name);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace sparescope::platform
