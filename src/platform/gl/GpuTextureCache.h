#pragma once
// GPU copies of RGBA images, for the 3D renderer and the UI painter alike. Each copy is kept
// under a key the owner chooses and uploaded again when the caller's version of it changes
// or, for a copy made with an owner, when the owner is no longer the one it was made for (an
// address used as key may be a new image once the old one is gone). Copies are freed when
// their owner has expired (ReleaseExpired) or when they went undrawn for a number of frames
// (ReleaseUnusedFor). Every call needs the context the cache was used in to be current,
// destruction included.

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sparescope::platform {

// Pixels to upload: width * height * 4 bytes, 8 bits per channel, top row first.
struct TexturePixels {
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t>* pixels = nullptr;
  // With mipmap levels, each texel the mean of the 2x2 texels above it, and trilinear
  // filtering; without, linear filtering of the one level.
  bool mipmaps = false;
};

class GpuTextureCache {
 public:
  GpuTextureCache() = default;
  ~GpuTextureCache();
  GpuTextureCache(const GpuTextureCache&) = delete;
  GpuTextureCache& operator=(const GpuTextureCache&) = delete;

  // The GL texture holding image as version of key, uploaded now when key is new, its
  // version differs, or owner (when given) is not the owner its copy was made for. An upload
  // leaves the texture bound to GL_TEXTURE_2D of the active unit; bind the name returned.
  // The copy counts as used in the current frame.
  GLuint Get(std::uint64_t key, std::uint64_t version, const TexturePixels& image,
             const std::shared_ptr<const void>& owner = nullptr);

  // Starts the next frame, for ReleaseUnusedFor.
  void NextFrame() { ++frame; }
  // Frees the copies made with an owner that is gone.
  void ReleaseExpired();
  // Frees the copies not used in the last frames frames.
  void ReleaseUnusedFor(std::uint64_t frames);

  // GPU copies held now.
  std::size_t Count() const { return textures.size(); }

 private:
  struct Entry {
    GLuint name = 0;
    std::uint64_t version = 0;
    std::uint64_t lastUsed = 0;
    bool hasOwner = false;
    std::weak_ptr<const void> owner;
  };

  std::unordered_map<std::uint64_t, Entry> textures;
  std::uint64_t frame = 0;
};

}  // namespace sparescope::platform
