#include "ViewerFixture.h"

#include "formats/ModelWriter.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <string>

namespace sparescope::viewer::test {
namespace {

class FramingAndNavigation : public ViewerFixture {};

// Where the framed box's corners show, in the view's pixels: all of them between the list,
// the toolbar and the status line, and the box filling most of that room along one axis.
void ExpectFitsTheFreeArea(const platform::Camera& camera, const platform::Bounds& box,
                           glm::vec2 view, const std::string& what) {
  const glm::mat4 viewProjection = camera.ProjectionMatrix(view.x / view.y) * camera.ViewMatrix();
  glm::vec2 low(1e9f);
  glm::vec2 high(-1e9f);
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                           (i & 4) ? box.max.z : box.min.z);
    const glm::vec4 clip = viewProjection * glm::vec4(corner, 1.0f);
    ASSERT_GT(clip.w, 0.0f) << what << ": a corner behind the camera";
    const glm::vec2 pixel = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * view;
    low = glm::min(low, pixel);
    high = glm::max(high, pixel);
  }
  EXPECT_GE(low.x, LIST_WIDTH - 0.5f) << what;
  EXPECT_LE(high.x, view.x + 0.5f) << what;
  EXPECT_GE(low.y, BAR_HEIGHT - 0.5f) << what;
  EXPECT_LE(high.y, view.y - BAR_HEIGHT + 0.5f) << what;
  const glm::vec2 room(view.x - LIST_WIDTH, view.y - 2.0f * BAR_HEIGHT);
  const glm::vec2 fill = (high - low) / room;
  EXPECT_GT(std::max(fill.x, fill.y), 0.6f) << what << ": " << fill.x << " x " << fill.y;
}

struct FramingCase {
  const char* name;
  glm::vec3 min;
  glm::vec3 max;
  int width;
  int height;
};

class FramingTable : public ViewerFixture, public ::testing::WithParamInterface<FramingCase> {};

// The first view, zoom all (from another angle) and zoom selected on a part 2 % of the model's
// size each fit their box beside the list, under the toolbar and above the status line.
TEST_P(FramingTable, FirstViewZoomAllAndZoomSelectedFitTheFreeArea) {
  const FramingCase& c = GetParam();
  const glm::vec3 size = c.max - c.min;
  const float part = 0.02f * std::max({size.x, size.y, size.z});
  ServeBoxes(MakeBoxModel({{c.min, c.max}, {c.max, c.max + glm::vec3(part)}}));
  Open();
  Frame({platform::ResizeEvent{c.width, c.height}});
  ui.SetViewSize(c.width, c.height);
  RunUntilReady();
  ASSERT_NE(mm->instanced, nullptr);
  const glm::vec2 view(static_cast<float>(c.width), static_cast<float>(c.height));
  const platform::Bounds model = mm->modelBounds;
  ExpectFitsTheFreeArea(mainCamera, model, view, "first view");

  camScript->curRotX = -20.0f;
  camScript->curRotY = 130.0f;
  Toolbar(11).InvokeClick();
  EXPECT_EQ(camScript->curRotX, 45.0f);
  EXPECT_EQ(camScript->curRotY, -45.0f);
  ExpectFitsTheFreeArea(mainCamera, model, view, "zoom all");
  EXPECT_GE(camScript->curDistance, camScript->minDistance);
  EXPECT_LE(camScript->curDistance, camScript->maxDistance);

  mm->OnSelectClick(SelectButton(1));
  Toolbar(12).InvokeClick();
  const platform::Bounds selected = ModelManager::GetBoundingBox(*mm->Element(1)->node);
  EXPECT_EQ(bb->WorldPosition(), selected.Center());
  ExpectFitsTheFreeArea(mainCamera, selected, view, "zoom selected");
  // The wheel may come as close as the part's largest edge.
  EXPECT_NEAR(camScript->minDistance, std::min(part, camScript->curDistance), 1e-6f);
  EXPECT_LE(camScript->curDistance, camScript->maxDistance);
  EXPECT_FALSE(log.HasPrefix("ERROR: CenterModel=> "));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTable,
    ::testing::Values(
        FramingCase{"WideLandscape", {-2, -0.25f, -0.5f}, {2, 0.25f, 0.5f}, 1280, 720},
        FramingCase{"WidePortrait", {-2, -0.25f, -0.5f}, {2, 0.25f, 0.5f}, 720, 1280},
        // A geared motor, 624 mm high, off the origin.
        FramingCase{"TallLandscape", {2, 0, 1}, {2.169f, 0.624f, 1.255f}, 1280, 720},
        FramingCase{"TallPortrait", {2, 0, 1}, {2.169f, 0.624f, 1.255f}, 720, 1280},
        FramingCase{"FlatLandscape", {-1, -0.01f, -1}, {1, 0.01f, 1}, 1280, 720},
        FramingCase{"FlatPortrait", {-1, -0.01f, -1}, {1, 0.01f, 1}, 720, 1280},
        FramingCase{"NarrowStrip", {-2, -0.25f, -0.5f}, {2, 0.25f, 0.5f}, 2400, 500}),
    [](const auto& info) { return std::string(info.param.name); });

// Hiding every part leaves nothing to frame: zoom all keeps the framing and its limits, and
// the wheel goes on working.
TEST_F(FramingAndNavigation, ZoomAllWithEverythingHiddenKeepsTheLimits) {
  ServeBoxes(MakeBoxModel({{{-2.0f, -0.5f, -1.0f}, {2.0f, 0.5f, 1.0f}}}));
  Open();
  RunUntilReady();
  const float minimum = camScript->minDistance;
  const float maximum = camScript->maxDistance;
  const glm::vec3 marker = bb->WorldPosition();
  ASSERT_GT(minimum, 0.0f);
  mm->ToggleAll();
  Toolbar(11).InvokeClick();
  EXPECT_EQ(camScript->minDistance, minimum);
  EXPECT_EQ(camScript->maxDistance, maximum);
  EXPECT_EQ(bb->WorldPosition(), marker);
  EXPECT_EQ(camScript->curRotX, 45.0f);
  const float before = camScript->curDistance;
  Frame({platform::MouseMoveEvent{600, 300}, platform::MouseWheelEvent{0.0f, 1.0f}});
  EXPECT_NEAR(camScript->curDistance, std::max(minimum, before * 0.88f), 1e-5f);
}

}  // namespace
}  // namespace sparescope::viewer::test
