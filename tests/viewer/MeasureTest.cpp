#include "viewer/Measure.h"

#include "platform/log/Log.h"
#include "platform/scene/Scene.h"
#include "platform/spatial/Physics.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace sparescope::viewer {
namespace {

// A block 40 x 20 x 10 mm from (0, 0, 0) to (40, 20, 10), seen from above along -z at 4
// pixels per millimetre: a pointer at pixel (4x, 4y) looks at (x, y).
constexpr float PIXELS_PER_MM = 4.0f;

struct Block {
  platform::Scene scene;
  platform::Node* node = nullptr;

  Block() {
    auto mesh = std::make_shared<platform::Mesh>();
    for (int i = 0; i < 8; ++i) {
      mesh->positions.push_back(
          {(i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f});
    }
    mesh->indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                     2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    mesh->RecalculateBounds();
    node = scene.CreateNode("block");
    node->SetLocalScale({40.0f, 20.0f, 10.0f});
    node->AddCollider().mesh = mesh;
  }

  static std::optional<glm::vec2> Project(const glm::vec3& p) {
    return glm::vec2(p.x, p.y) * PIXELS_PER_MM;
  }

  // The pick under the pointer, snapped within snapPixels.
  std::optional<MeasurePoint> Pick(glm::vec2 pixel, float snapPixels = 12.0f) {
    const glm::vec2 at = pixel / PIXELS_PER_MM;
    const auto hit = platform::Physics::Raycast(scene, {{at.x, at.y, 100.0f}, {0, 0, -1}});
    if (!hit) {
      return std::nullopt;
    }
    return SnapPick(*hit, pixel, &Block::Project, snapPixels);
  }
};

TEST(Measure, PicksSnapToCornersAndMidpointsNearThePointerElseStayOnTheFace) {
  struct Case {
    glm::vec2 pixel;
    SnapKind kind;
    glm::vec3 point;
  };
  const Case cases[] = {
      // 2 px off the corner (40, 20, 10): within the 12 px.
      {{158.0f, 78.5f}, SnapKind::Vertex, {40.0f, 20.0f, 10.0f}},
      {{3.0f, 2.0f}, SnapKind::Vertex, {0.0f, 0.0f, 10.0f}},
      // Near the middle of the edge y = 0.
      {{81.0f, 4.0f}, SnapKind::EdgeMidpoint, {20.0f, 0.0f, 10.0f}},
      // On the face, far from every corner and midpoint: the hit point itself.
      {{40.0f, 60.0f}, SnapKind::Surface, {10.0f, 15.0f, 10.0f}},
      {{150.0f, 30.0f}, SnapKind::Surface, {37.5f, 7.5f, 10.0f}},
  };
  Block block;
  for (const Case& c : cases) {
    const auto picked = block.Pick(c.pixel);
    ASSERT_TRUE(picked) << c.pixel.x << "," << c.pixel.y;
    EXPECT_EQ(picked->kind, c.kind) << c.pixel.x << "," << c.pixel.y;
    EXPECT_LT(glm::distance(picked->point, c.point), 1e-3f) << c.pixel.x << "," << c.pixel.y;
  }
  // Nearer the midpoint of the edge x = 0 (15 px) than its corner (25 px), both within reach:
  // the corner wins.
  const auto corner = block.Pick({0.5f, 25.0f}, 30.0f);
  EXPECT_EQ(corner->kind, SnapKind::Vertex);
  EXPECT_EQ(corner->point, glm::vec3(0.0f, 0.0f, 10.0f));
  // With no snapping distance the corner is not caught.
  EXPECT_EQ(block.Pick({158.0f, 78.5f}, 0.0f)->kind, SnapKind::Surface);
}

TEST(Measure, PairsOfPicksAreMeasuredKeptAndLoggedUntilCleared) {
  Block block;
  platform::LogCapture log;
  Measurements measurements;
  // Corner to corner across the top face: exactly sqrt(40^2 + 20^2).
  EXPECT_FALSE(measurements.Add(*block.Pick({1.0f, 1.0f})));
  EXPECT_TRUE(measurements.Waiting());
  const auto diagonal = measurements.Add(*block.Pick({159.0f, 79.0f}));
  ASSERT_TRUE(diagonal);
  EXPECT_FLOAT_EQ(diagonal->Distance(), std::sqrt(2000.0f));
  EXPECT_TRUE(log.Has("Measure: 44.72 mm")) << testing::PrintToString(log.Lines());
  // Two points on the face, 25 mm apart along x, away from anything to snap to.
  measurements.Add(*block.Pick({40.0f, 40.0f}));
  const auto across = measurements.Add(*block.Pick({140.0f, 40.0f}));
  ASSERT_TRUE(across);
  EXPECT_NEAR(across->Distance(), 25.0f, 1e-3f);
  EXPECT_TRUE(log.Has("Measure: 25.00 mm"));
  EXPECT_EQ(measurements.Done().size(), 2u);
  // A first point waits; Clear drops it with the rest.
  measurements.Add(*block.Pick({40.0f, 40.0f}));
  measurements.Clear();
  EXPECT_TRUE(measurements.Done().empty());
  EXPECT_FALSE(measurements.Waiting());
}

TEST(Measure, TextsOfValuesAndBoxSizes) {
  EXPECT_EQ(MeasureText(25.4f), "Measure: 25.40 mm");
  EXPECT_EQ(MeasureSizeText(platform::Bounds::FromMinMax({-5, 0, 1}, {5, 20, 3.5f})),
            "Measure: 10.00 x 20.00 x 2.50 mm");
  EXPECT_EQ(MeasureSizeText(platform::Bounds{}), "Measure: 0.00 x 0.00 x 0.00 mm");
  EXPECT_NEAR(SnapPixels(96.0f), 11.34f, 0.01f);
  EXPECT_EQ(SnapPixels(0.0f), SnapPixels(96.0f));
}

}  // namespace
}  // namespace sparescope::viewer
