// Section planes drawn offscreen, in a GL 3.3 core and a GLES 3.0 context, each with clip
// distances and with the discard fallback: what a plane cuts away is not drawn, and the cut is
// capped in each part's own colour with a hatch. The images go to render-out/ as PNG files.

#include "platform/image/Image.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/OffscreenContext.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

constexpr int SIZE = 160;

struct Rgba {
  int r, g, b;
};

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool IsBackground(const Rgba& c) {
  return c.r == 0 && c.g == 0 && c.b == 255;
}

// A closed box centred at the origin; inward: turned inside out, the walls of a cavity;
// rewound: wound the other way, its normals still outward (as double-sided materials allow).
std::shared_ptr<Mesh> MakeBox(float size, bool inward = false, bool rewound = false) {
  auto mesh = std::make_shared<Mesh>();
  const float half = size * 0.5f;
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      const glm::vec3 normal = axes[axis] * sign;
      const glm::vec3 u = axes[(axis + 1) % 3] * sign;
      const glm::vec3 v = glm::cross(normal, u);
      const auto base = static_cast<std::uint32_t>(mesh->positions.size());
      for (const glm::vec2 corner :
           {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
        mesh->positions.push_back((normal + u * corner.x + v * corner.y) * half);
        mesh->normals.push_back(inward ? -normal : normal);
      }
      const std::uint32_t outward[] = {0, 1, 2, 0, 2, 3};
      const std::uint32_t flipped[] = {0, 2, 1, 0, 3, 2};
      for (const std::uint32_t index : inward != rewound ? flipped : outward) {
        mesh->indices.push_back(base + index);
      }
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

class SectionRenderTest : public ::testing::TestWithParam<std::tuple<GlApi, bool>> {
 protected:
  void SetUp() override {
    context = OffscreenContext::Create(std::get<0>(GetParam()));
    ASSERT_NE(context, nullptr);
    renderer = std::make_unique<GlRenderer>();
    ASSERT_TRUE(renderer->Ready());
    renderer->UseClipDistances(std::get<1>(GetParam()));
    // From the right, above and in front: a cut at x = 0 keeping x <= 0 faces the eye.
    camera.worldMatrix = Camera::LookAt({4, 2, -6}, {0, 0, 0});
    camera.backgroundColor = {0, 0, 1, 1};
    camera.fieldOfView = 40.0f;
    camera.nearClip = 0.1f;
    camera.farClip = 100.0f;
  }
  void TearDown() override {
    renderer.reset();
    context.reset();
  }

  Node& Add(const std::string& name, std::shared_ptr<const Mesh> mesh, const glm::vec4& color,
            const char* shader = "Specular") {
    auto material = std::make_shared<Material>();
    material->shaderName = shader;
    material->SetColor("_Color", color);
    Node* node = scene.CreateNode(name);
    node->AddMeshHolder().mesh = std::move(mesh);
    node->AddRenderer().material = std::move(material);
    return *node;
  }

  void Cut(std::initializer_list<glm::vec4> planes) {
    camera.clipPlaneCount = static_cast<int>(planes.size());
    std::copy(planes.begin(), planes.end(), camera.clipPlanes.begin());
  }

  void Render(const std::string& name) {
    ASSERT_TRUE(renderer->RenderToImage(scene, camera, SIZE, SIZE, image));
    const char* binary = std::getenv("SPARESCOPE_TEST_BINARY_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(binary != nullptr ? binary : ".") / "render-out";
    std::filesystem::create_directories(folder);
    const bool gles = std::get<0>(GetParam()) == GlApi::Gles30;
    const bool distances = renderer->ClipDistances();
    EXPECT_TRUE(WritePng(folder / ("section_" + name + (gles ? "_gles" : "_gl") +
                                   (distances ? "_distance.png" : "_discard.png")),
                         SIZE, SIZE, 4, image));
  }

  Rgba At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * SIZE + static_cast<std::size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2]};
  }
  glm::ivec2 PixelOf(const glm::vec3& world) const {
    const glm::vec4 clip =
        camera.ProjectionMatrix(1.0f) * camera.ViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {std::clamp(static_cast<int>((ndc.x * 0.5f + 0.5f) * SIZE), 0, SIZE - 1),
            std::clamp(static_cast<int>((0.5f - ndc.y * 0.5f) * SIZE), 0, SIZE - 1)};
  }
  Rgba AtWorld(const glm::vec3& world) const {
    const glm::ivec2 pixel = PixelOf(world);
    return At(pixel.x, pixel.y);
  }
  // The pixels of a square of side 2 * radius + 1 around where a world point falls.
  std::vector<Rgba> Around(const glm::vec3& world, int radius) const {
    const glm::ivec2 centre = PixelOf(world);
    std::vector<Rgba> pixels;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y) {
      for (int x = centre.x - radius; x <= centre.x + radius; ++x) {
        pixels.push_back(At(std::clamp(x, 0, SIZE - 1), std::clamp(y, 0, SIZE - 1)));
      }
    }
    return pixels;
  }

  std::unique_ptr<OffscreenContext> context;
  std::unique_ptr<GlRenderer> renderer;
  Scene scene;
  Camera camera;
  std::vector<std::uint8_t> image;
};

