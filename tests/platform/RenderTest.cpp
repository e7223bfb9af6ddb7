// Offscreen renders checked by their pixels, every test once in a GL 3.3 core context and
// once in a GLES 3.0 context. The images are written as PNG files below the build folder
// (render-out/) for a person to look at.

#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Resources.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

constexpr int SIZE = 128;
const glm::vec4 BACKGROUND{0.0f, 0.0f, 1.0f, 1.0f};

struct Rgba {
  int r, g, b, a;
  int Sum() const { return r + g + b; }
};

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// A box of the given size centred at the origin, four vertices per face so each face has
// its own normal; open = without its top (+y) face.
std::shared_ptr<Mesh> MakeBox(const glm::vec3& size, bool open = false) {
  auto mesh = std::make_shared<Mesh>();
  const glm::vec3 half = size * 0.5f;
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      if (open && axis == 1 && sign > 0) {
        continue;
      }
      const glm::vec3 normal = axes[axis] * sign;
      const glm::vec3 u = axes[(axis + 1) % 3] * sign;
      const glm::vec3 v = glm::cross(normal, u);
      const auto base = static_cast<std::uint32_t>(mesh->positions.size());
      for (const glm::vec2 corner :
           {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
        mesh->positions.push_back((normal + u * corner.x + v * corner.y) * half);
        mesh->normals.push_back(normal);
        mesh->uvs.push_back(corner * 0.5f + 0.5f);
      }
      for (const std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) {
        mesh->indices.push_back(base + index);
      }
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

// A square in the y = 0 plane facing up (size x size), or facing -z when vertical is set.
std::shared_ptr<Mesh> MakeQuad(float size, bool facingMinusZ = false) {
  auto mesh = std::make_shared<Mesh>();
  const float h = size * 0.5f;
  if (facingMinusZ) {
    mesh->positions = {{h, -h, 0}, {-h, -h, 0}, {-h, h, 0}, {h, h, 0}};
    mesh->normals.assign(4, glm::vec3(0, 0, -1));
  } else {
    mesh->positions = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    mesh->normals.assign(4, glm::vec3(0, 1, 0));
  }
  mesh->indices = {0, 1, 2, 0, 2, 3};
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<Mesh> MakeSphere(float radius, int rings = 32, int sectors = 48) {
  auto mesh = std::make_shared<Mesh>();
  for (int ring = 0; ring <= rings; ++ring) {
    const float theta = glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
    for (int sector = 0; sector <= sectors; ++sector) {
      const float phi =
          2.0f * glm::pi<float>() * static_cast<float>(sector) / static_cast<float>(sectors);
      const glm::vec3 normal(std::sin(theta) * std::cos(phi), std::cos(theta),
                             std::sin(theta) * std::sin(phi));
      mesh->positions.push_back(normal * radius);
      mesh->normals.push_back(normal);
    }
  }
  const auto row = static_cast<std::uint32_t>(sectors + 1);
  for (std::uint32_t ring = 0; ring < static_cast<std::uint32_t>(rings); ++ring) {
    for (std::uint32_t sector = 0; sector < static_cast<std::uint32_t>(sectors); ++sector) {
      const std::uint32_t a = ring * row + sector;
      const std::uint32_t b = a + row;
      mesh->indices.insert(mesh->indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<Material> MakeMaterial(const std::string& shader, const glm::vec4& color) {
  auto material = std::make_shared<Material>();
  material->name = shader;
  material->shaderName = shader;
  material->SetColor("_Color", color);
  return material;
}

// How the materials code sets up the physically based blend modes.
void SetStandardBlend(Material& material, int source, int destination, int zWrite,
                      const char* keyword, int queue) {
  material.SetInt("_SrcBlend", source);
  material.SetInt("_DstBlend", destination);
  material.SetInt("_ZWrite", zWrite);
  for (const char* each : {"_ALPHATEST_ON", "_ALPHABLEND_ON", "_ALPHAPREMULTIPLY_ON"}) {
    material.DisableKeyword(each);
  }
  if (keyword != nullptr) {
    material.EnableKeyword(keyword);
  }
  material.renderQueue = queue;
}

Node* AddDrawn(Scene& scene, const std::string& name, std::shared_ptr<const Mesh> mesh,
               std::shared_ptr<Material> material, const glm::vec3& position = glm::vec3(0)) {
  Node* node = scene.CreateNode(name);
  node->AddMeshHolder().mesh = std::move(mesh);
  node->AddRenderer().material = std::move(material);
  node->SetLocalPosition(position);
  return node;
}

class RenderTest : public ::testing::TestWithParam<GlApi> {
 protected:
  void SetUp() override {
    context = OffscreenContext::Create(GetParam());
    ASSERT_NE(context, nullptr) << "no " << GlApiName(GetParam()) << " context";
    renderer = std::make_unique<GlRenderer>();
    ASSERT_TRUE(renderer->Ready());
    ASSERT_EQ(renderer->IsGles(), GetParam() == GlApi::Gles30);
    camera.worldMatrix = Camera::LookAt({0, 0, -6}, {0, 0, 0});
    camera.backgroundColor = BACKGROUND;
    camera.fieldOfView = 40.0f;
    camera.nearClip = 0.1f;
    camera.farClip = 100.0f;
  }

  void TearDown() override {
    renderer.reset();
    context.reset();
  }

  // Renders, writes the PNG and returns the pixels.
  void Render(const std::string& name, int samples = 1) {
    ASSERT_TRUE(renderer->RenderToImage(scene, camera, SIZE, SIZE, image, samples));
    ASSERT_EQ(image.size(), static_cast<std::size_t>(SIZE * SIZE * 4));
    WritePng(name);
  }

  void WritePng(const std::string& name) const {
    const char* binary = std::getenv("SPARESCOPE_TEST_BINARY_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(binary != nullptr ? binary : ".") / "render-out";
    std::filesystem::create_directories(folder);
    std::string file = name + (GetParam() == GlApi::Gles30 ? "_gles.png" : "_gl.png");
    for (char& c : file) {
      if (c == '/' || c == ' ') {
        c = '_';
      }
    }
    EXPECT_TRUE(platform::WritePng(folder / file, SIZE, SIZE, 4, image)) << file;
  }

  // Pixel at column x, row y from the top.
  Rgba At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * SIZE + x) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }
  // The pixel a world point falls on.
  Rgba AtWorld(const glm::vec3& world) const {
    const glm::vec4 clip =
        camera.ProjectionMatrix(1.0f) * camera.ViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const int x = static_cast<int>((ndc.x * 0.5f + 0.5f) * SIZE);
    const int y = static_cast<int>((0.5f - ndc.y * 0.5f) * SIZE);
    EXPECT_TRUE(x >= 0 && x < SIZE && y >= 0 && y < SIZE) << "point off the image";
    return At(std::clamp(x, 0, SIZE - 1), std::clamp(y, 0, SIZE - 1));
  }
  Rgba Centre() const { return At(SIZE / 2, SIZE / 2); }
  void ExpectBackgroundCorners() const {
    for (const auto& [x, y] :
         {std::pair{0, 0}, {SIZE - 1, 0}, {0, SIZE - 1}, {SIZE - 1, SIZE - 1}}) {
      const Rgba c = At(x, y);
      EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 255) << "corner " << x << "," << y << " " << c;
    }
  }

  std::unique_ptr<OffscreenContext> context;
  std::unique_ptr<GlRenderer> renderer;
  Scene scene;
  Camera camera;
  std::vector<std::uint8_t> image;
};

bool IsRed(const Rgba& c) {
  return c.r > 90 && c.r > c.g + 60 && c.r > c.b + 60;
}

TEST_P(RenderTest, OpaqueRedCubeInEveryOpaqueShader) {
  // The opaque shader of each render mode, plus a name no shader answers to.
  const char* shaders[] = {"QVLT/QVLT MatCap_NEW",
                           "Specular",
                           "Standard",
                           "Ciconia Studio/Double Sided/Standard/Diffuse Bump",
                           "Flat With Shadows",
                           "No/Such Shader"};
  const DirectionalLight light{glm::vec3(0.3f, -0.5f, 1.0f), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  for (const char* shader : shaders) {
    SCOPED_TRACE(shader);
    scene.Clear();
    auto material = MakeMaterial(shader, {1, 0, 0, 1});
    material->SetFloat("_Glossiness", 0.6f);
    material->SetFloat("_Metallic", 0.75f);
    material->SetFloat("_Shininess", 0.2f);
    material->SetTexture("_MatCap", Resources::LoadTexture(MATCAP_FRONTLIT));
    Node* cube = AddDrawn(scene, "cube", MakeBox(glm::vec3(2)), material);
    cube->SetLocalRotation(glm::quat(glm::vec3(0.4f, 0.6f, 0.0f)));
    Render(std::string("opaque_") + shader);
    EXPECT_TRUE(IsRed(Centre())) << Centre();
    ExpectBackgroundCorners();
    EXPECT_EQ(renderer->Stats().drawCalls, 1);
    EXPECT_EQ(renderer->Stats().triangles, 12u);
  }
}

TEST_P(RenderTest, ReadingBackTheBoundFramebufferGivesTheImageTheOffscreenRenderGives) {
  // A window's picture is read back from the frame drawn for it: the same pixels as the
  // offscreen image of the same scene, top row first, and opaque whatever the alpha drawn.
  auto material = MakeMaterial("QVLT/QVLT MatCap_NEW", {1, 0, 0, 1});
  material->SetTexture("_MatCap", Resources::LoadTexture(MATCAP_FRONTLIT));
  Node* cube = AddDrawn(scene, "cube", MakeBox(glm::vec3(2)), material);
  cube->SetLocalPosition({0.8f, 0.9f, 0.0f});  // off centre: a flipped image differs
  camera.backgroundColor = {0.0f, 0.0f, 1.0f, 0.0f};
  ASSERT_TRUE(renderer->RenderToImage(scene, camera, SIZE, SIZE, image));
  std::vector<std::uint8_t> offscreen = image;
  for (std::size_t i = 3; i < offscreen.size(); i += 4) {
    offscreen[i] = 255;
  }

  GLuint framebuffer = 0;
  GLuint buffers[2] = {};
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(2, buffers);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, SIZE, SIZE);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, SIZE, SIZE);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            buffers[1]);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  ASSERT_TRUE(renderer->Render(scene, camera, SIZE, SIZE));
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  ASSERT_TRUE(GlRenderer::ReadFramebuffer(SIZE, SIZE, image));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(2, buffers);
  WritePng("read_back");

  ASSERT_EQ(image.size(), offscreen.size());
  EXPECT_TRUE(image == offscreen) << "the read-back frame differs from the offscreen image";
  // Not a trivial picture: the cube is in it, in the upper half only (read in GL's order,
  // bottom row first, it would be in the lower half).
  int redTop = 0;
  int redBottom = 0;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      (y < SIZE / 2 ? redTop : redBottom) += IsRed(At(x, y)) ? 1 : 0;
    }
  }
  EXPECT_GT(redTop, 100);
  EXPECT_GT(redTop, 4 * redBottom);
  EXPECT_EQ(At(SIZE - 1, SIZE - 1).a, 255);
  EXPECT_FALSE(GlRenderer::ReadFramebuffer(0, SIZE, image));
  EXPECT_TRUE(image.empty());
}

TEST_P(RenderTest, MeshesBelowAndAboveSixteenBitIndicesDrawTheirTriangles) {
  // Meshes of up to 65,535 vertices are drawn with 16-bit indices, larger ones with 32-bit:
  // a triangle whose corners are the last positions of either shows where it should.
  const DirectionalLight light{glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  for (const std::uint32_t vertices : {65535u, 65536u, 70000u}) {
    SCOPED_TRACE(vertices);
    scene.Clear();
    auto mesh = std::make_shared<Mesh>();
    // Every position but the last three lies far behind the camera.
    mesh->positions.assign(vertices, glm::vec3(0.0f, 0.0f, -50.0f));
    mesh->positions[vertices - 3] = {-1.5f, -1.5f, 0.0f};
    mesh->positions[vertices - 2] = {0.0f, 1.5f, 0.0f};
    mesh->positions[vertices - 1] = {1.5f, -1.5f, 0.0f};
    mesh->normals.assign(vertices, glm::vec3(0.0f, 0.0f, -1.0f));
    mesh->indices = {vertices - 3, vertices - 2, vertices - 1,
                     vertices - 1, vertices - 2, vertices - 3};
    mesh->RecalculateBounds();
    auto material = MakeMaterial("Standard", {1, 0, 0, 1});
    AddDrawn(scene, "triangle", mesh, material);
    Render("index_width_" + std::to_string(vertices));
    EXPECT_TRUE(IsRed(Centre())) << Centre();
    ExpectBackgroundCorners();
  }
}

TEST_P(RenderTest, CoarseStandInsAreDrawnOnlyWhereTheyStayWithinThePixelsAllowed) {
  // The stand-in is a smaller box, so the picture tells which of the two was drawn.
  auto material = MakeMaterial("Standard", {1, 0, 0, 1});
  const auto full = MakeBox(glm::vec3(2));
  AddDrawn(scene, "box", full, material);
  const glm::vec3 edge(0.8f, 0.0f, -1.0f);  // inside the full box's face, outside the small one
  CoarseMeshes coarse;
  coarse[full->Id()] = {MakeBox(glm::vec3(0.5f)), 0.001f, full->Version()};
  struct Case {
    const char* what;
    float error;
    bool sameVersion;
    bool set;
    bool coarseDrawn;
  };
  const Case cases[] = {
      {"within the pixels", 0.001f, true, true, true},
      {"too far off at this distance", 0.5f, true, true, false},
      {"made from another version", 0.001f, false, true, false},
      {"none set", 0.001f, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    coarse[full->Id()].error = c.error;
    coarse[full->Id()].fullVersion = full->Version() + (c.sameVersion ? 0 : 1);
    renderer->SetCoarseMeshes(c.set ? &coarse : nullptr, 2.0f);
    Render(std::string("coarse_") + c.what);
    EXPECT_EQ(renderer->Stats().coarseMeshes, c.coarseDrawn ? 1 : 0);
    EXPECT_TRUE(IsRed(Centre())) << Centre();
    EXPECT_EQ(IsRed(AtWorld(edge)), !c.coarseDrawn) << AtWorld(edge);
  }
  renderer->SetCoarseMeshes(nullptr);
}

TEST_P(RenderTest, UnknownShaderIsLoggedOnce) {
  LogCapture log;
  AddDrawn(scene, "cube", MakeBox(glm::vec3(2)), MakeMaterial("Oculine/OutlineMask", {1, 0, 0, 1}));
  Render("unknown_shader");
  Render("unknown_shader");
  EXPECT_TRUE(IsRed(Centre())) << Centre();
  int lines = 0;
  for (const std::string& line : log.Lines()) {
    lines += line ==
             "GlRenderer: unknown shader \"Oculine/OutlineMask\", drawn with the default "
             "shader";
  }
  EXPECT_EQ(lines, 1);
}

// How a red cube with alpha 0.5 (or the given alpha) over the blue background comes out.
enum class Expect { Blended, Solid, Hidden };

TEST_P(RenderTest, TransparentAndBlendModes) {
  struct Case {
    const char* name;
    const char* shader;
    float alpha;
    int source, destination, zWrite;  // Standard only; -1 leaves the properties unset
    const char* keyword;
    int queue;
    Expect expect;
  } cases[] = {
      {"transparent_diffuse", "Transparent/Diffuse", 0.5f, -1, -1, -1, nullptr, 2000,
       Expect::Blended},
      {"double_sided_transparent", "Ciconia Studio/Double Sided/Transparent/Diffuse Bump2", 0.5f,
       -1, -1, -1, nullptr, -1, Expect::Blended},
      {"standard_transparent", "Standard", 0.5f, 1, 10, 0, "_ALPHAPREMULTIPLY_ON", 3000,
       Expect::Blended},
      {"standard_fade", "Standard", 0.5f, 5, 10, 0, "_ALPHABLEND_ON", 3000, Expect::Blended},
      {"standard_opaque", "Standard", 0.5f, 1, 0, 1, nullptr, -1, Expect::Solid},
      {"standard_cutout_below", "Standard", 0.3f, 1, 0, 1, "_ALPHATEST_ON", 2450, Expect::Hidden},
      {"standard_cutout_above", "Standard", 0.8f, 1, 0, 1, "_ALPHATEST_ON", 2450, Expect::Solid},
  };
  const DirectionalLight light{glm::vec3(0, 0, 1), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.Clear();
    auto material = MakeMaterial(c.shader, {1, 0, 0, c.alpha});
    material->SetFloat("_Metallic", 0.0f);
    material->SetFloat("_Glossiness", 0.0f);
    if (c.source >= 0) {
      SetStandardBlend(*material, c.source, c.destination, c.zWrite, c.keyword, c.queue);
    } else {
      material->renderQueue = c.queue;
    }
    AddDrawn(scene, "cube", MakeBox(glm::vec3(2)), material);
    Render(c.name);
    const Rgba centre = Centre();
    switch (c.expect) {
      case Expect::Blended:
        EXPECT_TRUE(centre.r > 60 && centre.r < 200 && centre.b > 60 && centre.b < 200) << centre;
        break;
      case Expect::Solid:
        EXPECT_TRUE(IsRed(centre) && centre.b < 20) << centre;
        break;
      case Expect::Hidden:
        EXPECT_TRUE(centre.r == 0 && centre.b == 255) << centre;
        break;
    }
    ExpectBackgroundCorners();
  }
}

TEST_P(RenderTest, DoubleSidedLightsTheInsideOfAnOpenBox) {
  // Looking down into a box without a lid, lit from above: only back faces are in view.
  camera.worldMatrix = Camera::LookAt({0, 6, 0.01f}, {0, 0, 0});
  const DirectionalLight light{glm::vec3(0.2f, -1.0f, 0.3f), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  const auto box = MakeBox({3, 1, 3}, true);
  struct Case {
    const char* shader;
    bool insideVisible;
  } cases[] = {{"Ciconia Studio/Double Sided/Standard/Diffuse Bump", true}, {"Specular", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader);
    scene.Clear();
    AddDrawn(scene, "box", box, MakeMaterial(c.shader, {1, 1, 1, 1}));
    Render(std::string("open_box_") + c.shader);
    const Rgba floor = Centre();
    if (c.insideVisible) {
      // The floor's flipped normal faces the light: far brighter than the ambient term alone.
      EXPECT_TRUE(floor.r > 180 && floor.g > 180 && floor.b > 180) << floor;
    } else {
      EXPECT_TRUE(floor.r == 0 && floor.b == 255) << floor;
    }
  }
}

TEST_P(RenderTest, FlatModeCastsAShadowOnTheGround) {
  camera.worldMatrix = Camera::LookAt({0, 6, -7}, {0.5f, 0, 0});
  const DirectionalLight light{glm::vec3(1, -1, 0), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  const auto flat = MakeMaterial("Flat With Shadows", {0.9f, 0.9f, 0.9f, 1});
  AddDrawn(scene, "ground", MakeQuad(10), flat);
  AddDrawn(scene, "cube", MakeBox(glm::vec3(1)), flat, {0, 0.5f, 0});
  Render("flat_shadow");
  // The light falls towards +x at 45 degrees: the cube's shadow covers x in (0.5, 1.5).
  const Rgba shadowed = AtWorld({1.1f, 0, 0});
  const Rgba lit = AtWorld({1.1f, 0, 2.5f});
  const Rgba litOtherSide = AtWorld({-2.0f, 0, 0});
  EXPECT_LT(shadowed.Sum(), lit.Sum() * 6 / 10) << shadowed << " vs " << lit;
  EXPECT_NEAR(lit.Sum(), litOtherSide.Sum(), 6) << "flat shading varies across one face";
  EXPECT_GT(renderer->Stats().shadowDrawCalls, 0);
}

// Shadows darken only what something hides from the light: a face turned to the light is as
// bright as the same face drawn without a shadow map (ambient plus the diffuse term), the ground
// behind the cube is darkened by the shadow strength, and a face turned away keeps the ambient
// term alone.
TEST_P(RenderTest, FlatModeShadowsOnlyWhatIsHiddenFromTheLight) {
  camera.worldMatrix = Camera::LookAt({4, 5, -6}, {0.5f, 0.3f, 0});
  const DirectionalLight light{glm::vec3(1, -1, 0), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  const glm::vec4 grey{0.9f, 0.9f, 0.9f, 1};
  const auto flat = MakeMaterial("Flat With Shadows", grey);
  AddDrawn(scene, "ground", MakeQuad(10), flat);
  AddDrawn(scene, "cube", MakeBox(glm::vec3(1)), flat, {0, 0.5f, 0});
  // A cube on its edge, its top turned to 87 degrees from the light: lit at a grazing angle,
  // where a shadow map most easily shadows a face by itself.
  Node* tilted = AddDrawn(scene, "tilted", MakeBox(glm::vec3(1)), flat, {-2.0f, 1.0f, 1.5f});
  tilted->SetLocalRotation(glm::angleAxis(glm::radians(-42.0f), glm::vec3(0, 0, 1)));
  Render("flat_shadow_terms");
  // ambient (0.28, 0.28, 0.30) + the light at 45 degrees, times the colour.
  const float facing = std::sqrt(0.5f);
  const auto expected = [&](float diffuse) {
    return Rgba{static_cast<int>(std::lround(0.9f * (0.28f + diffuse) * 255.0f)),
                static_cast<int>(std::lround(0.9f * (0.28f + diffuse) * 255.0f)),
                static_cast<int>(std::lround(0.9f * (0.30f + diffuse) * 255.0f)), 255};
  };
  struct Case {
    const char* what;
    glm::vec3 point;
    Rgba colour;
  };
  const Case cases[] = {
      {"cube top, lit", {0.1f, 1.0f, 0.1f}, expected(facing)},
      {"ground, lit", {-2.0f, 0.0f, -1.0f}, expected(facing)},
      {"ground in the cube's shadow", {1.1f, 0.0f, 0.0f}, expected(facing * (1.0f - 0.85f))},
      {"cube side turned away", {0.5f, 0.5f, -0.1f}, expected(0.0f)},
      {"tilted top, grazing light",
       glm::vec3(-2.0f, 1.0f, 1.5f) +
           glm::vec3(std::sin(glm::radians(42.0f)), std::cos(glm::radians(42.0f)), 0.0f) * 0.5f,
       expected(std::cos(glm::radians(87.0f)))},
  };
  for (const Case& c : cases) {
    const Rgba seen = AtWorld(c.point);
    EXPECT_NEAR(seen.r, c.colour.r, 4) << c.what << ": " << seen << " vs " << c.colour;
    EXPECT_NEAR(seen.b, c.colour.b, 4) << c.what << ": " << seen << " vs " << c.colour;
  }
}

TEST_P(RenderTest, MatCapNeedsNoLightAndFollowsTheNormal) {
  camera.lightOn = false;
  auto matcap = MakeMaterial("QVLT/QVLT MatCap_NEW", {1, 1, 1, 1});
  matcap->SetTexture("_MatCap", Resources::LoadTexture(MATCAP_FRONTLIT));
  matcap->SetFloat("_Shininess", 0.2f);
  AddDrawn(scene, "sphere", MakeSphere(1.5f), matcap);
  Render("matcap_unlit");
  const Rgba centre = Centre();
  const Rgba nearRim = AtWorld({1.35f, 0, -0.3f});
  EXPECT_GT(centre.Sum(), 3 * 150) << centre;
  EXPECT_LT(nearRim.Sum(), centre.Sum() - 90) << nearRim << " vs " << centre;
  EXPECT_GT(nearRim.Sum(), 30) << nearRim;

  // A lit shader in the same dark gets the ambient term only.
  scene.Clear();
  AddDrawn(scene, "sphere", MakeSphere(1.5f), MakeMaterial("Specular", {1, 1, 1, 1}));
  Render("specular_unlit");
  EXPECT_LT(Centre().Sum(), 3 * 90) << Centre();
}

TEST_P(RenderTest, InstancedCopiesAppearWhereTheirNodesAre) {
  camera.worldMatrix = Camera::LookAt({0, 0, -12}, {0, 0, 0});
  const auto cube = MakeBox(glm::vec3(1));
  const float xs[] = {-3.0f, -1.0f, 1.0f, 3.0f};
  struct Case {
    bool instancing;
    int drawCalls;
    int instancedDrawCalls;
  } cases[] = {{true, 1, 1}, {false, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instancing ? "instancing" : "one call each");
    scene.Clear();
    auto material = MakeMaterial("Specular", {1, 0, 0, 1});
    material->enableInstancing = c.instancing;
    for (const float x : xs) {
      AddDrawn(scene, "copy", cube, material, {x, 0, 0});
    }
    Render(c.instancing ? "instanced" : "not_instanced");
    for (const float x : xs) {
      EXPECT_TRUE(IsRed(AtWorld({x, 0, -0.5f}))) << "copy at x " << x;
      EXPECT_EQ(AtWorld({x, 1.2f, -0.5f}).b, 255) << "above the copy at x " << x;
    }
    for (const float x : {-2.0f, 0.0f, 2.0f}) {
      EXPECT_EQ(AtWorld({x, 0, 0}).b, 255) << "between copies at x " << x;
    }
    EXPECT_EQ(renderer->Stats().drawCalls, c.drawCalls);
    EXPECT_EQ(renderer->Stats().instancedDrawCalls, c.instancedDrawCalls);
    EXPECT_EQ(renderer->Stats().instances, 4);
    EXPECT_EQ(renderer->Stats().triangles, 48u);
  }
}

TEST_P(RenderTest, DrawCallsAreGroupedByMaterial) {
  camera.worldMatrix = Camera::LookAt({0, 0, -12}, {0, 0, 0});
  const auto red = MakeMaterial("Specular", {1, 0, 0, 1});
  const auto green = MakeMaterial("Specular", {0, 1, 0, 1});
  // Alternating in scene order, each with its own mesh.
  for (int i = 0; i < 6; ++i) {
    AddDrawn(scene, "part", MakeBox(glm::vec3(0.8f)), i % 2 == 0 ? red : green,
             {static_cast<float>(i) - 2.5f, 0, 0});
  }
  Render("grouped");
  EXPECT_EQ(renderer->Stats().drawCalls, 6);
  EXPECT_EQ(renderer->Stats().materialChanges, 2);
  EXPECT_TRUE(IsRed(AtWorld({-2.5f, 0, -0.4f})));
  const Rgba greenPart = AtWorld({-1.5f, 0, -0.4f});
  EXPECT_TRUE(greenPart.g > greenPart.r + 100) << greenPart;
}

TEST_P(RenderTest, OnlyVisibleLayersActiveNodesAndEnabledRenderersAreDrawn) {
  struct Case {
    const char* name;
    int layer;
    std::uint32_t mask;
    bool parentActive;
    bool rendererEnabled;
    bool visible;
  } cases[] = {
      {"default", 0, 0xFFFFFFFFu, true, true, true},
      {"highlight layer masked out", 11, ~(1u << 11), true, true, false},
      {"highlight layer only", 11, 1u << 11, true, true, true},
      {"other layer only", 0, 1u << 11, true, true, false},
      {"inactive parent", 0, 0xFFFFFFFFu, false, true, false},
      {"disabled renderer", 0, 0xFFFFFFFFu, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.Clear();
    Node* parent = scene.CreateNode("parent");
    Node* cube =
        AddDrawn(scene, "cube", MakeBox(glm::vec3(2)), MakeMaterial("Specular", {1, 0, 0, 1}));
    cube->SetParent(parent);
    cube->SetLayer(c.layer);
    parent->SetActive(c.parentActive);
    cube->GetRenderer()->enabled = c.rendererEnabled;
    camera.layerMask = c.mask;
    Render("layers");
    EXPECT_EQ(IsRed(Centre()), c.visible) << Centre();
    EXPECT_EQ(renderer->Stats().drawCalls, c.visible ? 1 : 0);
  }
}

TEST_P(RenderTest, OpaqueFirstThenTransparentBackToFront) {
  const DirectionalLight light{glm::vec3(0, 0, 1), glm::vec3(1.0f), 1.0f};
  renderer->SetLight(&light);
  const auto quad = MakeQuad(2, true);

  // A transparent quad in front of an opaque one, listed first: it must still blend over it.
  auto glass = MakeMaterial("Transparent/Diffuse", {1, 0, 0, 0.5f});
  AddDrawn(scene, "glass", quad, glass, {0, 0, -1});
  auto wall = MakeMaterial("Specular", {0, 1, 0, 1});
  wall->SetColor("_SpecColor", {0, 0, 0, 1});
  AddDrawn(scene, "wall", quad, wall, {0, 0, 1});
  Render("opaque_then_transparent");
  Rgba c = Centre();
  EXPECT_TRUE(c.r > 110 && c.g > 110 && c.b < 10) << c;
  EXPECT_EQ(c.a, 255) << "glass over an opaque wall leaves the image opaque";

  // Two transparent quads: the nearer one ends on top whichever comes first in the scene.
  for (const bool redNear : {true, false}) {
    SCOPED_TRACE(redNear ? "red near" : "green near");
    scene.Clear();
    AddDrawn(scene, "red", quad, glass, {0, 0, redNear ? -1.0f : 1.0f});
    AddDrawn(scene, "green", quad, MakeMaterial("Transparent/Diffuse", {0, 1, 0, 0.5f}),
             {0, 0, redNear ? 1.0f : -1.0f});
    Render(redNear ? "back_to_front_red_near" : "back_to_front_green_near");
    c = Centre();
    // The nearer colour gets half, the farther a quarter.
    EXPECT_GT(redNear ? c.r - c.g : c.g - c.r, 50) << c;
  }
}

TEST_P(RenderTest, OrthographicCameraKeepsSizeAtAnyDistance) {
  camera.projection = Projection::Orthographic;
  camera.orthographicSize = 2.0f;
  for (const float distance : {4.0f, 30.0f}) {
    SCOPED_TRACE(distance);
    scene.Clear();
    camera.worldMatrix = Camera::LookAt({0, 0, -distance}, {0, 0, 0});
    AddDrawn(scene, "cube", MakeBox(glm::vec3(2)), MakeMaterial("Specular", {1, 0, 0, 1}));
    // The cube's half width 1 is a quarter of the view height 4: columns 32..95 of 128.
    Render("orthographic_" + std::to_string(static_cast<int>(distance)), 4);
    for (const int x : {34, 64, 93}) {
      EXPECT_TRUE(IsRed(At(x, 64))) << "column " << x << " " << At(x, 64);
    }
    for (const int x : {29, 98}) {
      EXPECT_EQ(At(x, 64).b, 255) << "column " << x;
    }
  }
}

TEST_P(RenderTest, ViewportsAndOverlayCamera) {
  AddDrawn(scene, "part", MakeBox(glm::vec3(2)), MakeMaterial("Specular", {1, 0, 0, 1}));
  Node* overlay = AddDrawn(scene, "overlay", MakeBox(glm::vec3(1)),
                           MakeMaterial("Specular", {0, 1, 0, 1}), {0, 0, -2});
  overlay->SetLayer(11);
  overlay->GetRenderer()->material->SetColor("_SpecColor", {0, 0, 0, 1});
  Camera main = camera;
  main.layerMask = ~(1u << 11);
  // Clears only its strip on the right and draws nothing.
  Camera strip = camera;
  strip.viewport = {0.75f, 0.0f, 0.25f, 1.0f};
  strip.backgroundColor = {0, 0, 0, 1};
  strip.layerMask = 0;
  // Draws the highlight layer over everything, keeping the colour drawn so far.
  Camera top = camera;
  top.layerMask = 1u << 11;
  top.clearFlags = ClearFlags::DepthOnly;
  ASSERT_TRUE(renderer->RenderToImage(scene, {main, strip, top}, SIZE, SIZE, image));
  WritePng("viewports_overlay");
  const Rgba left = At(2, SIZE / 2);
  EXPECT_TRUE(left.r == 0 && left.g == 0 && left.b == 255) << left;
  const Rgba right = At(SIZE - 2, SIZE / 2);
  EXPECT_TRUE(right.Sum() == 0 && right.a == 255) << right;
  EXPECT_TRUE(IsRed(At(SIZE / 2 - 30, SIZE / 2))) << At(SIZE / 2 - 30, SIZE / 2);
  const Rgba middle = Centre();
  EXPECT_TRUE(middle.g > middle.r + 100) << "overlay not on top: " << middle;
}

TEST_P(RenderTest, WireframeDrawsEdgesOnDesktopGlOnly) {
  AddDrawn(scene, "cube", MakeBox(glm::vec3(2)), MakeMaterial("Specular", {1, 0, 0, 1}));
  LogCapture log;
  renderer->SetWireframe(true);
  Render("wireframe");
  int redPixels = 0;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      redPixels += IsRed(At(x, y));
    }
  }
  if (GetParam() == GlApi::Gles30) {
    EXPECT_TRUE(log.Has("GlRenderer: wireframe is not available on GLES"));
    EXPECT_TRUE(IsRed(Centre()));
  } else {
    EXPECT_TRUE(log.Lines().empty());
    // The face is hollow, its edges and diagonal drawn: a point beside the diagonal shows
    // the background, and far fewer pixels are red than for a filled face.
    EXPECT_EQ(AtWorld({0.5f, -0.2f, -1.0f}).b, 255);
    EXPECT_GT(redPixels, 50);
    EXPECT_LT(redPixels, 1200);
  }
  renderer->SetWireframe(false);
  Render("wireframe_off");
  EXPECT_TRUE(IsRed(AtWorld({0.5f, -0.2f, -1.0f})));
}

TEST_P(RenderTest, InvalidMeshIsSkippedAndLoggedOnce) {
  auto bad = MakeBox(glm::vec3(2));
  bad->indices[4] = 999;
  ASSERT_FALSE(bad->IsValid());
  AddDrawn(scene, "broken", bad, MakeMaterial("Specular", {1, 0, 0, 1}));
  LogCapture log;
  Render("invalid_mesh");
  EXPECT_TRUE(log.Has("GlRenderer: mesh of node \"broken\" has invalid data, not drawn"));
  EXPECT_EQ(renderer->Stats().skippedMeshes, 1);
  EXPECT_EQ(renderer->Stats().drawCalls, 0);
  EXPECT_EQ(Centre().b, 255);
  log.Clear();
  Render("invalid_mesh");
  EXPECT_TRUE(log.Lines().empty());
  // Repaired, it is uploaded and drawn.
  bad->indices[4] = 2;
  bad->MarkChanged();
  Render("repaired_mesh");
  EXPECT_TRUE(IsRed(Centre())) << Centre();
  EXPECT_EQ(renderer->Stats().meshUploads, 1);
}

TEST_P(RenderTest, MeshesAreUploadedOnceAndReleasedWhenGone) {
  auto mesh = MakeBox(glm::vec3(2));
  Node* node = AddDrawn(scene, "cube", mesh, MakeMaterial("Specular", {1, 0, 0, 1}));
  Render("cache");
  EXPECT_EQ(renderer->Stats().meshUploads, 1);
  Render("cache");
  EXPECT_EQ(renderer->Stats().meshUploads, 0);
  // A changed mesh goes up again, with its new shape.
  for (glm::vec3& position : mesh->positions) {
    position *= 0.25f;
  }
  mesh->RecalculateBounds();
  mesh->MarkChanged();
  Render("cache_changed");
  EXPECT_EQ(renderer->Stats().meshUploads, 1);
  EXPECT_EQ(AtWorld({0.9f, 0.0f, -1.0f}).b, 255) << "still drawn at its old size";
  EXPECT_EQ(renderer->CachedMeshCount(), 1u);
  scene.Destroy(node);
  mesh.reset();
  renderer->ReleaseUnused();
  EXPECT_EQ(renderer->CachedMeshCount(), 0u);
}

TEST_P(RenderTest, MipmappedTextureSeenFromAfarIsItsAverage) {
  // A one-texel checkerboard shrunk to a few pixels comes out as the grey of its mean, as a
  // grey texture does; without complete mipmap levels it would be black or a moire.
  for (const auto& [width, height] : {std::pair{64, 64}, {63, 17}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    std::vector<std::uint8_t> checker(static_cast<std::size_t>(width) * height * 4, 255);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
        const std::uint8_t value = (x + y) % 2 == 0 ? 255 : 0;
        checker[at] = checker[at + 1] = checker[at + 2] = value;
      }
    }
    std::vector<std::uint8_t> grey(checker.size(), 128);
    for (std::size_t at = 3; at < grey.size(); at += 4) {
      grey[at] = 255;
    }
    Rgba seen[2];
    int index = 0;
    for (const std::vector<std::uint8_t>* pixels : {&checker, &grey}) {
      scene.Clear();
      auto material =
          MakeMaterial("Ciconia Studio/Double Sided/Standard/Diffuse Bump", {0.8f, 0.8f, 0.8f, 1});
      material->SetTexture("_MainTex", std::make_shared<ImageTexture>(width, height, *pixels));
      AddDrawn(scene, "box", MakeBox(glm::vec3(0.4f)), material);
      Render("mipmap_far");
      seen[index++] = Centre();
    }
    EXPECT_NEAR(seen[0].Sum(), seen[1].Sum(), 3 * 12) << seen[0] << " vs " << seen[1];
    EXPECT_GT(seen[1].Sum(), 3 * 40) << seen[1];
  }
}

TEST_P(RenderTest, ProgramsAreBuiltWhenAFrameFirstNeedsThem) {
  EXPECT_EQ(renderer->BuiltProgramCount(), 0);
  struct Case {
    std::vector<const char*> shaders;
    bool lightOn;
    int built;  // programs of the frame's lighting models, plus the shadow map's when shadowed
  };
  const Case cases[] = {
      {{"Specular"}, true, 1},          {{"Standard", "Standard"}, true, 1},
      {{"No/Such Shader"}, true, 1},    {{"Specular", "Transparent/Diffuse"}, true, 2},
      {{"Flat With Shadows"}, true, 2}, {{"Flat With Shadows"}, false, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.shaders.front()) + (each.lightOn ? "" : " unlit"));
    renderer = std::make_unique<GlRenderer>();
    camera.lightOn = each.lightOn;
    scene.Clear();
    float x = -1.0f;
    for (const char* shader : each.shaders) {
      AddDrawn(scene, shader, MakeBox(glm::vec3(1)), MakeMaterial(shader, {1, 0, 0, 1}), {x, 0, 0});
      x += 2.0f;
    }
    Render("lazy_programs");
    EXPECT_EQ(renderer->BuiltProgramCount(), each.built);
    const Rgba first = AtWorld({-1, 0, -0.5f});
    // Drawn in red over the blue background, lit or by the ambient term alone.
    EXPECT_GT(first.r, first.b + 40) << first;
    // Kept from then on: a second frame builds nothing more.
    Render("lazy_programs");
    EXPECT_EQ(renderer->BuiltProgramCount(), each.built);
  }
}

TEST_P(RenderTest, BadImageSizesAreRefused) {
  LogCapture log;
  for (const auto& [width, height] : {std::pair{0, 10}, {10, -1}, {9000, 10}}) {
    EXPECT_FALSE(renderer->RenderToImage(scene, camera, width, height, image));
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(log.Has("GlRenderer: image size " + std::to_string(width) + "x" +
                        std::to_string(height) + " outside 1..8192"));
  }
}

INSTANTIATE_TEST_SUITE_P(Contexts, RenderTest,
                         ::testing::Values(GlApi::DesktopCore33, GlApi::Gles30),
                         [](const ::testing::TestParamInfo<GlApi>& info) {
                           return info.param == GlApi::DesktopCore33 ? std::string("GL33")
                                                                     : std::string("GLES30");
                         });

}  // namespace
}  // namespace sparescope::platform
