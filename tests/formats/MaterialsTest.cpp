/*
 * Checks how materials are made, cached and varied. QVLT_mat picks a shader by render mode and
 * alpha and keeps one material per key, PBRUtils writes a blend mode's state into a material, and
 * MakeMaterialInfo derives three materials from one colour through that same cache. Mode, loader,
 * hook and cache are static, so the fixture resets them around each test. The shaders are chosen
 * in Init, so a test sets GLB::renderMode first, then calls Init, then asks for materials.
 */
#include "core/GLB.h"
#include "core/QVLT_RenderMode.h"
#include "formats/MaterialInfo.h"
#include "formats/PBRUtils.h"
#include "formats/QVLT_mat.h"
#include "platform/render/Resources.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace sparescope::formats;
using sparescope::core::GLB;
using sparescope::core::QVLT_RenderMode;
using sparescope::platform::ImageTexture;
using sparescope::platform::Material;
using sparescope::platform::Texture;
using BlendMode = PBRUtils::BlendMode;

class MaterialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVLT_mat::ResetForTests();
    GLB::ResetForTests();
    // The lambda reads matcapTexture when it is called, so a test can swap the texture and see the
    // next load return the new one. Every request counts in loads, also one for another name,
    // which gets null.
    QVLT_mat::SetResourceLoader([this](std::string_view name) {
      ++loads;
      return name == QVLT_mat::MATCAP_RESOURCE ? matcapTexture : nullptr;
    });
  }
  void TearDown() override {
    // The loader set above captures this fixture, and the render mode stays as the last test left
    // it, so the statics are reset while the fixture still exists.
    QVLT_mat::ResetForTests();
    GLB::ResetForTests();
  }

  std::shared_ptr<const Texture> matcapTexture = std::make_shared<Texture>();
  int loads = 0;
};

TEST_F(MaterialsTest, NewMaterialPerModeAndAlpha) {
  // The maps and sets are compared whole, so a property or keyword that a row does not list fails
  // the test. The MatCap extras belong to the opaque material alone, while PBR sets its two floats
  // for both alphas, to zero when transparent.
  struct Case {
    QVLT_RenderMode mode;
    float alpha;
    const char* shader;
    std::map<std::string, float> floats;
    bool matcap;
    int renderQueue;
    std::set<std::string> keywords;
  };
  const std::vector<Case> cases = {
      {QVLT_RenderMode::MatCap, 1, "QVLT/QVLT MatCap_NEW", {{"_Shininess", 0.2f}}, true, -1, {}},
      {QVLT_RenderMode::MatCap, 0.5f, "Transparent/Diffuse", {}, false, -1, {}},
      {QVLT_RenderMode::Legacy, 1, "Specular", {}, false, -1, {}},
      {QVLT_RenderMode::Legacy, 0.5f, "Transparent/Diffuse", {}, false, -1, {}},
      {QVLT_RenderMode::PBR,
       1,
       "Standard",
       {{"_Glossiness", 0.6f}, {"_Metallic", 0.75f}},
       false,
       -1,
       {}},
      {QVLT_RenderMode::PBR,
       0.5f,
       "Standard",
       {{"_Glossiness", 0.0f}, {"_Metallic", 0.0f}},
       false,
       3000,
       {"_ALPHAPREMULTIPLY_ON"}},
      {QVLT_RenderMode::DS,
       1,
       "Ciconia Studio/Double Sided/Standard/Diffuse Bump",
       {},
       false,
       -1,
       {}},
      {QVLT_RenderMode::DS,
       0.5f,
       "Ciconia Studio/Double Sided/Transparent/Diffuse Bump2",
       {},
       false,
       -1,
       {}},
      {QVLT_RenderMode::FLAT, 1, "Flat With Shadows", {}, false, -1, {}},
      {QVLT_RenderMode::FLAT, 0.5f, "Transparent/Diffuse", {}, false, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " alpha " + std::to_string(c.alpha));
    GLB::renderMode = c.mode;
    // Besides choosing the shaders for the mode, Init empties the cache. Without it the second
    // opaque row would get the first one's material back, since all opaque rows share the key
    // O808080.
    QVLT_mat::Init();
    const glm::vec4 colour(0.5f, 0.5f, 0.5f, c.alpha);
    // The caller supplies the key; here it is O or T and the colour in hex, with alpha added only
    // after T. 0.5 * 255 = 127.5 rounds to 128, which is 80.
    const std::string key = c.alpha < 1 ? "T80808080" : "O808080";
    const auto m = QVLT_mat::GetMaterial(key, colour);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, key);
    EXPECT_EQ(m->shaderName, c.shader);
    EXPECT_EQ(m->GetColor("_Color"), colour);
    EXPECT_EQ(m->floats, c.floats);
    EXPECT_EQ(m->GetTexture("_MatCap"), c.matcap ? matcapTexture : nullptr);
    // The count also rules out a stored null or a texture under another name, which the lookup
    // above would not show.
    EXPECT_EQ(m->textures.size(), c.matcap ? 1u : 0u);
    EXPECT_EQ(m->renderQueue, c.renderQueue);
    EXPECT_EQ(m->keywords, c.keywords);
    EXPECT_EQ(m->enableInstancing, false);
    EXPECT_EQ(QVLT_mat::sharedMaterials.at(key), m);
  }
}

