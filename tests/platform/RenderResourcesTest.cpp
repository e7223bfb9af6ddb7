// The parts of the renderer that need no GL context: camera matrices and named textures.

#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Resources.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace sparescope::platform {
namespace {

// Applies the view, then the projection, then divides by w. For a point behind a perspective
// camera w is negative and the division would flip the signs of x and y, so the test for that case
// looks at the clip coordinates instead.
glm::vec3 ToNdc(const Camera& camera, const glm::vec3& world, float aspect = 1.0f) {
  const glm::vec4 clip =
      camera.ProjectionMatrix(aspect) * camera.ViewMatrix() * glm::vec4(world, 1);
  return glm::vec3(clip) / clip.w;
}

TEST(RenderCamera, UnrotatedCameraLooksAlongPlusZWithPlusXOnTheRight) {
  Camera camera;
  const glm::vec3 ahead = ToNdc(camera, {0, 0, 5});
  EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
  EXPECT_GT(ahead.z, -1.0f);
  EXPECT_LT(ahead.z, 1.0f);
  // Behind the camera is clipped away (w < 0 puts it outside the depth range).
  const glm::vec4 behind =
      camera.ProjectionMatrix(1) * camera.ViewMatrix() * glm::vec4(0, 0, -5, 1);
  EXPECT_LT(behind.w, 0.0f);
  // The world is left-handed: y up stays up and +x is on the right of the image.
  EXPECT_GT(ToNdc(camera, {0, 1, 5}).y, 0.0f);
  EXPECT_GT(ToNdc(camera, {1, 0, 5}).x, 0.0f);
}

TEST(RenderCamera, LookAtCentresTheTargetAndFacesIt) {
  // The last eye sits almost straight above its target; the 0.1 in z keeps the view direction from
  // being exactly vertical.
  const struct {
    glm::vec3 eye;
    glm::vec3 target;
  } cases[] = {{{3, 4, -5}, {0, 0, 0}}, {{-2, 1, 7}, {1, 1, 1}}, {{0, 10, 0.1f}, {0, 0, 0}}};
  for (const auto& c : cases) {
    Camera camera;
    camera.worldMatrix = Camera::LookAt(c.eye, c.target);
    const glm::vec3 centre = ToNdc(camera, c.target);
    EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
    // The dot product of two unit vectors reaches 1 only when they point the same way, so a camera
    // facing directly away would give -1 and fail.
    EXPECT_NEAR(glm::dot(camera.Forward(), glm::normalize(c.target - c.eye)), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(camera.Position() - c.eye), 0.0f, 1e-5f);
  }
}

TEST(RenderCamera, OrthographicSizeIsHalfTheViewHeightAtAnyDistance) {
  Camera camera;
  camera.projection = Projection::Orthographic;
  camera.orthographicSize = 2.0f;
  for (const float distance : {1.0f, 10.0f, 100.0f}) {
    // Size 2 means a view 4 units high, so y = 2 lies on the top edge, NDC 1, whatever the
    // distance.
    EXPECT_NEAR(ToNdc(camera, {0, 2, distance}).y, 1.0f, 1e-5f);
    // With aspect 2 the half width is 2 * 2 = 4, which puts x = 4 on the right edge.
    EXPECT_NEAR(ToNdc(camera, {4, 0, distance}, 2.0f).x, 1.0f, 1e-5f);
  }
}

TEST(RenderResources, MatCapIsBuiltInSharedAndShadedByNormal) {
  Resources::Reset();
  const auto first = Resources::LoadTexture(MATCAP_FRONTLIT);
  const auto second = Resources::LoadTexture("Textures/MC Frontlit");
  ASSERT_NE(first, nullptr);
  // Compares the pointers: both lookups must return the same object, not two equal copies.
  EXPECT_EQ(first, second);
  const auto* image = dynamic_cast<const ImageTexture*>(first.get());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->Width(), 256);
  const auto texel = [&](int x, int y) {
    // Rows are stored one after another with four bytes per texel; this returns the first of them,
    // and adding 3 to the offset gives the alpha.
    return image->Pixels()[(static_cast<std::size_t>(y) * image->Width() + x) * 4];
  };
  // Bright where the normal faces the viewer, darker at the rim, fully opaque inside the disc.
  EXPECT_GT(texel(128, 128), 180);
  // Column 250 is 122 texels right of the centre, close to the rim of a disc that can be at most
  // 128 in radius.
  EXPECT_LT(texel(250, 128), texel(128, 128) - 60);
  EXPECT_EQ(image->Pixels()[(128 * 256 + 128) * 4 + 3], 255);
}

TEST(RenderResources, RegisteredNamesAndMissingNames) {
  Resources::Reset();
  // 0.25 * 255 is 63.75, so the expected 64 also requires rounding to nearest; truncation would
  // give 63.
  const auto mask = ImageTexture::Filled(2, 2, glm::vec4(0.25f, 1.0f, 0.25f, 1.0f));
  EXPECT_EQ(mask->Pixels(), (std::vector<std::uint8_t>{64, 255, 64, 255, 64, 255, 64, 255, 64, 255,
                                                       64, 255, 64, 255, 64, 255}));
  Resources::RegisterTexture("Masks/On", mask);
  EXPECT_EQ(Resources::LoadTexture("Masks/On"), mask);
  // Registering null over an existing name makes the next lookup behave as for a missing one:
  // null, plus a log line.
  Resources::RegisterTexture("Masks/On", nullptr);
  LogCapture log;
  EXPECT_EQ(Resources::LoadTexture("Masks/On"), nullptr);
  EXPECT_TRUE(log.Has("Resources: no texture \"Masks/On\""));
}

}  // namespace
}  // namespace sparescope::platform
