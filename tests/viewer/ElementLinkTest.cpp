/*
 * Builds model buffers into a scene, reads the matching structure description and checks how
 * LinkElements joins the two. An element finds its node by the name made from its position in the
 * list, and from that node it takes renderers, materials, bounds and mesh counts. The buffer has
 * to be built before linking, because linking works on the finished node tree. The builder, the
 * material cache and the global settings are static, so the fixture resets them around each test.
 */
#include "core/GLB.h"
#include "core/UserDefinedProperties.h"
#include "demo/DemoMachines.h"
#include "formats/MaterialInfo.h"
#include "formats/ModelWriter.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/scene/Scene.h"
#include "viewer/StructureDescription.h"

#include <gtest/gtest.h>

#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace {

using sparescope::core::GLB;
using sparescope::formats::MeshRecord;
using sparescope::formats::ModelWriter;
using sparescope::formats::QVLT_bin;
using sparescope::formats::QVLT_mat;
using sparescope::formats::TransformRecord;
using sparescope::platform::Node;
using sparescope::platform::Scene;
using namespace sparescope::viewer;

// A stand-in highlight colour that is easy to recognise.
glm::vec4 TestGreen(const glm::vec4& c) {
  // The mean of the three channels goes into green and alpha is kept: red (1, 0, 0, 1) becomes (0,
  // 0.333, 0, 1).
  return {0.0f, (c.r + c.g + c.b) / 3.0f, 0.0f, c.a};
}

// The material cache keys colours by two hex digits per channel (and the highlight key has no
// alpha), so a cached material's colour matches within half a step.
void ExpectSameRgb(const glm::vec4& actual, const glm::vec4& expected) {
  // One step is 1/255. A channel of 0.5 lies at 127.5 steps, exactly half a step from either
  // neighbour, and the extra 1e-6 absorbs float rounding.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(actual[k], expected[k], 0.5f / 255.0f + 1e-6f) << k;
  }
}

class ElementLinkTest : public ::testing::Test {
 protected:
  // The builder must know the fixture's scene before Build is called.
  void SetUp() override {
    Reset();
    QVLT_bin::SetScene(&scene);
  }
  // TearDown runs before the fixture's members are destroyed, so the static state is reset while
  // the scene still exists.
  void TearDown() override { Reset(); }
  static void Reset() {
    QVLT_bin::ResetForTests();
    QVLT_mat::ResetForTests();
    GLB::ResetForTests();
    sparescope::core::UserDefinedProperties::ResetForTests();
  }

  // Takes over the buffer and builds it with the identity rotation (glm::quat takes w first).
  // ASSERT macros need a void function, so failures are only recorded here and the caller has to
  // check the returned root for null.
  Node* Build(std::vector<std::uint8_t> buffer) {
    QVLT_bin::SetBuffer(std::move(buffer));
    EXPECT_TRUE(QVLT_bin::BufferToScene(glm::quat(1, 0, 0, 0)));
    Node* root = QVLT_bin::RootNode();
    EXPECT_NE(root, nullptr);
    return root;
  }

  // Declared before the description, so it is destroyed after it; the linked elements hold
  // pointers to this scene's nodes.
  Scene scene;
  StructureDescription sd;
};

// A unit square in the plane z = 0 from x to x + 1, cut into two triangles along the diagonal from
// corner 0 to corner 2.
MeshRecord Quad(glm::vec4 colour, float x) {
  MeshRecord m;
  m.vertexCount = 4;
  m.triangleCount = 2;
  m.positions = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
  m.indices = {0, 1, 2, 0, 2, 3};
  m.colour = colour;
  return m;
}