TEST_F(MaterialsTest, CacheHitIgnoresTheColourAndInitEmptiesIt) {
  QVLT_mat::Init();
  const auto first = QVLT_mat::GetMaterial("OFF0000", {1, 0, 0, 1});
  // The key alone decides: a half-transparent green asked for under the red's key gives the red
  // material, its colour unchanged. Callers must therefore put into the key whatever tells two
  // materials apart.
  EXPECT_EQ(QVLT_mat::GetMaterial("OFF0000", {0, 1, 0, 0.5f}), first);
  EXPECT_EQ(first->GetColor("_Color"), glm::vec4(1, 0, 0, 1));
  QVLT_mat::Init();
  EXPECT_TRUE(QVLT_mat::sharedMaterials.empty());
  // The test still holds the old material, so a new one cannot have been given its address and the
  // comparison is meaningful.
  EXPECT_NE(QVLT_mat::GetMaterial("OFF0000", {1, 0, 0, 1}), first);
}

TEST_F(MaterialsTest, ModeOutsideTheTableKeepsShadersButReloadsTheMatCap) {
  GLB::renderMode = QVLT_RenderMode::FLAT;
  QVLT_mat::Init();
  EXPECT_EQ(loads, 1);
  // A different texture object, so that a MatCap kept from the first Init would show as a wrong
  // pointer.
  matcapTexture = std::make_shared<Texture>();
  GLB::renderMode = static_cast<QVLT_RenderMode>(7);
  QVLT_mat::Init();
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(QVLT_mat::matcap, matcapTexture);
  EXPECT_EQ(QVLT_mat::currentShaderOpaque, "Flat With Shadows");
  EXPECT_EQ(QVLT_mat::currentShaderTransparent, "Transparent/Diffuse");
  // No mode's extras apply to a mode outside the table.
  const auto m = QVLT_mat::GetMaterial("O808080", {0.5f, 0.5f, 0.5f, 1});
  EXPECT_EQ(m->shaderName, "Flat With Shadows");
  EXPECT_TRUE(m->floats.empty());
}

TEST_F(MaterialsTest, WithoutLoaderTheMatCapIsNull) {
  // Has to come before Init, which is where the MatCap is loaded. The shader is chosen all the
  // same when there is no texture.
  QVLT_mat::SetResourceLoader(nullptr);
  GLB::renderMode = QVLT_RenderMode::MatCap;
  QVLT_mat::Init();
  EXPECT_EQ(QVLT_mat::matcap, nullptr);
  EXPECT_EQ(QVLT_mat::GetMaterial("O808080", {0.5f, 0.5f, 0.5f, 1})->shaderName,
            "QVLT/QVLT MatCap_NEW");
}

// The loader the program installs: the renderer's named textures know the MatCap's name.
TEST_F(MaterialsTest, RendererResourcesServeTheBuiltInMatCap) {
  QVLT_mat::SetResourceLoader(sparescope::platform::Resources::LoadTexture);
  GLB::renderMode = QVLT_RenderMode::MatCap;
  QVLT_mat::Init();
  // The cast gives null both for a missing texture and for one that is not an image, so the
  // assertion below covers the two cases.
  const auto* image = dynamic_cast<const ImageTexture*>(QVLT_mat::matcap.get());
  ASSERT_NE(image, nullptr);
  EXPECT_GT(image->Width(), 1);
  EXPECT_EQ(QVLT_mat::GetMaterial("O808080", {0.5f, 0.5f, 0.5f, 1})->GetTexture("_MatCap"),
            QVLT_mat::matcap);
}