// A cap: every pixel of the patch in the part's colour (channel of the part's hue well above
// the others), in two tones, the fill and the hatch lines, at least 60 apart in brightness.
void ExpectHatchedCap(const std::vector<Rgba>& patch, int channel) {
  int brightest = 0;
  int darkest = 3 * 255;
  for (const Rgba& c : patch) {
    const int values[3] = {c.r, c.g, c.b};
    const int main = values[channel];
    const int other = std::max(values[(channel + 1) % 3], values[(channel + 2) % 3]);
    EXPECT_GT(main, other + 40) << c;
    brightest = std::max(brightest, c.r + c.g + c.b);
    darkest = std::min(darkest, c.r + c.g + c.b);
  }
  EXPECT_GT(brightest - darkest, 60) << "no hatch: " << darkest << " to " << brightest;
}

TEST_P(SectionRenderTest, APlaneCutsAwayItsSideAndCapsTheCut) {
  Add("box", MakeBox(2.0f), {0.9f, 0.1f, 0.1f, 1});
  const glm::vec3 cutAway{0.9f, 0.8f, 0.8f};  // on the box's right face, near its back
  const glm::vec3 kept{-0.5f, 0.0f, -1.0f};   // on its front face, left of the cut
  Render("uncut");
  EXPECT_GT(AtWorld(cutAway).r, 120) << AtWorld(cutAway);

  Cut({{-1, 0, 0, 0}});  // keeps x <= 0
  Render("cut");
  EXPECT_TRUE(IsBackground(AtWorld(cutAway))) << AtWorld(cutAway);
  EXPECT_GT(AtWorld(kept).r, 120) << AtWorld(kept);
  ExpectHatchedCap(Around({0, 0, 0}, 6), 0);

  // The box's draw and its cap's.
  EXPECT_EQ(renderer->Stats().drawCalls, 2);

  // Without caps the cut stays open: through it the inside's back faces are not drawn.
  camera.capSections = false;
  Render("open");
  EXPECT_TRUE(IsBackground(AtWorld({0, 0, 0}))) << AtWorld({0, 0, 0});
  EXPECT_GT(AtWorld(kept).r, 120) << AtWorld(kept);

  // Flipped, the other half stays, and its cut faces away from the eye.
  camera.capSections = true;
  Cut({{1, 0, 0, 0}});
  Render("flipped");
  EXPECT_GT(AtWorld(cutAway).r, 120) << AtWorld(cutAway);
  EXPECT_TRUE(IsBackground(AtWorld({-0.9f, -0.8f, -1.0f}))) << AtWorld({-0.9f, -0.8f, -1.0f});
}

// A housing (outer walls red, a cavity inside) with a green block in the cavity: the cut shows
// the wall's thickness capped in red, the block's section in green and, between them, the
// cavity's far walls.
TEST_P(SectionRenderTest, AHousingCutShowsItsWallThicknessAndEachPartsOwnCap) {
  Node& housing = Add("housing", MakeBox(2.0f), {0.9f, 0.1f, 0.1f, 1});
  Add("cavity", MakeBox(1.4f, true), {0.9f, 0.1f, 0.1f, 1}).SetParent(&housing);
  Add("block", MakeBox(0.6f), {0.1f, 0.8f, 0.1f, 1}, "Standard");
  Cut({{-1, 0, 0, 0}});
  Render("housing");
  ExpectHatchedCap(Around({0, 0, 0.86f}, 2), 0);
  ExpectHatchedCap(Around({0, 0, -0.86f}, 2), 0);
  ExpectHatchedCap(Around({0, 0.05f, 0}, 2), 1);
  const Rgba cavity = AtWorld({0, 0, 0.5f});
  EXPECT_GT(cavity.r, cavity.g + 40) << cavity;
  EXPECT_FALSE(IsBackground(cavity));

  // A second plane keeps y <= 0 as well: what lies above it is gone, and the block shows its
  // cut along that plane too.
  Cut({{-1, 0, 0, 0}, {0, -1, 0, 0}});
  Render("housing_two_planes");
  const Rgba blockTop = AtWorld({-0.15f, 0, 0});
  EXPECT_GT(blockTop.g, blockTop.r + 40) << blockTop;
  ExpectHatchedCap(Around({-0.5f, 0, -0.85f}, 2), 0);
  EXPECT_TRUE(IsBackground(AtWorld({0.5f, 0.9f, -0.8f}))) << AtWorld({0.5f, 0.9f, -0.8f});
}