TEST_F(ElementLinkTest, LinksEveryElementOfTheDemoPumpToItsNode) {
  const auto pump = sparescope::tools::GearPump();
  ASSERT_TRUE(sd.ReadDescription(pump.InfoXml(true), false, true));
  Node* root = Build(pump.ModelBuffer());
  ASSERT_NE(root, nullptr);
  // Measured over the whole model; the explode directions below are relative to its centre.
  const auto modelBounds = root->WorldRendererBounds();
  sd.LinkElements(root, modelBounds, TestGreen);

  ASSERT_EQ(sd.elements.size(), pump.elements.size());
  ASSERT_EQ(sd.listStates.size(), pump.elements.size());
  for (size_t i = 0; i < sd.elements.size(); ++i) {
    // Ids count from 1 and list positions from 0, so element 0 belongs to node 000001.
    const std::string name = StructureDescription::NameFromId(static_cast<std::int64_t>(i) + 1);
    ASSERT_TRUE(sd.listStates[i]) << i;
    ASSERT_TRUE(sd.elements[i].has_value()) << i;
    const ElementInfo& info = *sd.elements[i];
    ASSERT_NE(info.node, nullptr);
    EXPECT_EQ(info.node->Name(), name);
    EXPECT_EQ(info.node->Parent(), root);
    EXPECT_EQ(scene.Get(info.nodeId), info.node);
    EXPECT_EQ(sd.FindElement(info.node), static_cast<int>(i));

    // The same renderers, in the same order, as the material sets of the scene builder.
    std::vector<sparescope::platform::MeshRenderer*> renderers;
    sparescope::formats::MakeMaterialInfos(*info.node, TestGreen, &renderers);
    EXPECT_FALSE(renderers.empty()) << i;
    EXPECT_EQ(info.renderers, renderers) << i;
    ASSERT_EQ(info.materials.size(), info.renderers.size()) << i;
    for (size_t r = 0; r < info.renderers.size(); ++r) {
      // Linking leaves the renderer on its original colour. The transparent variant keeps the RGB
      // values and sets alpha to 0.25, whatever it was before.
      const glm::vec4 c = info.renderers[r]->material->GetColor("_Color");
      EXPECT_EQ(info.materials[r].materialORG->GetColor("_Color"), c);
      EXPECT_EQ(info.materials[r].materialTransparent->GetColor("_Color"),
                glm::vec4(c.r, c.g, c.b, 0.25f));
      ExpectSameRgb(info.materials[r].materialGreenish->GetColor("_Color"), TestGreen(c));
    }

    EXPECT_FALSE(info.bounds.IsEmpty()) << i;
    EXPECT_EQ(info.bounds.min, info.node->WorldRendererBounds().min);
    EXPECT_EQ(info.bounds.max, info.node->WorldRendererBounds().max);
    EXPECT_EQ(info.originalPosition, info.node->WorldPosition());
    // Points from the model's centre to the element's: an element centred at (3, 0, 0) in a model
    // centred at (1, 0, 0) gets (2, 0, 0).
    EXPECT_EQ(info.explode, info.bounds.Center() - modelBounds.Center());

    // The builder keeps its counts per node name; at() throws when the name has no entry, which
    // fails the test.
    const auto& stats = *QVLT_bin::statistics.at(name);
    EXPECT_EQ(sd.cadChildren[i].drawCalls, stats.meshCount) << i;
    EXPECT_EQ(sd.cadChildren[i].tris, stats.triangleCount) << i;
    EXPECT_EQ(sd.cadChildren[i].verts, stats.vertexCount) << i;
    EXPECT_GT(sd.cadChildren[i].tris, 0) << i;
  }
  EXPECT_EQ(sd.cadRoot.drawCalls, QVLT_bin::totalMeshes);
  EXPECT_EQ(sd.cadRoot.tris, QVLT_bin::totalTris);
  EXPECT_EQ(sd.cadRoot.verts, QVLT_bin::totalVerts);
  // The root is a node of the scene but not an element, so the lookup gives -1, as it does for
  // null.
  EXPECT_EQ(sd.FindElement(root), -1);
  EXPECT_EQ(sd.FindElement(nullptr), -1);

  sd.ClearElements();
  EXPECT_TRUE(sd.elements.empty());
  // The same node was found as element 0 before the clear.
  EXPECT_EQ(sd.FindElement(scene.Find("000001")), -1);
}

