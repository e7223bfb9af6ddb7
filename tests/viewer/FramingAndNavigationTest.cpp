#include "ViewerFixture.h"

#include "formats/ModelWriter.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>

namespace sparescope::viewer::test {
namespace {

// A model of one element, a box from min to max, and its description.
void ServeOneBox(platform::FakeHttp& http, const glm::vec3& min, const glm::vec3& max) {
  formats::MeshRecord m;
  for (int i = 0; i < 8; ++i) {
    m.positions.push_back(
        {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z});
  }
  m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  m.vertexCount = 8;
  m.triangleCount = 12;
  m.colour = {0.8f, 0.2f, 0.2f, 1.0f};
  formats::ModelWriter writer(1);
  writer.Write(
      formats::TransformRecord{"", "root", glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
  writer.Write(formats::TransformRecord{"root", StructureDescription::NameFromId(1),
                                        glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
  writer.Write(m);
  const auto packed = formats::QVLT_bin::Compress(writer.Take());
  http.Respond(std::string(MODEL_URL) + "/info.xml",
               platform::FakeResponse::Ok("<Model DisplayName=\"Box\"><Occurrence "
                                          "DisplayName=\"b\" DataType=\"Part\"/></Model>"));
  http.Respond(std::string(MODEL_URL) + "/000.gz",
               platform::FakeResponse::Ok({packed.begin(), packed.end()}));
  http.Respond(std::string(DOCUMENTS_URL) + "/documents.xml",
               platform::FakeResponse::Ok("<Documents/>"));
}

class FramingAndNavigation : public ViewerFixture {};

// A main camera drawn into a strip less than a pixel high has a pixel height of 0: framing a
// wide model then treats the view like a portrait one instead of dividing by zero.
TEST_F(FramingAndNavigation, AViewLessThanAPixelHighFramesAtTheLargestDistance) {
  ServeOneBox(http, {-2.0f, -0.5f, -1.0f}, {2.0f, 0.5f, 1.0f});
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
  ServeOneBox(http, {-2.0f, -0.5f, -1.0f}, {2.0f, 0.5f, 1.0f});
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