// Only what a plane runs through gets a cap's draw, and what lies wholly on the cut side is not
// drawn at all.
TEST_P(SectionRenderTest, WhatIsCutAwayWhollyIsNotDrawnAndWhatIsNotCutGetsNoCap) {
  Add("cut away", MakeBox(1.0f), {0.9f, 0.1f, 0.1f, 1}).SetLocalPosition({3, 0, 0});
  Add("cut through", MakeBox(1.0f), {0.9f, 0.1f, 0.1f, 1});
  Add("kept", MakeBox(1.0f), {0.9f, 0.1f, 0.1f, 1}).SetLocalPosition({-3, 0, 0});
  Render("three_boxes_uncut");
  EXPECT_EQ(renderer->Stats().drawCalls, 3);
  Cut({{-1, 0, 0, 0}});
  Render("three_boxes");
  EXPECT_EQ(renderer->Stats().drawCalls, 3);  // two boxes, one cap
  EXPECT_EQ(renderer->Stats().instances, 3);
  ExpectHatchedCap(Around({0, 0, 0}, 2), 0);
}

// A double-sided material draws a box wound either way; cut, it is capped where the cut opens
// it and nowhere else, whichever way it is wound.
TEST_P(SectionRenderTest, ADoubleSidedBoxWoundEitherWayIsCappedOnlyWhereCut) {
  for (const bool rewound : {false, true}) {
    SCOPED_TRACE(rewound ? "rewound" : "wound as the renderer's front faces");
    scene.Clear();
    Add("box", MakeBox(2.0f, false, rewound), {0.9f, 0.1f, 0.1f, 1},
        "Ciconia Studio/Double Sided/Standard/Diffuse Bump");
    Cut({{-1, 0, 0, 0}});
    Render(rewound ? "double_sided_rewound" : "double_sided");
    ExpectHatchedCap(Around({0, 0, 0}, 6), 0);
    // The kept front face is lit, one even shade: no hatch.
    int brightest = 0;
    int darkest = 3 * 255;
    for (const Rgba& c : Around({-0.5f, 0.0f, -1.0f}, 4)) {
      EXPECT_GT(c.r, c.g + 40) << c;
      brightest = std::max(brightest, c.r + c.g + c.b);
      darkest = std::min(darkest, c.r + c.g + c.b);
    }
    EXPECT_LT(brightest - darkest, 20) << "hatched where nothing is cut";
  }
}

// With a plane on, a shadow in the flat mode comes only from what is kept.
TEST_P(SectionRenderTest, WhatIsCutAwayCastsNoShadow) {
  camera.worldMatrix = Camera::LookAt({0, 6, -7}, {0.5f, 0, 0});
  const DirectionalLight light{glm::vec3(1, -1, 0), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  auto ground = std::make_shared<Mesh>();
  ground->positions = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
  ground->normals.assign(4, glm::vec3(0, 1, 0));
  ground->indices = {0, 1, 2, 0, 2, 3};
  ground->RecalculateBounds();
  Add("ground", ground, {0.9f, 0.9f, 0.9f, 1}, "Flat With Shadows");
  Add("cube", MakeBox(1.0f), {0.9f, 0.9f, 0.9f, 1}, "Flat With Shadows")
      .SetLocalPosition({0, 0.5f, 2.0f});
  Render("shadow_uncut");
  const Rgba shadowed = AtWorld({1.1f, 0, 2.0f});
  const Rgba lit = AtWorld({-2.0f, 0, 0.5f});
  EXPECT_LT(shadowed.r, lit.r * 7 / 10) << shadowed << " vs " << lit;
  // Keeps y <= 0.01: the ground stays, the cube is cut away but for a sliver at its foot.
  Cut({{0, -1, 0, 0.01f}});
  Render("shadow_cut");
  const Rgba uncovered = AtWorld({1.1f, 0, 2.0f});
  EXPECT_GT(uncovered.r, lit.r * 9 / 10) << uncovered << " vs " << lit;
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, SectionRenderTest,
    ::testing::Combine(::testing::Values(GlApi::DesktopCore33, GlApi::Gles30), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<GlApi, bool>>& info) {
      return std::string(std::get<0>(info.param) == GlApi::DesktopCore33 ? "GL33" : "GLES30") +
             (std::get<1>(info.param) ? "ClipDistance" : "Discard");
    });

}  // namespace
}  // namespace sparescope::platform
