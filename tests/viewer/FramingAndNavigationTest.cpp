#include "ViewerFixture.h"

#include "formats/ModelWriter.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>

namespace sparescope::viewer::test {
namespace {

class FramingAndNavigation : public ViewerFixture {};

// A main camera drawn into a strip less than a pixel high has a pixel height of 0: framing a
// wide model then treats the view like a portrait one instead of dividing by zero.
TEST_F(FramingAndNavigation, AViewLessThanAPixelHighFramesAtTheLargestDistance) {
  ServeBoxes(MakeBoxModel({{{-2.0f, -0.5f, -1.0f}, {2.0f, 0.5f, 1.0f}}}));
  mainCamera.viewport.w = 0.001f;  // 720 x 0.001: 0.72 pixels
  Open();
  RunUntilReady();
  ASSERT_NE(mm->instanced, nullptr);
  EXPECT_FLOAT_EQ(camScript->curDistance, 12.0f);
  Toolbar(11).InvokeClick();
  EXPECT_FLOAT_EQ(camScript->curDistance, 12.0f);
  EXPECT_FALSE(log.HasPrefix("ERROR: CenterModel=> "));
}

// Zoom all in a portrait view asks for an infinite distance for a wide model; the turn to the
// ISO view waits for the clamp like the distance does, so nothing is logged as a failure.
TEST_F(FramingAndNavigation, ZoomAllOfAWideModelInAPortraitViewTurnsAndClampsQuietly) {
  ServeBoxes(MakeBoxModel({{{-2.0f, -0.5f, -1.0f}, {2.0f, 0.5f, 1.0f}}}));
  Open();
  Frame({platform::ResizeEvent{720, 1280}});
  RunUntilReady();
  camScript->curRotX = 10.0f;
  camScript->curRotY = 20.0f;
  Toolbar(11).InvokeClick();
  EXPECT_FLOAT_EQ(camScript->curDistance, 12.0f);
  EXPECT_FLOAT_EQ(camScript->curRotX, 45.0f);
  EXPECT_FLOAT_EQ(camScript->curRotY, -45.0f);
  const glm::vec3 eye(mainCamera.worldMatrix[3]);
  EXPECT_NEAR(glm::length(eye - bb->WorldPosition()), 12.0f, 1e-4f);
  EXPECT_FALSE(log.HasPart("not finite"));
}

}  // namespace
}  // namespace sparescope::viewer::test
