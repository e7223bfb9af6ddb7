// A model whose elements reuse one shape, built and linked as the viewer loads it (scene
// builder, material cache emptied after the build, material sets per element, own materials
// put on), then drawn offscreen: reused meshes of one colour go out in one instanced draw
// call, and a selected element leaves its batch for the highlight material.

#include "core/GLB.h"
#include "core/UserDefinedProperties.h"
#include "demo/DemoModel.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/scene/Scene.h"
#include "viewer/ModelManager.h"
#include "viewer/StructureDescription.h"

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

using formats::QVLT_bin;
using formats::QVLT_mat;

constexpr int SIZE = 160;
const glm::vec4 RED{0.8f, 0.1f, 0.1f, 1.0f};
const glm::vec4 BLUE{0.1f, 0.2f, 0.8f, 1.0f};

// Six boxes in a row: the first four show shape 0 (red; three of them as references), the
// fifth another red shape, the sixth a blue one.
tools::DemoModel RowOfBoxes() {
  tools::DemoModel model;
  model.folder = "row";
  model.rootName = "Row";
  model.displayName = "Row";
  model.description = "Row of boxes";
  model.orderNumber = "ROW-0";
  model.shapes.push_back({{{RED, tools::Box(glm::vec3(1.0f))}}});
  model.shapes.push_back({{{RED, tools::Box(glm::vec3(0.9f))}}});
  model.shapes.push_back({{{BLUE, tools::Box(glm::vec3(0.9f))}}});
  const std::size_t shapes[] = {0, 0, 0, 0, 1, 2};
  for (std::size_t i = 0; i < std::size(shapes); ++i) {
    tools::Element element;
    element.displayName = "Box " + std::to_string(i + 1);
    element.description = element.displayName;
    element.orderNumber = "ROW-" + std::to_string(i + 1);
    element.shape = shapes[i];
    element.position = glm::vec3(static_cast<float>(i) * 2.0f - 5.0f, 0.0f, 0.0f);
    model.elements.push_back(std::move(element));
  }
  return model;
}

class RenderInstancingTest : public ::testing::TestWithParam<GlApi> {
 protected:
  void SetUp() override {
    Reset();
    context = OffscreenContext::Create(GetParam());
    ASSERT_NE(context, nullptr) << "no " << GlApiName(GetParam()) << " context";
    renderer = std::make_unique<GlRenderer>();
    ASSERT_TRUE(renderer->Ready());
    camera.worldMatrix = Camera::LookAt({0, 0, -16}, {0, 0, 0});
    camera.backgroundColor = {0, 0, 0, 1};
    camera.fieldOfView = 40.0f;
    camera.nearClip = 0.1f;
    camera.farClip = 100.0f;
  }
  void TearDown() override {
    renderer.reset();
    context.reset();
    Reset();
  }
  static void Reset() {
    QVLT_bin::ResetForTests();
    QVLT_mat::ResetForTests();
    core::GLB::ResetForTests();
    core::UserDefinedProperties::ResetForTests();
  }

  // Builds and links the model as the viewer's loading does, with every element showing its
  // own materials.
  void Load(const tools::DemoModel& model) {
    ASSERT_TRUE(structure.ReadDescription(model.InfoXml(true), false, true));
    QVLT_bin::SetScene(&scene);
    QVLT_bin::SetBuffer(model.ModelBuffer());
    ASSERT_TRUE(QVLT_bin::BufferToScene(glm::quat(1, 0, 0, 0)));
    Node* root = QVLT_bin::RootNode();
    ASSERT_NE(root, nullptr);
    QVLT_mat::Init();
    structure.LinkElements(root, root->WorldRendererBounds(),
                           viewer::ModelManager::CalculateGreenish);
    ASSERT_EQ(structure.elements.size(), model.elements.size());
    for (const auto& element : structure.elements) {
      ASSERT_TRUE(element.has_value());
      ASSERT_EQ(element->renderers.size(), element->materials.size());
      for (std::size_t r = 0; r < element->renderers.size(); ++r) {
        element->renderers[r]->material = element->materials[r].materialORG;
      }
    }
  }

  void Select(std::size_t id) {
    auto& element = *structure.elements[id];
    for (std::size_t r = 0; r < element.renderers.size(); ++r) {
      element.renderers[r]->material = element.materials[r].materialGreenish;
    }
  }

  // The pixel at the middle of element id's face towards the camera.
  glm::ivec3 PixelOf(std::size_t id) const {
    const glm::vec3 centre =
        glm::vec3(structure.elements[id]->node->WorldMatrix() * glm::vec4(0, 0, 0, 1));
    const glm::vec4 clip = camera.ProjectionMatrix(1.0f) * camera.ViewMatrix() *
                           glm::vec4(centre - glm::vec3(0, 0, 0.45f), 1.0f);
    const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * SIZE);
    const int y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * SIZE);
    EXPECT_TRUE(x >= 0 && x < SIZE && y >= 0 && y < SIZE) << "element " << id << " off the image";
    const std::size_t at = (static_cast<std::size_t>(y) * SIZE + static_cast<std::size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2]};
  }

  void Render() { ASSERT_TRUE(renderer->RenderToImage(scene, camera, SIZE, SIZE, image)); }

  std::unique_ptr<OffscreenContext> context;
  std::unique_ptr<GlRenderer> renderer;
  Scene scene;
  Camera camera;
  viewer::StructureDescription structure;
  std::vector<std::uint8_t> image;
};

bool Reddish(const glm::ivec3& c) {
  return c.r > 60 && c.r > c.g + 40 && c.r > c.b + 40;
}
bool Greenish(const glm::ivec3& c) {
  return c.g > 60 && c.g > c.r + 30 && c.g > c.b + 30;
}

TEST_P(RenderInstancingTest, ReusedShapesOfOneColourAreOneDrawCallUntilOneIsSelected) {
  Load(RowOfBoxes());
  // Equal colours share one material object, whether the mesh is reused or not.
  const auto& own = structure.elements[0]->materials[0].materialORG;
  for (const std::size_t id : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(structure.elements[id]->materials[0].materialORG, own) << id;
  }
  EXPECT_NE(structure.elements[5]->materials[0].materialORG, own);

  Render();
  const RenderStats& stats = renderer->Stats();
  // The four boxes of shape 0 in one call, the other red box and the blue box alone.
  EXPECT_EQ(stats.drawCalls, 3);
  EXPECT_EQ(stats.instancedDrawCalls, 1);
  EXPECT_EQ(stats.instances, 6);
  EXPECT_EQ(stats.triangles, 72u);
  for (std::size_t id = 0; id < 5; ++id) {
    EXPECT_TRUE(Reddish(PixelOf(id))) << "element " << id;
  }

  Select(2);
  Render();
  EXPECT_EQ(stats.drawCalls, 4);
  EXPECT_EQ(stats.instancedDrawCalls, 1);
  EXPECT_EQ(stats.instances, 6);
  EXPECT_TRUE(Greenish(PixelOf(2)));
  for (const std::size_t id : {0u, 1u, 3u, 4u}) {
    EXPECT_TRUE(Reddish(PixelOf(id))) << "element " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Apis, RenderInstancingTest,
                         ::testing::Values(GlApi::DesktopCore33, GlApi::Gles30),
                         [](const ::testing::TestParamInfo<GlApi>& info) {
                           return info.param == GlApi::Gles30 ? "Gles30" : "Gl33";
                         });

}  // namespace
}  // namespace sparescope::platform