TEST_F(MaterialsTest, CleanUpRunsTheHookAndKeepsTheCache) {
  int calls = 0;
  QVLT_mat::SetCleanUpHook([&calls] { ++calls; });
  QVLT_mat::Init();
  const auto m = QVLT_mat::GetMaterial("OFF0000", {1, 0, 0, 1});
  QVLT_mat::CleanUp();
  // One call in all: Init, which ran after the hook was set, neither fires the hook nor drops it.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(QVLT_mat::GetMaterial("OFF0000", {1, 0, 0, 1}), m);
}

TEST_F(MaterialsTest, ChangeRenderModeTable) {
  struct Case {
    BlendMode mode;
    int src, dst, zWrite;
    std::set<std::string> keywords;
    int queue;
  };
  // Fade and Transparent differ only in source factor and keyword; Cutout differs from Opaque only
  // in keyword and queue.
  const Case cases[] = {
      {BlendMode::Opaque, 1, 0, 1, {}, -1},
      {BlendMode::Cutout, 1, 0, 1, {"_ALPHATEST_ON"}, 2450},
      {BlendMode::Fade, 5, 10, 0, {"_ALPHABLEND_ON"}, 3000},
      {BlendMode::Transparent, 1, 10, 0, {"_ALPHAPREMULTIPLY_ON"}, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Start from every other mode, so each column is really set (and keywords cleared).
    for (const Case& from : cases) {
      Material m;
      // A keyword that belongs to no blend mode must survive both changes. From Fade to Cutout,
      // for example, _ALPHABLEND_ON goes, _ALPHATEST_ON comes and _OTHER stays.
      m.EnableKeyword("_OTHER");
      PBRUtils::ChangeRenderMode(m, from.mode);
      PBRUtils::ChangeRenderMode(m, c.mode);
      EXPECT_EQ(m.ints, (std::map<std::string, int>{
                            {"_SrcBlend", c.src}, {"_DstBlend", c.dst}, {"_ZWrite", c.zWrite}}));
      std::set<std::string> keywords = c.keywords;
      keywords.insert("_OTHER");
      EXPECT_EQ(m.keywords, keywords);
      EXPECT_EQ(m.renderQueue, c.queue);
    }
  }
  Material untouched;
  // A queue no mode uses, so falling back to any of the four modes would be noticed.
  untouched.renderQueue = 1234;
  PBRUtils::ChangeRenderMode(untouched, static_cast<BlendMode>(4));
  PBRUtils::ChangeRenderMode(untouched, static_cast<BlendMode>(-1));
  EXPECT_TRUE(untouched.ints.empty());
  EXPECT_TRUE(untouched.keywords.empty());
  EXPECT_EQ(untouched.renderQueue, 1234);
}

// Keeps green and alpha and fixes red and blue, so each greenish key below starts with 1A (0.1 *
// 255 = 25.5, rounded to 26) and ends with 33 (0.2 * 255 = 51).
glm::vec4 TestGreenish(const glm::vec4& c) {
  return {0.1f, c.g, 0.2f, c.a};
}

TEST_F(MaterialsTest, MaterialInfoKeysAndColours) {
  GLB::renderMode = QVLT_RenderMode::Legacy;
  QVLT_mat::Init();
  struct Case {
    glm::vec4 colour;
    const char* own;
    const char* seeThrough;
    const char* greenish;
  };
  // Row two traced: red 1 is FF, green 0.25 * 255 = 63.75 rounds to 64, which is 40, and alpha 0.5
  // is 80, hence TFF400080. The see-through key ends in 40 for its alpha of 0.25. The G key has no
  // alpha part.
  const Case cases[] = {
      {{1, 0.5f, 0, 1}, "OFF8000", "TFF800040", "G1A8033"},
      {{1, 0.25f, 0, 0.5f}, "TFF400080", "TFF400040", "G1A4033"},
      {{0, 0, 0, 1}, "O000000", "T00000040", "G1A0033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    const MaterialInfo info = MakeMaterialInfo(c.colour, TestGreenish);
    EXPECT_EQ(info.materialORG->name, c.own);
    EXPECT_EQ(info.materialORG->GetColor("_Color"), c.colour);
    EXPECT_EQ(info.materialTransparent->name, c.seeThrough);
    // The see-through alpha replaces the colour's own and is not multiplied by it: row two goes
    // from 0.5 to 0.25, not to 0.125.
    EXPECT_EQ(info.materialTransparent->GetColor("_Color"),
              glm::vec4(c.colour.r, c.colour.g, c.colour.b, 0.25f));
    EXPECT_EQ(info.materialTransparent->shaderName, "Transparent/Diffuse");
    EXPECT_EQ(info.materialGreenish->name, c.greenish);
    EXPECT_EQ(info.materialGreenish->GetColor("_Color"), TestGreenish(c.colour));
  }
  // The set shares the cache: the same colour again gives the same three materials.
  const MaterialInfo again = MakeMaterialInfo(cases[0].colour, TestGreenish);
  EXPECT_EQ(again.materialORG, QVLT_mat::sharedMaterials.at("OFF8000"));
  EXPECT_EQ(again.materialTransparent, QVLT_mat::sharedMaterials.at("TFF800040"));
  // Three colours with three distinct keys each; the repeated call added none.
  EXPECT_EQ(QVLT_mat::sharedMaterials.size(), 9u);
}

TEST_F(MaterialsTest, MaterialInfosFollowTheRenderersOfASubtree) {
  QVLT_mat::Init();
  sparescope::platform::Scene scene;
  auto* element = scene.CreateNode("000001");
  auto* a = scene.CreateNode("a");
  auto* b = scene.CreateNode("b");
  auto* bb = scene.CreateNode("bb");
  auto* bare = scene.CreateNode("bare");
  a->SetParent(element);
  b->SetParent(element);
  bb->SetParent(b);
  bare->SetParent(element);
  const auto colour = [](float r) { return glm::vec4(r, 0, 0, 1); };
  // The renderers are added in the order a, bb, b, so the expected a, b, bb can only come from the
  // tree, a parent before its child.
  a->AddRenderer().material = QVLT_mat::GetMaterial("O330000", colour(0.2f));
  bb->AddRenderer().material = QVLT_mat::GetMaterial("O660000", colour(0.4f));
  b->AddRenderer().material = QVLT_mat::GetMaterial("O990000", colour(0.6f));
  bare->AddRenderer();  // no material: skipped

  std::vector<sparescope::platform::MeshRenderer*> renderers;
  // The renderers come back in step with the sets: infos[i] belongs to renderers[i], and a skipped
  // renderer leaves no gap in either list.
  const auto infos = MakeMaterialInfos(*element, TestGreenish, &renderers);
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(renderers, (std::vector<sparescope::platform::MeshRenderer*>{
                           a->GetRenderer(), b->GetRenderer(), bb->GetRenderer()}));
  EXPECT_EQ(infos[0].materialORG, a->GetRenderer()->material);
  EXPECT_EQ(infos[1].materialORG, b->GetRenderer()->material);
  EXPECT_EQ(infos[2].materialTransparent->name, "T66000040");
}

// The cache is emptied after a build, so the sets are made from fresh materials; the
// instanced drawing the builder switched on for reused meshes must reach them.
TEST_F(MaterialsTest, MaterialInfoOfAnInstancedRendererIsInstanced) {
  const glm::vec4 red(1, 0, 0, 1);
  const glm::vec4 blue(0, 0, 1, 1);
  auto reused = std::make_shared<Material>();
  reused->SetColor("_Color", red);
  reused->enableInstancing = true;
  auto single = std::make_shared<Material>();
  single->SetColor("_Color", blue);
  QVLT_mat::Init();

  // Must be checked before the reused material. Red and blue both have green 0, so both sets share
  // the greenish material G1A0033, which the call for red then switches to instanced.
  const MaterialInfo plain = MakeMaterialInfo(*single, TestGreenish);
  for (const auto& m : {plain.materialORG, plain.materialTransparent, plain.materialGreenish}) {
    EXPECT_FALSE(m->enableInstancing) << m->name;
  }
  // The flag must also reach a material that is already cached: the greenish one was made without
  // instancing by the call above.
  const MaterialInfo info = MakeMaterialInfo(*reused, TestGreenish);
  EXPECT_EQ(info.materialORG->GetColor("_Color"), red);
  for (const auto& m : {info.materialORG, info.materialTransparent, info.materialGreenish}) {
    EXPECT_TRUE(m->enableInstancing) << m->name;
  }
  // A later renderer of the same colour that is not reused gets the same, still instanced,
  // materials: the cache keeps one material per colour.
  auto sameColour = std::make_shared<Material>();
  sameColour->SetColor("_Color", red);
  const MaterialInfo again = MakeMaterialInfo(*sameColour, TestGreenish);
  EXPECT_EQ(again.materialORG, info.materialORG);
  // Instancing is only ever switched on here; a source without it does not clear it for the
  // renderers that already share the material.
  EXPECT_TRUE(again.materialORG->enableInstancing);
}

}  // namespace