TEST_F(ElementLinkTest, StorageVersion3CarriesItsDescriptionInTheModelFile) {
  const auto arm = sparescope::tools::RobotArm();
  ASSERT_EQ(arm.version, 3);
  Node* root = Build(arm.ModelBuffer());
  ASSERT_NE(root, nullptr);
  // The description comes out of the model buffer here, so Build has to run before
  // ReadDescription, the reverse of the pump test.
  ASSERT_TRUE(sd.ReadDescription(QVLT_bin::fileXML, false, true));
  ASSERT_EQ(sd.cadChildren.size(), arm.elements.size());
  EXPECT_EQ(sd.cadRoot.description, arm.description);
  sd.LinkElements(root, root->WorldRendererBounds(), TestGreen);
  EXPECT_EQ(sd.listStates, std::vector<bool>(arm.elements.size(), true));
  // The folder list is filled only when the model has more than one data folder; with a single one
  // it stays empty.
  EXPECT_EQ(GLB::folders,
            arm.DataFolders().size() > 1 ? arm.DataFolders() : std::vector<std::string>{});
}

// Four occurrences ask for nodes 000001 to 000004. The tree has 000001 and 000003 below the root,
// 000002 one level too deep and no 000004, so only elements 0 and 2 can be linked.
TEST_F(ElementLinkTest, MissingNodesInactiveNodesAndNodesBelowTheWrongParent) {
  ModelWriter writer(1);
  const auto T = [](std::string parent, std::string name) {
    return TransformRecord{std::move(parent), std::move(name), glm::vec3(0.0f), glm::vec4(0.0f),
                           glm::vec3(1.0f)};
  };
  writer.Write(T("", "root"));
  writer.Write(T("root", "000001"));
  writer.Write(T("000001", "red"));
  // A mesh belongs to the transform written just before it, so the order of these records decides
  // which node gets which quad.
  writer.Write(Quad({1, 0, 0, 1}, 0));
  writer.Write(T("000001", "blue"));
  writer.Write(Quad({0, 0, 1, 0.5f}, 2));
  writer.Write(T("000001", "000002"));  // not a direct child of the root
  writer.Write(Quad({0, 1, 0, 1}, 4));
  writer.Write(T("root", "000003"));
  writer.Write(Quad({1, 1, 0, 1}, 6));
  Node* root = Build(writer.Take());
  ASSERT_NE(root, nullptr);

  std::string xml = "<Model DisplayName=\"M\">";
  for (int i = 0; i < 4; ++i) {
    xml += "<Occurrence DisplayName=\"e" + std::to_string(i) +
           "\" DataType=\"Part\" IsBuyPart=\"No\"/>";
  }
  xml += "</Model>";
  ASSERT_TRUE(sd.ReadDescription(xml, false, true));
  // Has to come before linking, since the renderers are collected at that moment.
  scene.Find("blue")->SetActive(false);
  sd.LinkElements(root, root->WorldRendererBounds(), TestGreen);

  EXPECT_EQ(sd.listStates, (std::vector<bool>{true, false, true, false}));
  ASSERT_TRUE(sd.elements[0] && sd.elements[2]);
  EXPECT_FALSE(sd.elements[1] || sd.elements[3]);
  // The inactive mesh is left out; the nested one below element 1 still belongs to it.
  ASSERT_EQ(sd.elements[0]->renderers.size(), 2u);
  EXPECT_EQ(sd.elements[0]->renderers[0], scene.Find("red")->GetRenderer());
  EXPECT_EQ(sd.elements[0]->renderers[1], scene.Find("000002")->GetRenderer());
  EXPECT_EQ(sd.elements[2]->renderers.size(), 1u);
  for (int i : {1, 3}) {
    EXPECT_EQ(sd.cadChildren[i].drawCalls, 0) << i;
    EXPECT_EQ(sd.cadChildren[i].tris, 0) << i;
    EXPECT_EQ(sd.cadChildren[i].verts, 0) << i;
  }
  // The lookup matches an element's own node only. This node's renderer belongs to element 0, yet
  // the node itself gives -1.
  EXPECT_EQ(sd.FindElement(scene.Find("000002")), -1);

  // Nothing built: every element stays without scene data.
  sd.LinkElements(nullptr, {}, TestGreen);
  // Linking again replaces the earlier result: the two states that were true are false now, and
  // the list keeps its four entries.
  EXPECT_EQ(sd.listStates, (std::vector<bool>(4, false)));
}

}  // namespace
