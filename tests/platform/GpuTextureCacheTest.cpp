// The GPU texture cache the renderer and the UI painter share, in an offscreen GL 3.3 core and
// GLES 3.0 context: what it uploads, when it uploads again and what it frees. Texture contents
// are read back through a framebuffer.

#include "platform/gl/GpuTextureCache.h"

#include "platform/render/OffscreenContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

// A width x height image of one colour.
std::vector<std::uint8_t> Filled(int width, int height, std::vector<std::uint8_t> rgba) {
  std::vector<std::uint8_t> pixels;
  for (int index = 0; index < width * height; ++index) {
    pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  }
  return pixels;
}

class GpuTextureCacheTest : public ::testing::TestWithParam<GlApi> {
 protected:
  void SetUp() override {
    context = OffscreenContext::Create(GetParam());
    ASSERT_NE(context, nullptr) << "no " << GlApiName(GetParam()) << " context";
    cache = std::make_unique<GpuTextureCache>();
  }
  void TearDown() override {
    cache.reset();
    context.reset();
  }

  // The texel at (0, 0) of a level of texture name.
  std::vector<std::uint8_t> FirstTexel(GLuint name, int level = 0) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
    std::vector<std::uint8_t> texel(4, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texel;
  }

  std::unique_ptr<OffscreenContext> context;
  std::unique_ptr<GpuTextureCache> cache;
};

using Texel = std::vector<std::uint8_t>;

TEST_P(GpuTextureCacheTest, UploadsAgainOnlyForANewVersionOrANewOwner) {
  const auto red = Filled(2, 2, {255, 0, 0, 255});
  const auto green = Filled(2, 2, {0, 255, 0, 255});
  const auto blue = Filled(2, 2, {0, 0, 255, 255});

  const GLuint name = cache->Get(7, 1, {2, 2, &red, false});
  ASSERT_NE(name, 0u);
  EXPECT_EQ(FirstTexel(name), (Texel{255, 0, 0, 255}));
  // The same version is not uploaded again, whatever pixels come with it.
  EXPECT_EQ(cache->Get(7, 1, {2, 2, &green, false}), name);
  EXPECT_EQ(FirstTexel(name), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(cache->Get(7, 2, {2, 2, &green, false}), name);
  EXPECT_EQ(FirstTexel(name), (Texel{0, 255, 0, 255}));

  // A key taken over by another owner (an address used again) gets the new owner's pixels.
  auto first = std::make_shared<int>(1);
  const GLuint owned = cache->Get(8, 1, {2, 2, &red, false}, first);
  EXPECT_EQ(FirstTexel(owned), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(cache->Get(8, 1, {2, 2, &red, false}, first), owned);
  auto second = std::make_shared<int>(2);
  EXPECT_EQ(FirstTexel(cache->Get(8, 1, {2, 2, &blue, false}, second)), (Texel{0, 0, 255, 255}));
  EXPECT_EQ(cache->Count(), 2u);
}

TEST_P(GpuTextureCacheTest, MipmapLevelsAreTheMeanOfTheTexelsAbove) {
  // White with one black texel in the first corner.
  std::vector<std::uint8_t> pixels = Filled(4, 4, {255, 255, 255, 255});
  std::fill_n(pixels.begin(), 3, std::uint8_t{0});
  const GLuint name = cache->Get(1, 1, {4, 4, &pixels, true});
  EXPECT_EQ(FirstTexel(name, 1), (Texel{191, 191, 191, 255}));
  EXPECT_EQ(FirstTexel(name, 2), (Texel{239, 239, 239, 255}));
}

TEST_P(GpuTextureCacheTest, CopiesAreFreedWhenTheirOwnerIsGoneOrAfterFramesUnused) {
  const auto pixels = Filled(1, 1, {1, 2, 3, 4});
  auto owner = std::make_shared<int>(0);
  cache->Get(1, 1, {1, 1, &pixels, false}, owner);
  cache->Get(2, 1, {1, 1, &pixels, false});
  cache->ReleaseExpired();
  EXPECT_EQ(cache->Count(), 2u);
  owner.reset();
  // Only a copy made with an owner can expire.
  cache->ReleaseExpired();
  EXPECT_EQ(cache->Count(), 1u);

  for (int frame = 0; frame < 3; ++frame) {
    cache->NextFrame();
    cache->ReleaseUnusedFor(3);
  }
  EXPECT_EQ(cache->Count(), 1u);
  // Used again: counted from this frame.
  cache->Get(2, 1, {1, 1, &pixels, false});
  for (int frame = 0; frame < 3; ++frame) {
    cache->NextFrame();
    cache->ReleaseUnusedFor(3);
  }
  EXPECT_EQ(cache->Count(), 1u);
  cache->NextFrame();
  cache->ReleaseUnusedFor(3);
  EXPECT_EQ(cache->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Contexts, GpuTextureCacheTest,
                         ::testing::Values(GlApi::DesktopCore33, GlApi::Gles30),
                         [](const ::testing::TestParamInfo<GlApi>& info) {
                           return info.param == GlApi::DesktopCore33 ? std::string("GL33")
                                                                     : std::string("GLES30");
                         });

}  // namespace
}  // namespace sparescope::platform
